// The byte factory: the class and buffer chosen for each first byte, running status (one value
// per reader) and the feed protocol over whole byte streams.
#include <gtest/gtest.h>

#include <thread>

#include "event_test_support.h"
#include "events/byte_feed.h"
#include "events/mev_chan.h"
#include "events/mev_sys.h"

namespace tembrix {
namespace {

using testing::bytesOf;
using testing::classesOf;

class EventFromByte : public ::testing::Test {
protected:
    RunningStatus running;  // a reader's, from its start
};

struct FactoryCase {
    int status;
    const char* wantClass;
    // Counts the status byte too, so 1 means the message is complete as soon as it is made.
    int wantCapacity;
};

TEST_F(EventFromByte, EachStatusByteChoosesItsClassAndCapacity) {
    const FactoryCase cases[] = {
        {0x80, "MevNoteOff", 3}, {0x8F, "MevNoteOff", 3}, {0x90, "MevNoteOn", 3},  {0x9F, "MevNoteOn", 3},
        {0xA0, "MevAftTch", 3},  {0xB0, "MevControl", 3}, {0xC0, "MevProgChg", 2}, {0xD0, "MevChnPres", 2},
        {0xE0, "MevPchBend", 3}, {0xEF, "MevPchBend", 3}, {0xF1, "MevDT", 3},       // delta-time record: F1 lo hi
        {0xF2, "MevSysSpos", 3},                                                    // song position
        {0xF3, "MevSysSsel", 2},                                                    // song select
        {0xF4, "MevSysUdef", 1}, {0xF5, "MevSysUdef", 1}, {0xF6, "MevSysTune", 2},  // tune request takes one more byte
        {0xF8, "MevRTClock", 1}, {0xF9, "MevRTUdef", 1},  {0xFA, "MevRTStart", 1}, {0xFB, "MevRTCont", 1},
        {0xFC, "MevRTStop", 1},  {0xFD, "MevRTUdef", 1},  {0xFE, "MevRTSens", 1},  // active sensing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.status);
        auto e = eventFromByte(c.status);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->className(), c.wantClass);
        EXPECT_EQ(e->capacity, c.wantCapacity);
        EXPECT_EQ(bytesOf(*e), std::vector<int>{c.status});
        EXPECT_EQ(e->wantsMore(), c.wantCapacity > 1);
        EXPECT_EQ(e->prev, e.get());
        EXPECT_TRUE(e->isPending());
    }
}

TEST_F(EventFromByte, SystemExclusiveOpensA67000ByteBufferForEitherStartByte) {
    for (int status : {0xF0, 0xF7}) {
        auto e = eventFromByte(status);
        EXPECT_STREQ(e->className(), "MevSysExcl");
        EXPECT_EQ(e->capacity, MevSysExcl::kOpenCapacity);
        // The length of a system exclusive message is not known at its start, so expected stays at
        // -1 and the event goes on asking for bytes.
        EXPECT_EQ(e->expected, -1);
        EXPECT_EQ(bytesOf(*e), std::vector<int>{status});
        EXPECT_TRUE(e->wantsMore());
    }
}

TEST_F(EventFromByte, MetaByteGivesAnEmptyMetaEvent) {
    auto e = eventFromByte(0xFF);
    EXPECT_STREQ(e->className(), "MetaEvent");
    EXPECT_EQ(e->byteCount(), -1);
    EXPECT_FALSE(e->wantsMore());
    // With no buffer to put it in, the byte is refused with -1.
    EXPECT_EQ(e->doFeed(0x01), -1);
}

TEST_F(EventFromByte, NegativeGivesNone) {
    EXPECT_EQ(eventFromByte(-1), nullptr);
    EXPECT_EQ(eventFromByte(-200), nullptr);
}

TEST_F(EventFromByte, AValueAboveAByteGivesAnEmptyMetaEvent) {
    auto e = eventFromByte(0x190, running);
    EXPECT_STREQ(e->className(), "MetaEvent");
    EXPECT_EQ(running.status, -1);
}

TEST_F(EventFromByte, AChannelStatusBecomesTheRunningStatus) {
    auto e = eventFromByte(0x93, running);
    EXPECT_STREQ(e->className(), "MevNoteOn");
    EXPECT_EQ(e->getChannel(), 3);
    EXPECT_EQ(e->byteCount(), 1);
    EXPECT_EQ(running.status, 0x93);

    auto next = eventFromByte(0x45, running);  // data byte: running status
    EXPECT_STREQ(next->className(), "MevNoteOn");
    EXPECT_EQ(bytesOf(*next), (std::vector<int>{0x93, 0x45}));
    EXPECT_TRUE(next->wantsMore());
}

TEST_F(EventFromByte, SystemAndRealTimeBytesLeaveTheRunningStatusAlone) {
    eventFromByte(0xB2, running);
    for (int b : {0xF8, 0xFE, 0xF0, 0xF1, 0xF6, 0xFF}) eventFromByte(b, running);
    auto e = eventFromByte(0x07, running);
    EXPECT_EQ(bytesOf(*e), (std::vector<int>{0xB2, 0x07}));
}

TEST_F(EventFromByte, ADataByteWithoutRunningStatusIsLostInAnEmptyMetaEvent) {
    auto e = eventFromByte(0x45, running);
    EXPECT_STREQ(e->className(), "MetaEvent");
    EXPECT_EQ(e->byteCount(), -1);
    EXPECT_EQ(running.status, -1);
}

TEST_F(EventFromByte, AMessageThatBringsItsOwnStatusKeepsNoRunningStatus) {
    eventFromByte(0x93);  // no reader's
    auto e = eventFromByte(0x45);
    EXPECT_STREQ(e->className(), "MetaEvent");
    MevNoteOn made(0x95, 3);  // an event made outside any reader touches no reader's status
    EXPECT_EQ(running.status, -1);
}

TEST_F(EventFromByte, ACorruptRunningStatusIsNotTakenForAStatusByte) {
    running.status = 0x45;  // not a status byte
    auto e = eventFromByte(0x10, running);
    EXPECT_STREQ(e->className(), "MetaEvent");
}

TEST_F(EventFromByte, ATuneRequestStoresWhateverByteComesNext) {
    auto e = eventFromByte(0xF6);
    // 0x90 would start a note-on in a stream, but here it fills the second of the tune request's
    // two bytes.
    EXPECT_EQ(e->doFeed(0x90), 0);
    EXPECT_FALSE(e->wantsMore());
    EXPECT_EQ(bytesOf(*e), (std::vector<int>{0xF6, 0x90}));
}

// A whole byte stream by the feed protocol, with the running status as it stands.
void feedStream(MevAnch& list, RunningStatus& running, const std::vector<unsigned char>& stream) {
    appendEventsFromBytes(list, stream.data(), stream.size(), running);
}

TEST_F(EventFromByte, RunningStatusTurnsDataPairsIntoMoreMessages) {
    MevAnch list;
    feedStream(list, running,
               {0x90, 0x3C, 0x40,  // note-on
                0x3E, 0x40});      // running status: another note-on
    EXPECT_EQ(classesOf(list), "MevNoteOn MevNoteOn");
    EXPECT_EQ(bytesOf(*list.last()), (std::vector<int>{0x90, 0x3E, 0x40}));
}

TEST_F(EventFromByte, VelocityZeroNoteOnInsideRunningStatusSetsTheNoteOffStatus) {
    MevAnch list;
    feedStream(list, running,
               {0x90, 0x3C, 0x00,  // note-on velocity 0: becomes 80 3C 40
                0x3E, 0x40});      // the running status is now 0x80
    EXPECT_EQ(classesOf(list), "MevNoteOff MevNoteOff");
    EXPECT_EQ(bytesOf(*list.first()), (std::vector<int>{0x80, 0x3C, 0x40}));
    EXPECT_EQ(bytesOf(*list.last()), (std::vector<int>{0x80, 0x3E, 0x40}));
    EXPECT_EQ(running.status, 0x80);
}

TEST_F(EventFromByte, ARealTimeByteInsideAMessageDoesNotBreakIt) {
    MevAnch list;
    feedStream(list, running,
               {0x90, 0x3C, 0xF8, 0x40,  // clock between the data bytes
                0xFE,                    // active sensing between messages
                0x3E, 0x40});
    EXPECT_EQ(classesOf(list), "MevRTClock MevNoteOn MevRTSens MevNoteOn");
    EXPECT_EQ(bytesOf(*list.first()->next), (std::vector<int>{0x90, 0x3C, 0x40}));
}

TEST_F(EventFromByte, DeltaTimeRecordsFoldIntoTheNextMessage) {
    MevAnch list;
    feedStream(list, running,
               {0xF1, 0x74, 0x03,  // 3 * 128 + 116 = 500 ms
                0xF1, 0x05, 0x00,  // 5 ms
                0x80, 0x3C, 0x40});
    EXPECT_EQ(classesOf(list), "MevNoteOff");
    EXPECT_EQ(list.first()->delta, 505);
}

// Two byte streams read at once, on two threads, each by its own reader: each reader's data bytes
// take its own running status, however the two interleave.
TEST_F(EventFromByte, EachReaderHasItsOwnRunningStatusOnAnyThread) {
    std::vector<unsigned char> a{0x95}, b{0xB1};
    for (int i = 0; i < 5000; ++i) {
        a.insert(a.end(), {0x3C, 0x40});
        b.insert(b.end(), {0x07, 0x64});
    }
    MevAnch listA, listB;
    std::thread other([&] {
        RunningStatus ownB;
        feedStream(listB, ownB, b);
    });
    feedStream(listA, running, a);
    other.join();
    for (const MevBase* e = listA.first(); e != &listA; e = e->next)
        ASSERT_EQ(bytesOf(*e), (std::vector<int>{0x95, 0x3C, 0x40}));
    for (const MevBase* e = listB.first(); e != &listB; e = e->next)
        ASSERT_EQ(bytesOf(*e), (std::vector<int>{0xB1, 0x07, 0x64}));
    EXPECT_EQ(running.status, 0x95);
}

}  // namespace
}  // namespace tembrix
