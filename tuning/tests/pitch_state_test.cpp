/*
 * Checks the ring of pitch snapshots held by an anchor: what a new record contains, what a clone
 * carries over, how an insertion changes the deltas around it, and how a snapshot and an event
 * drop their tie when either one goes. Records are linked in a circle through the anchor, so a
 * walk starts at first() and ends on coming back to the anchor. RetuneQueue is tested as such a
 * list with its own clear() and lastSend. Tests fill their lists through fillList, whose numbering
 * in vols[0] tells the records apart later, and the tie tests share a fixture with one list of
 * each kind.
 */
#include "tuning/pitch_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "events/mev_anch.h"
#include "events/mev_chan.h"
#include "tuning/retune_queue.h"

namespace tembrix {
namespace {

// A list of `count` entries with the given deltas, each vols[0] set to its index + 1.
void fillList(PitchStateAnch& list, std::initializer_list<int32_t> deltas) {
    // A failing ASSERT below leaves only this helper; the calling test goes on with a list that is
    // too short.
    int i = 0;
    for (int32_t d : deltas) {
        auto entry = std::make_unique<PitchStateNode>();
        entry->delta = d;
        entry->vols[0] = ++i;
        // The record after an appended entry is the anchor, so only the anchor's delta is lowered:
        // {10, 100} stays 10 and 100 in the entries.
        ASSERT_EQ(list.append(std::move(entry)), 0);
    }
}

// An unlinked record is a ring of one: both links lead back to itself, not to null.
TEST(PitchState, ANewRecordStandsAloneUntiedAndZeroed) {
    PitchStateNode node;
    EXPECT_EQ(node.prev, &node);
    EXPECT_EQ(node.next, &node);
    EXPECT_EQ(node.event(), nullptr);
    EXPECT_EQ(node.delta, 0);
    EXPECT_EQ(node.sumVols(), 0);
    for (double b : node.bends) EXPECT_EQ(b, 0);
    EXPECT_EQ(node.isEntry(), 1);
    EXPECT_EQ(node.isAnchor(), 0);
    PitchStateAnch anchor;
    EXPECT_EQ(anchor.isEntry(), 0);
    EXPECT_EQ(anchor.isAnchor(), 1);
    EXPECT_TRUE(anchor.empty());
}

TEST(PitchState, CloneCopiesDeltaVolsAndBendsButNeitherLinksNorTie) {
    PitchStateAnch list;
    fillList(list, {5, 7});
    PitchState* second = list.last();
    second->bends[11] = -1.5;
    MevAnch events;
    auto* noteOn = new MevNoteOn(0x90, 3);
    events.linkAtEnd(noteOn);
    second->linkEvent(noteOn);

    // The original has neighbours, a tie and its own vols[0] of 2 at this moment, so anything
    // wrongly copied would show in the checks below.
    std::unique_ptr<PitchState> copy = second->clone();
    EXPECT_EQ(copy->isEntry(), 1);
    EXPECT_EQ(copy->delta, 7);
    EXPECT_EQ(copy->vols[0], 2);
    EXPECT_EQ(copy->bends[11], -1.5);
    EXPECT_EQ(copy->prev, copy.get());
    EXPECT_EQ(copy->next, copy.get());
    EXPECT_EQ(copy->event(), nullptr);
    // The event must keep pointing at the original: it has a single v1p, so it could not release
    // two records.
    EXPECT_EQ(noteOn->v1p, second);
    EXPECT_EQ(list.clone(), nullptr);  // anchors are never cloned
}

TEST(PitchState, SumsCopiesAndZeroesAllTwelveValues) {
    PitchStateNode a, b;
    // Each slot gets its own value, so a copy that shifts or skips a slot shows. Halves are exact
    // in binary, which allows plain equality below.
    for (int p = 0; p < kPitchClasses; ++p) {
        a.vols[p] = p;
        a.bends[p] = -p * 0.5;
    }
    // 0 + 1 + ... + 11 = 66.
    EXPECT_EQ(a.sumVols(), 66);
    b.copyVols(a);
    b.copyBends(a);
    for (int p = 0; p < kPitchClasses; ++p) {
        EXPECT_EQ(b.vols[p], p);
        EXPECT_EQ(b.bends[p], -p * 0.5);
    }
    a.zeroVols();
    EXPECT_EQ(a.sumVols(), 0);
    EXPECT_EQ(a.bends[3], -1.5);
    a.zeroBends();
    for (double v : a.bends) EXPECT_EQ(v, 0);
}

TEST(PitchStateInsertAfter, TakesTheMovedDeltaOffTheRecordNowAfterIt) {
    PitchStateAnch list;
    fillList(list, {10, 100});
    auto moved = std::make_unique<PitchStateNode>();
    moved->delta = 64;
    PitchState* first = list.first();
    PitchState* second = first->next;
    // insertAfter works on a plain pointer and leaves ownership with moved, hence the release()
    // after success; without it both the list and moved would delete the record.
    ASSERT_EQ(moved->insertAfter(first), moved.get());
    PitchState* m = moved.release();  // the list owns it
    EXPECT_EQ(first->next, m);
    EXPECT_EQ(m->prev, first);
    EXPECT_EQ(m->next, second);
    EXPECT_EQ(second->prev, m);
    // The distance from first to second stays 100: 64 to the moved record and 36 onwards.
    EXPECT_EQ(second->delta, 36);
    EXPECT_EQ(first->delta, 10);
}

TEST(PitchStateInsertAfter, HoldsTheLoweredDeltaAtTheInt32LimitInsteadOfOverflowing) {
    PitchStateAnch list;
    fillList(list, {INT32_MIN + 5, 0});
    auto moved = std::make_unique<PitchStateNode>();
    moved->delta = 64;
    // INT32_MIN + 5 - 64 lies 59 below the smallest int32_t. An entry's delta may be negative,
    // unlike an anchor's, which an insertion stops at 0.
    ASSERT_EQ(moved->insertAfter(&list), moved.get());  // in front of the INT32_MIN + 5 record
    EXPECT_EQ(list.first(), moved.release());           // the list owns it
    EXPECT_EQ(list.first()->next->delta, INT32_MIN);
}

TEST(PitchStateInsertAfter, MovesARecordWithinItsListAndJoinsItsOldNeighbours) {
    PitchStateAnch list;
    fillList(list, {1, 2, 3});
    PitchState* a = list.first();
    PitchState* b = a->next;
    PitchState* c = b->next;
    ASSERT_EQ(a->insertAfter(c), a);  // a to the end: the anchor's delta floors at 0
    // Taking a out must join the anchor and b in both directions, so the join is looked at from
    // either side.
    EXPECT_EQ(list.first(), b);
    EXPECT_EQ(b->prev, &list);
    EXPECT_EQ(list.last(), a);
    EXPECT_EQ(a->next, &list);
    EXPECT_EQ(list.delta, 0);
    EXPECT_EQ(b->delta, 2);  // the old neighbours keep their deltas
}

TEST(PitchStateInsertAfter, ChangesNothingWhenAlreadyInPlaceOrGivenItself) {
    PitchStateAnch list;
    fillList(list, {10, 20});
    PitchState* first = list.first();
    PitchState* second = first->next;
    // Both calls count as success and return the record. Relinking a record after itself would cut
    // it out of the ring.
    EXPECT_EQ(second->insertAfter(first), second);
    EXPECT_EQ(second->insertAfter(second), second);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->delta, 20);
    EXPECT_EQ(list.delta, 0);
}

TEST(PitchStateInsertAfter, RefusesToMoveAnAnchorOrToMoveAfterNone) {
    PitchStateAnch list, other;
    fillList(list, {10});
    // A refused move gives null from insertAfter and -1 from append.
    EXPECT_EQ(other.insertAfter(list.first()), nullptr);
    EXPECT_EQ(other.append(&other), -1);
    EXPECT_EQ(list.append(std::make_unique<PitchStateAnch>()), -1);  // deleted, not leaked
    // The cast picks the raw-pointer overload; the next line goes through the unique_ptr one.
    EXPECT_EQ(list.append(static_cast<PitchState*>(nullptr)), -1);
    EXPECT_EQ(list.append(std::unique_ptr<PitchState>()), -1);
    EXPECT_EQ(list.first()->insertAfter(nullptr), nullptr);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(list.first()->next, &list);
}

TEST(PitchStateInsertAfter, UntiesTheMovedRecordFromItsEvent) {
    PitchStateAnch list;
    fillList(list, {1, 2});
    MevAnch events;
    auto* noteOn = new MevNoteOn(0x90, 3);
    events.linkAtEnd(noteOn);
    PitchState* first = list.first();
    first->linkEvent(noteOn);
    // A move drops the tie even within the same list, so a caller who wants to keep it must call
    // linkEvent again afterwards.
    first->insertAfter(first->next);
    EXPECT_EQ(first->event(), nullptr);
    EXPECT_EQ(noteOn->v1p, nullptr);
}

TEST(RetuneQueue, AppendingAStepLowersTheAnchorDeltaFlooredAtZero) {
    RetuneQueue queue;
    queue.delta = 30;
    auto step = std::make_unique<PitchStateNode>();
    step->delta = 64;
    ASSERT_EQ(queue.append(std::move(step)), 0);
    // 30 - 64 would be -34, so the anchor stops at 0; starting from 100, the second step leaves
    // 36.
    EXPECT_EQ(queue.delta, 0);
    queue.delta = 100;
    fillList(queue, {64});
    EXPECT_EQ(queue.delta, 36);
}

TEST(RetuneQueue, ClearDropsTheStepsZeroesTheAnchorAndKeepsLastSend) {
    RetuneQueue queue;
    fillList(queue, {0, 64, 64});
    // Set once the steps are in, because appending lowers it: 12 would be 0 after the first 64.
    queue.delta = 12;
    // Above INT32_MAX (2147483647), so it also shows that the field holds the upper half of the
    // unsigned range.
    queue.lastSend = 4000000000u;
    queue.vols[2] = 80;
    queue.bends[7] = 0.25;
    EXPECT_EQ(queue.clear(), 3);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.delta, 0);
    EXPECT_EQ(queue.vols[2], 0);
    EXPECT_EQ(queue.bends[7], 0);
    EXPECT_EQ(queue.lastSend, 4000000000u);
    EXPECT_EQ(queue.clear(), 0);
}

TEST(RetuneQueue, DropFirstDeletesTheOldestStep) {
    RetuneQueue queue;
    fillList(queue, {0, 64});
    ASSERT_EQ(queue.dropFirst(), 0);
    // The numbering from fillList shows that step 1 went and step 2 moved up.
    EXPECT_EQ(queue.first()->vols[0], 2);
    ASSERT_EQ(queue.dropFirst(), 0);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.dropFirst(), -1);
}

// The tie between a record and an event must never dangle, whichever side goes first. Run these
// under AddressSanitizer.
class PitchStateTie : public ::testing::Test {
protected:
    // Appends a note-on to events and ties a new snapshot at the end of states to it.
    MevBase* tiedPair() {
        auto* noteOn = new MevNoteOn(0x90, 3);
        events.linkAtEnd(noteOn);
        auto* snapshot = new PitchStateNode;
        // The list owns the snapshot from here on; the local pointer stays good because the record
        // itself is linked in, not a copy.
        states.append(snapshot);
        snapshot->linkEvent(noteOn);
        return noteOn;
    }
    // Members are destroyed in reverse order, so at the end of each test the remaining snapshots
    // go before the remaining events.
    MevAnch events;
    PitchStateAnch states;
};

TEST_F(PitchStateTie, LinkEventSetsBothSidesAndRetyingReleasesTheOldEvent) {
    MevBase* a = tiedPair();
    auto* record = static_cast<PitchState*>(a->v1p);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->event(), a);
    auto* b = new MevNoteOn(0x91, 3);
    events.linkAtEnd(b);
    EXPECT_EQ(record->linkEvent(b), 0);
    // The old event has to be released, or it would still point at a record now tied to b.
    EXPECT_EQ(a->v1p, nullptr);
    EXPECT_EQ(b->v1p, record);
    // Linking to null is the way to untie, and it succeeds like any other link.
    EXPECT_EQ(record->linkEvent(nullptr), 0);
    EXPECT_EQ(b->v1p, nullptr);
    EXPECT_EQ(record->event(), nullptr);
}

TEST_F(PitchStateTie, ClearingTheEventsWhileSnapshotsLiveUntiesEverySnapshot) {
    for (int i = 0; i < 3; ++i) tiedPair();
    events.clear();
    for (PitchState* s = states.first(); s != &states; s = s->next) EXPECT_EQ(s->event(), nullptr);
    // Clearing the events deletes no snapshots: all three are still in their list.
    EXPECT_EQ(states.clear(), 3);
}

TEST_F(PitchStateTie, ClearingTheSnapshotsWhileEventsLiveClearsEveryV1p) {
    for (int i = 0; i < 3; ++i) tiedPair();
    states.clear();
    for (MevBase* e = events.first(); e != &events; e = e->next) EXPECT_EQ(e->v1p, nullptr);
    EXPECT_EQ(events.clear(), 3);
}

TEST_F(PitchStateTie, DeletingOneSideAloneUntiesTheOther) {
    MevBase* a = tiedPair();
    MevBase* b = tiedPair();
    auto* recordB = static_cast<PitchState*>(b->v1p);
    // a is still linked in events here, so its destructor must take it out of that ring as well as
    // undo the tie.
    delete a;  // the snapshot of a stays, untied
    EXPECT_EQ(states.first()->event(), nullptr);
    // Removes the untied snapshot of a, which leaves recordB as the only one.
    states.dropFirst();
    delete recordB;
    EXPECT_EQ(b->v1p, nullptr);
}

TEST(PitchStateTieLifetime, AListOfSnapshotsOutlivedByItsEventsOrTheReverseIsSafe) {
    {
        // Held by pointer so that it can be destroyed while the other list is still in scope.
        auto events = std::make_unique<MevAnch>();
        PitchStateAnch states;
        auto* noteOn = new MevNoteOn(0x90, 3);
        events->linkAtEnd(noteOn);
        states.append(std::make_unique<PitchStateNode>());
        states.first()->linkEvent(noteOn);
        events.reset();
        EXPECT_EQ(states.first()->event(), nullptr);
    }
    {
        MevAnch events;
        auto states = std::make_unique<PitchStateAnch>();
        auto* noteOn = new MevNoteOn(0x90, 3);
        events.linkAtEnd(noteOn);
        states->append(std::make_unique<PitchStateNode>());
        states->first()->linkEvent(noteOn);
        // An anchor can be tied too, here to the anchor of the events, and its end must release
        // that event like any other.
        states->linkEvent(&events);
        states.reset();
        EXPECT_EQ(noteOn->v1p, nullptr);
        EXPECT_EQ(events.v1p, nullptr);
    }
}

}  // namespace
}  // namespace tembrix
