/*
 * Exercises the call that ties a snapshot of the live pitch state to an event in the output list.
 * The fixture records events in an engine, asks for their snapshots, then reads the history back
 * as time deltas. Both lists are rings with an anchor, and the engine's live state is the anchor
 * of the history, so a new snapshot is linked just before it. The later tests build bare lists
 * without an engine, where there is no history to reach and the call must log an error and give
 * null.
 */
#include "tuning/state_for_event.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "events/mev_anch.h"
#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "tuning/pitch_state.h"
#include "tuning/tests/log_folder.h"
#include "tuning/tuning_engine.h"

namespace tembrix {
namespace {

class StateForEvent : public ::testing::Test {
protected:
    // Appends a note-on (key 60) to the output list, after a time gap of gapMs.
    MevBase* appendNote(int32_t gapMs) {
        // With a gap of 0 no MevDT is recorded, so two notes can follow each other directly at the
        // same time.
        if (gapMs != 0) {
            auto* gap = new MevDT;
            gap->delta = gapMs;
            engine.record(std::unique_ptr<MevBase>(gap));
        }
        auto* noteOn = new MevNoteOn(0x90, 3);
        engine.record(std::unique_ptr<MevBase>(noteOn));
        // The raw pointer is still good after the hand-over: record takes ownership of the event
        // but it is the same object, so its key and velocity can be fed afterwards.
        noteOn->doFeed(60);
        noteOn->doFeed(100);
        return noteOn;
    }
    // The snapshots of the history, oldest first, as their deltas.
    std::vector<int32_t> historyDeltas() const {
        std::vector<int32_t> deltas;
        // The history is a ring closed by the live state, so the walk ends on coming back to it
        // and the live state's own delta is left out.
        for (PitchState* s = engine.liveState.first(); s != &engine.liveState; s = s->next) deltas.push_back(s->delta);
        return deltas;
    }
    TuningEngine engine;
};

TEST_F(StateForEvent, AnEventWithASnapshotGetsThatSnapshotAndNothingChanges) {
    MevBase* e = appendNote(10);
    PitchState* first = stateForEvent(e);
    ASSERT_NE(first, nullptr);
    // Changing the live state between the two calls shows that the second one neither makes a new
    // snapshot nor refreshes the old one: vols[0] stays 0.
    engine.liveState.vols[0] = 100;
    EXPECT_EQ(stateForEvent(e), first);
    EXPECT_EQ(first->vols[0], 0);
    EXPECT_EQ(historyDeltas(), std::vector<int32_t>{10});
}

TEST_F(StateForEvent, TheFirstNoteCountsTheTimeFromTheListStartAndCopiesTheLiveState) {
    auto* control = new MevControl(0xB0, 3);
    control->delta = 5;
    engine.record(std::unique_ptr<MevBase>(control));  // an event with no snapshot of its own
    engine.liveState.vols[3] = 90;
    engine.liveState.bends[3] = -0.7;
    MevBase* e = appendNote(20);

    PitchState* s = stateForEvent(e);
    ASSERT_NE(s, nullptr);
    // The span is summed over events without a snapshot: 5 from the control's own delta and 20
    // from the gap event before the note.
    EXPECT_EQ(s->delta, 25);
    EXPECT_EQ(s->vols[3], 90);
    EXPECT_EQ(s->bends[3], -0.7);
    EXPECT_EQ(s->event(), e);
    EXPECT_EQ(e->v1p, s);
    EXPECT_EQ(engine.liveState.last(), s);
    EXPECT_EQ(engine.liveState.delta, 0);
}

TEST_F(StateForEvent, ASpanLongerThanTheInt32RangeIsHeldAtItsLimitNotWrapped) {
    auto* control = new MevControl(0xB0, 3);
    control->delta = INT32_MAX;  // some 24 days without a snapshot
    engine.record(std::unique_ptr<MevBase>(control));
    auto* noteOn = new MevNoteOn(0x90, 3);
    // The two deltas add up to twice INT32_MAX, so a plain 32-bit sum would overflow.
    noteOn->delta = INT32_MAX;
    engine.record(std::unique_ptr<MevBase>(noteOn));
    PitchState* s = stateForEvent(noteOn);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->delta, INT32_MAX);
}

TEST_F(StateForEvent, NotesTakenAsTheyAreAppendedExtendTheHistoryInOrder) {
    for (int i = 0; i < 4; ++i) {
        engine.liveState.vols[0] = i;
        stateForEvent(appendNote(10));
    }
    EXPECT_EQ(historyDeltas(), (std::vector<int32_t>{10, 10, 10, 10}));
    int i = 0;
    for (PitchState* s = engine.liveState.first(); s != &engine.liveState; s = s->next) EXPECT_EQ(s->vols[0], i++);
}

TEST_F(StateForEvent, AnEventInsideTheHistoryGetsACloneOfTheNextSnapshot) {
    stateForEvent(appendNote(0));  // s
    MevBase* e = appendNote(10);   // 10 ms after s's event, no snapshot yet
    engine.liveState.vols[5] = 77;
    PitchState* r = stateForEvent(appendNote(20));  // r, 30 ms after s
    // The note e was passed over, so the newest snapshot spans both gaps: 10 + 20 = 30.
    ASSERT_EQ(historyDeltas(), (std::vector<int32_t>{0, 30}));

    PitchState* n = stateForEvent(e);
    ASSERT_NE(n, nullptr);
    // Inserting a snapshot splits the span of the one after it, 30 into 10 and 20, so the total
    // time of the history is unchanged.
    EXPECT_EQ(historyDeltas(), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(n->next, r);
    // The clone comes from r, taken after vols[5] was set, and not from the older snapshot, where
    // it was still 0.
    EXPECT_EQ(n->vols[5], 77);
    EXPECT_EQ(n->event(), e);
    EXPECT_EQ(r->event()->v1p, r);
}

TEST_F(StateForEvent, AFreeStandingEventGetsNoneInsteadOfAnEndlessWalk) {
    MevNoteOn loose(0x90, 3);
    EXPECT_EQ(stateForEvent(&loose), nullptr);
    EXPECT_EQ(stateForEvent(nullptr), nullptr);
    EXPECT_TRUE(engine.liveState.empty());
}

TEST_F(StateForEvent, EmptyingTheRecordingAndTheHistoryInEitherOrderLeavesNoDanglingTie) {
    // Whichever list goes first, the survivors' pointers into it must be cut, or the second
    // clearing would follow pointers to freed objects.
    for (bool recordingFirst : {true, false}) {
        for (int i = 0; i < 3; ++i) stateForEvent(appendNote(10));
        if (recordingFirst) {
            EXPECT_EQ(engine.clearRecording(), 3);
            for (PitchState* s = engine.liveState.first(); s != &engine.liveState; s = s->next)
                EXPECT_EQ(s->event(), nullptr);
            EXPECT_EQ(engine.liveState.clear(), 3);
        } else {
            EXPECT_EQ(engine.liveState.clear(), 3);
            for (MevBase* e = engine.recording().first(); e != &engine.recording(); e = e->next)
                EXPECT_EQ(e->v1p, nullptr);
            EXPECT_EQ(engine.clearRecording(), 3);
        }
        // The live state stays tied to the anchor, so the next run's history starts afresh.
        EXPECT_EQ(engine.recording().v1p, &engine.liveState);
        ASSERT_NE(stateForEvent(appendNote(7)), nullptr);
        // The delta is 7, with nothing carried over from the three 10 ms gaps of the cleared run.
        EXPECT_EQ(engine.liveState.first()->delta, 7);
        engine.clearRecording();
        engine.liveState.clear();
    }
    stateForEvent(appendNote(10));  // the engine is destroyed with both lists full
}

// The error line goes to "blah.dbg" in the current directory: run in a folder of its own.
using StateForEventLog = LogFolderTest;

TEST_F(StateForEventLog, AListWhoseAnchorHasNoStateLogsAnErrorAndGetsNone) {
    MevAnch list;
    auto* noteOn = new MevNoteOn(0x90, 3);
    list.linkAtEnd(noteOn);
    EXPECT_EQ(stateForEvent(noteOn), nullptr);
    EXPECT_EQ(noteOn->v1p, nullptr);
    EXPECT_EQ(takeLog(), "ERROR: mbp anchor has no v1p link!\n");
}

TEST_F(StateForEventLog, AnEventTiedToARecordOutsideAnyListGetsNoneWithoutLooping) {
    MevAnch list;
    PitchStateNode loose;  // stands alone: there is no history to extend
    loose.delta = 0;
    list.linkAtEnd(new MevNoteOn(0x90, 3));
    // Here the backward search does meet an event with a state, but that state is linked to no
    // anchor, so a walk along its ring would not arrive at a live state.
    loose.linkEvent(list.first());
    auto* later = new MevNoteOn(0x90, 3);
    list.linkAtEnd(later);
    EXPECT_EQ(stateForEvent(later), nullptr);
    EXPECT_EQ(takeLog(), "ERROR: mbp anchor has no v1p link!\n");
}

}  // namespace
}  // namespace tembrix
