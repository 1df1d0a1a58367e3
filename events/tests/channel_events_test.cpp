// Channel-voice events: the channel in the status byte, the velocity-0 note-on, pitch bends
// from bend amounts, and finishing free-standing events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "event_test_support.h"
#include "events/finish_free.h"
#include "events/mev_chan.h"

namespace tembrix {
namespace {

using testing::appendMessage;
using testing::bytesOf;
using testing::classesOf;
using testing::TestRecord;

TEST(ChannelEvents, TheConstructorTakesTheChannelFromTheStatusByte) {
    // The low nibble of 0xB7 is the channel, 7.
    MevControl control(0xB7, 3);
    EXPECT_EQ(control.channel, 7);
    EXPECT_EQ(control.getChannel(), 7);
    // A status of -1 stores no byte. The channel member then stands at 0, while getChannel reports
    // that there is no status to read it from.
    MevControl bare(-1, 3);
    EXPECT_EQ(bare.channel, 0);
    EXPECT_EQ(bare.getChannel(), -1);  // no byte held
}

TEST(ChannelEvents, SetChannelChangesTheStatusNibbleAndKeepsTheKind) {
    MevControl control(0xB3, 3);
    control.doFeed(0x07);
    control.doFeed(0x64);
    // Only the low nibble of the argument counts: 0x1B gives channel 11, and B3 becomes BB with
    // both data bytes unchanged.
    control.setChannel(0x1B);
    EXPECT_EQ(control.channel, 11);
    EXPECT_EQ(bytesOf(control), (std::vector<int>{0xBB, 0x07, 0x64}));
    EXPECT_EQ(control.getChannel(), 11);

    // Without a buffer there is no status byte to rewrite, so only the member changes and no
    // buffer is made.
    MevControl empty(-1, -1);
    empty.setChannel(5);
    EXPECT_EQ(empty.channel, 5);
    EXPECT_EQ(empty.byteCount(), -1);
}

TEST(ChannelEvents, GetChannelAnswersMinusOneWhenStatusAndChannelDisagree) {
    MevNoteOn note(-1, 3);
    // Feeding a status byte does not set the channel member: the byte says 5, the member still
    // says 0, and getChannel answers -1 rather than pick one.
    note.doFeed(0x95);
    EXPECT_EQ(note.channel, 0);
    EXPECT_EQ(note.getChannel(), -1);
}

TEST(ChannelEvents, OnlyChannelPressureAndPitchBendCountAsPressureOrBend) {
    // Runs through all status bytes, so the neighbours 0xCF and 0xF0 are checked along with the
    // range itself.
    for (int status = 0x80; status <= 0xFF; ++status) {
        SCOPED_TRACE(::testing::Message() << std::hex << status);
        auto e = eventFromByte(status);
        EXPECT_EQ(isChannelPressureOrPitchBend(*e), status >= 0xD0 && status <= 0xEF);
    }
}

TEST(NoteOnFinish, VelocityZeroIsReplacedInPlaceByANoteOffWithVelocity64) {
    MevAnch list;
    MevBase* before = appendMessage(list, {0xC2, 0x05});
    // Released from its unique_ptr because finish destroys the note-on itself; a second owner
    // would delete it again.
    MevBase* note = eventFromByte(0x92).release();
    list.linkAtEnd(note);
    MevBase* after = appendMessage(list, {0xC2, 0x06});
    note->doFeed(0x3C);
    note->doFeed(0x00);
    // The delta must pass to the replacement, or all later events in the list would come 250 ms
    // early.
    note->delta = 250;
    after->delta = 10;
    note->setPending(false);

    // From here on only the returned pointer may be used. 92 3C 00 has become 82 3C 40: same
    // channel and key, velocity 64.
    MevBase* off = note->finish();  // note is destroyed
    ASSERT_NE(off, nullptr);
    EXPECT_STREQ(off->className(), "MevNoteOff");
    EXPECT_EQ(bytesOf(*off), (std::vector<int>{0x82, 0x3C, 0x40}));
    EXPECT_EQ(off->delta, 250);
    EXPECT_FALSE(off->isPending());
    EXPECT_EQ(off->getChannel(), 2);
    EXPECT_EQ(before->next, off);
    EXPECT_EQ(off->next, after);
    EXPECT_EQ(after->delta, 10);
    EXPECT_EQ(classesOf(list), "MevProgChg MevNoteOff MevProgChg");
}

TEST(NoteOnFinish, TheReplacementKeepsThePendingBitAndDissolvesTheNoteOnsLinks) {
    MevAnch list;
    MevBase* note = eventFromByte(0x90).release();
    list.linkAtEnd(note);
    MevBase* off = appendMessage(list, {0x80, 0x3C, 0x40});
    note->doFeed(0x3C);
    note->doFeed(0x00);
    // Sets up two references to the note-on, the pairing and the record's tie. Both must be
    // cleared when it is destroyed, and neither is moved to the replacement.
    pairNotes(note, off);
    TestRecord record;
    record.tieTo(note);
    MevBase* replacement = note->finish();
    // The note was never marked as not pending, so its replacement is still pending too.
    EXPECT_TRUE(replacement->isPending());
    EXPECT_EQ(off->pairedOn, nullptr);
    EXPECT_EQ(record.tiedEvent(), nullptr);
}

TEST(NoteOnFinish, ANonZeroVelocityOrAnIncompleteNoteOnIsLeftAsItIs) {
    MevAnch list;
    // Velocity 1 is the smallest that stays a note-on, and finish then returns the same object.
    MevBase* loud = appendMessage(list, {0x92, 0x3C, 0x01});
    EXPECT_EQ(loud->finish(), loud);
    EXPECT_EQ(bytesOf(*loud), (std::vector<int>{0x92, 0x3C, 0x01}));

    auto shortNote = eventFromByte(0x92);
    shortNote->doFeed(0x3C);
    // A null result here does not mean the event was destroyed: shortNote still owns it and its
    // two bytes are unchanged.
    EXPECT_EQ(shortNote->finish(), nullptr);
    EXPECT_EQ(bytesOf(*shortNote), (std::vector<int>{0x92, 0x3C}));
}

TEST(NoteOnFinish, AFreeStandingNoteOnIsReplacedByAFreeStandingNoteOff) {
    auto note = eventFromByte(0x95);
    note->doFeed(0x40);
    note->doFeed(0x00);
    // Ownership is given up before finish, which deletes the note-on, and taken again for the
    // event it returns.
    MevBase* raw = note.release();
    std::unique_ptr<MevBase> off(raw->finish());
    ASSERT_TRUE(off);
    // An event that is in no list links to itself in both directions.
    EXPECT_EQ(off->prev, off.get());
    EXPECT_EQ(off->next, off.get());
    EXPECT_EQ(bytesOf(*off), (std::vector<int>{0x85, 0x40, 0x40}));
}

TEST(NoteOnFinish, ANoteOffWithVelocityZeroIsNotReplaced) {
    // A note-off with velocity 0 is not a note-on: only MevNoteOn is replaced.
    MevAnch list;
    // The note-off keeps its velocity 0; it is not raised to 64.
    MevBase* off = appendMessage(list, {0x80, 0x3C, 0x00});
    EXPECT_EQ(off->finish(), off);
    EXPECT_EQ(bytesOf(*off), (std::vector<int>{0x80, 0x3C, 0x00}));
}

TEST(FinishFree, HandsBackTheEventTheReplacementOrNone) {
    struct Case {
        const char* name;
        std::vector<int> bytes;
        const char* wantClass;  // nullptr: none
        std::vector<int> wantBytes;
    };
    // A clock byte in the last place leaves the message without a result, while 0x90 in the same
    // place is stored as data.
    const Case cases[] = {
        {"complete note-on", {0x90, 0x3C, 0x40}, "MevNoteOn", {0x90, 0x3C, 0x40}},
        {"velocity 0", {0x90, 0x3C, 0x00}, "MevNoteOff", {0x80, 0x3C, 0x40}},
        {"note-on cut short", {0x90, 0x3C}, nullptr, {}},
        {"clock inside a note-on", {0x90, 0x3C, 0xF8}, nullptr, {}},
        {"program change", {0xC0, 0x05}, "MevProgChg", {0xC0, 0x05}},
        {"data byte 0x80 or more kept", {0x90, 0x3C, 0x90}, "MevNoteOn", {0x90, 0x3C, 0x90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first byte chooses the class and the rest are fed as data, without regard to what
        // doFeed returns.
        auto e = eventFromByte(c.bytes[0]);
        for (std::size_t i = 1; i < c.bytes.size(); ++i) e->doFeed(c.bytes[i]);
        // finishFree takes ownership, so an event that yields nothing needs no cleanup here.
        auto result = finishFree(std::move(e));
        if (c.wantClass == nullptr) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_STREQ(result->className(), c.wantClass);
        EXPECT_EQ(bytesOf(*result), c.wantBytes);
    }
    EXPECT_EQ(finishFree(nullptr), nullptr);
}

// wantValue is the low data byte plus 128 times the high one: 0 to 16383, with 8192 for no bend.
struct BendCase {
    double amount;
    int range;
    int wantValue;  // 14-bit
};

TEST(PitchBend, SetBendGivesTheDataBytesOfTheBendValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At range 2 an amount of 1 is worth 40.46 steps. So 202 gives 8172.92, cut to 8172, and 8192
    // + 8172 = 16364; 203 gives 8213.38, which is held at 8191. The rows with range 0 end at the
    // limits or, for 0 over 0, at the centre.
    const BendCase cases[] = {
        {0.0, 2, 8192},
        {100.0, 2, 0x2FCE},  // 8192 + 4046
        {-100.0, 2, 8192 - 4046},
        {1.0, 2, 8192 + 40},  // 40.46 truncated toward zero
        {-1.0, 2, 8192 - 40},
        {202.0, 2, 16364},  // 8172.92 truncated
        {203.0, 2, 16383},  // beyond the top: held at 8191
        {1e300, 2, 16383},
        {-203.0, 2, 0},  // beyond the bottom: held at -8192
        {-1e300, 2, 0},
        {inf, 2, 16383},
        {-inf, 2, 0},
        {nan, 2, 8192},
        {5.0, 0, 16383},           // range 0: +inf
        {-5.0, 0, 0},              // range 0: -inf
        {0.0, 0, 8192},            // range 0: NaN
        {100.0, -2, 8192 - 4046},  // a negative range turns the bend
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "amount " << c.amount << " range " << c.range);
        MevPchBend bend(0xE4, 3);
        ASSERT_EQ(bend.setBend(c.amount, c.range), 0);
        ASSERT_EQ(bend.byteCount(), 3);
        EXPECT_EQ(bend.byteAt(0), 0xE4);
        // Both data bytes must keep the top bit clear, or they would read as status bytes.
        EXPECT_LT(bend.byteAt(1), 0x80);
        EXPECT_LT(bend.byteAt(2), 0x80);
        EXPECT_EQ(bend.byteAt(1) + 128 * bend.byteAt(2), c.wantValue);
    }
}

TEST(PitchBend, TheDesignsExampleBytesComeOutExactly) {
    MevPchBend bend(0xE0, 3);
    bend.setBend(100.0, 2);
    // 8192 + 4046 = 12238 = 95 * 128 + 78, so the low byte is 0x4E and the high one 0x5F.
    EXPECT_EQ(bytesOf(bend), (std::vector<int>{0xE0, 0x4E, 0x5F}));
    // A second call overwrites the two data bytes in place; the message stays three bytes long.
    bend.setBend(0.0, 2);
    EXPECT_EQ(bytesOf(bend), (std::vector<int>{0xE0, 0x00, 0x40}));
}

TEST(PitchBend, SetBendGrowsAShortEventAndCompletesIt) {
    // Capacity 1 has room for the status byte alone, so setBend must enlarge the buffer and raise
    // expected with it, or the event would not count as complete.
    MevPchBend bend(0xE1, 1);
    EXPECT_EQ(bend.setBend(0.0, 2), 0);
    EXPECT_EQ(bend.capacity, 3);
    EXPECT_EQ(bend.expected, 3);
    EXPECT_FALSE(bend.wantsMore());
    EXPECT_EQ(bytesOf(bend), (std::vector<int>{0xE1, 0x00, 0x40}));
}

TEST(PitchBend, SetBend14ClampsTo14BitsAndBend14ReadsTheDataBytesBack) {
    struct Case {
        int value;
        std::vector<int> bytes;
        int readBack;
    };
    // 9680 = 75 * 128 + 80 gives 0x50 and then 0x4B. Values outside 0 to 16383 read back as the
    // nearest limit, not as what was passed in.
    const Case cases[] = {
        {8192, {0xE2, 0x00, 0x40}, 8192},                                        // the centre
        {9680, {0xE2, 0x50, 0x4B}, 9680},                                        // low 7 bits first
        {16383, {0xE2, 0x7F, 0x7F}, 16383}, {16384, {0xE2, 0x7F, 0x7F}, 16383},  // above the top: held there
        {-1, {0xE2, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        MevPchBend bend(0xE2, 3);
        ASSERT_EQ(bend.setBend14(c.value), 0);
        EXPECT_EQ(bytesOf(bend), c.bytes) << c.value;
        EXPECT_EQ(bend.bend14(), c.readBack) << c.value;
    }
    MevPchBend cut(0xE2, 2);  // a message without its last byte has no value
    cut.doFeed(0x10);
    EXPECT_EQ(cut.bend14(), -1);
    MevPchBend noStatus(-1, 3);
    EXPECT_EQ(noStatus.setBend14(8192), -1);
}

TEST(PitchBend, SetBendNeedsTheStatusByte) {
    // Two ways to lack a status: no buffer at all, and an empty buffer with room for three bytes.
    // The final check shows that the refused call stored nothing.
    MevPchBend noBuffer(-1, -1);
    EXPECT_EQ(noBuffer.setBend(1.0, 2), -1);
    MevPchBend noStatus(-1, 3);
    EXPECT_EQ(noStatus.setBend(1.0, 2), -1);
    EXPECT_EQ(noStatus.byteCount(), 0);
}

}  // namespace
}  // namespace tembrix
