// Real-time bytes (0xF8-0xFF) that arrive inside a message become events of their own, placed
// before the message, whether it is in a list or still free-standing.
#include <gtest/gtest.h>

#include <string>

#include "event_test_support.h"
#include "events/finish_free.h"
#include "events/mev_chan.h"
#include "events/mev_sys.h"

namespace tembrix {
namespace {

using testing::appendDelta;
using testing::appendMessage;
using testing::bytesOf;
using testing::classesOf;
using testing::deltasOf;
using testing::ringIsConsistent;

TEST(RealTimeSplit, AClockInsideANoteOnGoesBeforeItAndLeavesItUnchanged) {
    MevAnch list;
    MevBase* note = eventFromByte(0x90).release();
    list.linkAtEnd(note);
    note->doFeed(0x3C);
    // The result is 0 although the note's count does not change: the clock was accepted, but as a
    // new event in front of the note.
    EXPECT_EQ(note->doFeed(0xF8), 0);
    EXPECT_EQ(classesOf(list), "MevRTClock MevNoteOn");
    EXPECT_EQ(bytesOf(*note), (std::vector<int>{0x90, 0x3C}));
    EXPECT_TRUE(note->wantsMore());
    EXPECT_TRUE(ringIsConsistent(list));
}

TEST(RealTimeSplit, TheSplitEventIsCompleteAndNotLeftPending) {
    MevAnch list;
    MevBase* note = eventFromByte(0x90).release();
    list.linkAtEnd(note);
    note->doFeed(0xFA);
    // A real-time message is complete with its one byte, so its pending bit is already cleared,
    // while the note still waits for data.
    EXPECT_FALSE(list.first()->isPending());
    EXPECT_TRUE(note->isPending());
}

TEST(RealTimeSplit, EveryRealTimeByteMakesItsOwnClassInArrivalOrder) {
    MevAnch list;
    MevBase* sysex = eventFromByte(0xF0).release();
    list.linkAtEnd(sysex);
    // Each new event goes directly before the sysex and thus behind those split off earlier, which
    // keeps the order of arrival. 0xF9 and 0xFD share the class MevRTUdef, and 0xFF becomes a
    // MetaEvent.
    for (int b = 0xF8; b <= 0xFF; ++b) ASSERT_EQ(sysex->doFeed(b), 0);
    EXPECT_EQ(classesOf(list),
              "MevRTClock MevRTUdef MevRTStart MevRTCont MevRTStop MevRTUdef MevRTSens MetaEvent "
              "MevSysExcl");
    EXPECT_EQ(sysex->byteCount(), 1);
}

TEST(RealTimeSplit, OnAFreeStandingEventTheSplitEventsGoIntoTheListAheadOfIt) {
    auto note = eventFromByte(0x90);
    note->doFeed(0x3C);
    note->doFeed(0xF8);
    note->doFeed(0xFE);
    note->doFeed(0x40);
    // Without a list, the split events join the note's own ring. The latest stands right before
    // the note, so prev finds 0xFE and not the clock.
    EXPECT_EQ(note->prev->className(), std::string("MevRTSens"));
    EXPECT_TRUE(ringIsConsistent(*note));

    MevAnch list;
    appendMessage(list, {0xC0, 0x01});
    appendDelta(list, 30);
    // The whole ring moves into the list, not just the note. The waiting 30 ticks go to the clock,
    // now the first of the group; on the note they would delay it against the clock.
    EXPECT_EQ(list.linkAtEnd(std::move(note)), 0);
    EXPECT_EQ(classesOf(list), "MevProgChg MevRTClock MevRTSens MevNoteOn");
    EXPECT_EQ(deltasOf(list), (std::vector<int>{0, 30, 0, 0}));  // the first takes the time
    EXPECT_TRUE(ringIsConsistent(list));
}

TEST(RealTimeSplit, LinkAfterAlsoCarriesTheSplitEventsAheadOfTheEvent) {
    MevAnch list;
    MevBase* head = appendMessage(list, {0xC0, 0x01});
    MevBase* tail = appendMessage(list, {0xC0, 0x02});
    auto note = eventFromByte(0x90);
    note->doFeed(0xF8);
    MevBase* raw = note.release();
    // The call returns the event itself, not the clock that now stands at the head of the inserted
    // group.
    EXPECT_EQ(raw->linkAfter(head), raw);
    EXPECT_EQ(classesOf(list), "MevProgChg MevRTClock MevNoteOn MevProgChg");
    EXPECT_EQ(raw->next, tail);
    EXPECT_TRUE(ringIsConsistent(list));
}

TEST(RealTimeSplit, AFreeStandingEventDestroyedWithSplitEventsTakesThemAlong) {
    // Leak-checked under ASan.
    auto note = eventFromByte(0x90);
    note->doFeed(0xF8);
    note->doFeed(0xF8);
    // The note is no longer alone in its ring, so its destruction really has two other events to
    // take along.
    EXPECT_NE(note->next, note.get());
}

TEST(RealTimeSplit, TheNoteOffReplacingAFreeStandingNoteOnInheritsItsSplitEvents) {
    auto note = eventFromByte(0x90);
    note->doFeed(0x3C);
    note->doFeed(0xF8);
    // A velocity of 0 turns a note-on into a note-off by MIDI convention, so finishFree answers a
    // different object, which must take the clock over from the old one.
    note->doFeed(0x00);
    auto off = finishFree(std::move(note));
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->isNoteOff());
    EXPECT_STREQ(off->prev->className(), "MevRTClock");

    MevAnch list;
    list.linkAtEnd(std::move(off));
    EXPECT_EQ(classesOf(list), "MevRTClock MevNoteOff");
}

}  // namespace
}  // namespace tembrix
