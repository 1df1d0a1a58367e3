// System exclusive, system common, real-time and meta events, and delta-time records.
#include <gtest/gtest.h>

#include "event_test_support.h"
#include "events/meta_event.h"
#include "events/mev_anch.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"
#include "events/text_classes.h"

namespace tembrix {
namespace {

using testing::bytesOf;
using testing::classesOf;

TEST(SystemExclusive, TakesBytesUpToTheEndByteAndShrinksToThem) {
    auto sysex = eventFromByte(0xF0);
    for (int b : {0x43, 0x12, 0x00}) ASSERT_EQ(sysex->doFeed(b), 0);
    // While the message is open its length is unknown, so it keeps the full open capacity; the end
    // byte then sets expected to the count and cuts the buffer down to it.
    EXPECT_TRUE(sysex->wantsMore());
    EXPECT_EQ(sysex->capacity, MevSysExcl::kOpenCapacity);
    ASSERT_EQ(sysex->doFeed(0xF7), 0);
    EXPECT_FALSE(sysex->wantsMore());
    EXPECT_EQ(bytesOf(*sysex), (std::vector<int>{0xF0, 0x43, 0x12, 0x00, 0xF7}));
    EXPECT_EQ(sysex->expected, 5);
    EXPECT_EQ(sysex->capacity, 5);
    // A closed message refuses data and a second end byte alike, and the refused bytes leave the
    // count at 5.
    EXPECT_EQ(sysex->doFeed(0x01), -1);
    EXPECT_EQ(sysex->doFeed(0xF7), -1);
    EXPECT_EQ(sysex->byteCount(), 5);
}

// A real-time byte may arrive between the bytes of a system exclusive message. The feed accepts it
// (0) but makes a separate event of it, linked in front of the open one, so the message must be in
// a list here.
TEST(SystemExclusive, AClockInTheMiddleGoesBeforeItAndLeavesItOpen) {
    MevAnch list;
    MevBase* sysex = eventFromByte(0xF0).release();
    list.linkAtEnd(sysex);
    sysex->doFeed(0x43);
    EXPECT_EQ(sysex->doFeed(0xF8), 0);
    EXPECT_EQ(classesOf(list), "MevRTClock MevSysExcl");
    EXPECT_TRUE(sysex->wantsMore());
    EXPECT_EQ(bytesOf(*sysex), (std::vector<int>{0xF0, 0x43}));
}

TEST(SystemExclusive, BytesBeyond67000AreRefused) {
    auto sysex = eventFromByte(0xF0);
    // Starts at 1 because the status byte already takes one place. The mask keeps each byte below
    // 0x80, so that none of them is taken for a status byte.
    for (int i = 1; i < MevSysExcl::kOpenCapacity; ++i) ASSERT_EQ(sysex->doFeed(i & 0x7F), 0);
    EXPECT_EQ(sysex->byteCount(), MevSysExcl::kOpenCapacity);
    EXPECT_EQ(sysex->doFeed(0x01), -1);
    EXPECT_EQ(sysex->doFeed(0xF7), -1);  // no room for the end byte either
    EXPECT_TRUE(sysex->wantsMore());
    // Unlike 0xF7, the end mark -1 stores no byte, so it can close a message whose buffer is full.
    // The capacity stays as it is because every place is in use.
    EXPECT_EQ(sysex->doFeed(-1), 0);  // closed by the end mark where it stands
    EXPECT_FALSE(sysex->wantsMore());
    EXPECT_EQ(sysex->capacity, MevSysExcl::kOpenCapacity);
}

TEST(SystemExclusive, ConstructedWithoutBufferItGrowsAndStoresItsStatus) {
    MevSysExcl sysex(0xF0, 0);
    EXPECT_EQ(sysex.capacity, MevSysExcl::kOpenCapacity);
    EXPECT_EQ(bytesOf(sysex), std::vector<int>{0xF0});
    // An expected of -1 marks a message whose length is not known yet, which is what keeps it
    // open.
    EXPECT_EQ(sysex.expected, -1);
}

TEST(SystemExclusive, ConstructedWithoutStatusByteItIsClosedAtOnce) {
    // The constructor feeds the missing status (-1), the end mark: the feed protocol stops.
    MevSysExcl bare(-1, -1);
    EXPECT_EQ(bare.byteCount(), 0);
    // Count and expected are both 0: an empty but closed message, as opposed to an open one with
    // its expected of -1.
    EXPECT_EQ(bare.expected, 0);
    EXPECT_FALSE(bare.wantsMore());
}

TEST(SystemExclusive, ClonesOpenAndClosedMessagesAsTheyStand) {
    auto open = eventFromByte(0xF0);
    open->doFeed(0x7E);
    auto openCopy = open->clone();
    EXPECT_STREQ(openCopy->className(), "MevSysExcl");
    EXPECT_EQ(bytesOf(*openCopy), (std::vector<int>{0xF0, 0x7E}));
    // The copy takes over the open state as well as the bytes, so it still wants more, just as the
    // original does.
    EXPECT_EQ(openCopy->expected, -1);
    EXPECT_TRUE(openCopy->wantsMore());

    open->doFeed(0xF7);
    auto closedCopy = open->clone();
    // F0 7E F7 is three bytes; the copy gets the shrunk buffer, not the open capacity.
    EXPECT_EQ(closedCopy->capacity, 3);
    EXPECT_EQ(closedCopy->expected, 3);
    EXPECT_FALSE(closedCopy->wantsMore());
}

TEST(SystemCommon, SongPositionAndSelectTakeTheirDataBytes) {
    auto position = eventFromByte(0xF2);
    position->doFeed(0x10);
    EXPECT_TRUE(position->wantsMore());
    position->doFeed(0x20);
    EXPECT_FALSE(position->wantsMore());
    EXPECT_EQ(position->doFeed(0x30), -1);
    auto select = eventFromByte(0xF3);
    select->doFeed(0x05);
    EXPECT_FALSE(select->wantsMore());
}

struct TypeCase {
    int status;  // first byte for the factory
    int code;    // given to isA
    bool want;
};

// isA holds when the event's type code contains all the bits of the code asked for. A family code
// therefore matches its members, but also any other class whose code happens to include those
// bits, which is why the cases include answers that must be false.
TEST(SystemTypes, IsAAnswersForFamiliesAndOverlappingCodes) {
    const TypeCase cases[] = {
        {0xFE, MevRTSens::kType, true},   // active sensing
        {0xF8, MevRTSens::kType, false},  // clock 0x4232
        {0xF8, kSystemRealTime, true},    // every real-time class
        {0xFD, kSystemRealTime, true},
        {0xF2, kSystemRealTime, false},  // song position is system common
        {0xF2, kSystemCommon, true},
        {0xF8, kSystemCommon, true},   // real-time codes carry the system common bits
                                       // too
        {0xF0, kSystemCommon, false},  // system exclusive 0x4210
        {0xF0, kSystem, true},
        {0xF6, kMidiMessage, true},
        {0xFF, kMeta, true},  // MetaEvent
        {0xFF, kSystem, false},
        {0xF1, kDeltaTime, true},  // MevDT
        {0xF1, kMidiMessage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.status << " isA " << c.code);
        EXPECT_EQ(eventFromByte(c.status)->isA(c.code), c.want);
    }
}

// An event of each class answers its class's own type code and text index, and the text index
// leads to that type code: a class that forgot to override either answers its base's.
template <class... Class>
void expectEachAnswersItsOwnCodes() {
    (
        [] {
            // The comma fold runs this lambda once per class, so the trace names the class that
            // failed and ends with its turn.
            SCOPED_TRACE(::testing::Message() << std::hex << Class::kType);
            const Class e(-1, -1);
            // Asking through the base reference tests the overrides that the rest of the program
            // reaches, not the constants of the class itself.
            const MevBase& asBase = e;
            EXPECT_EQ(asBase.typeCode(), Class::kType);
            EXPECT_EQ(asBase.textIndex(), Class::kTextIndex);
            EXPECT_EQ(kTextClassTypes[asBase.textIndex()], asBase.typeCode());
        }(),
        ...);
}

// The compile-time checks beside kTextClassTypes compare only the constants; whether the methods
// return them shows only at run time. A new event class has to be added to this list too.
TEST(SystemTypes, EveryClassAnswersItsOwnTypeCodeAndTextIndex) {
    expectEachAnswersItsOwnCodes<MevBase, MevAnch, MevDT, MetaEvent, MetaKip, MidiEvent, MevChan, MevNoteOff, MevNoteOn,
                                 MevAftTch, MevControl, MevProgChg, MevChnPres, MevPchBend, MevSys, MevSysExcl,
                                 MevSysCom, MevSysUdef, MevSysSpos, MevSysSsel, MevSysTune, MevSysRT, MevRTUdef,
                                 MevRTClock, MevRTStart, MevRTCont, MevRTStop, MevRTSens>();
}

TEST(SystemTypes, EveryFactoryEventKeepsItsTextSettingsAtItsTypeCodesEntry) {
    for (int b = 0; b <= 0xFF; ++b) {
        SCOPED_TRACE(::testing::Message() << std::hex << b);
        auto e = eventFromByte(b);
        ASSERT_TRUE(e);
        // The range is asserted first because the index is used on the table below; a failed
        // assertion leaves the test before an out-of-range read. Data bytes below 0x80 must give
        // an event as well.
        ASSERT_GE(e->textIndex(), 0);
        ASSERT_LT(e->textIndex(), kTextClasses);
        EXPECT_EQ(kTextClassTypes[e->textIndex()], e->typeCode());
    }
}

TEST(SystemTypes, OnlyMetaClassesAnswerIsMeta) {
    EXPECT_EQ(eventFromByte(0xFF)->isMeta(), 1);
    EXPECT_EQ(MetaKip(-1, -1).isMeta(), 1);
    EXPECT_EQ(eventFromByte(0xF0)->isMeta(), 0);
    EXPECT_EQ(eventFromByte(0xF1)->isMeta(), 0);
    EXPECT_EQ(eventFromByte(0xF1)->isDT(), 1);
    EXPECT_EQ(MevAnch().isAnchor(), 1);
    EXPECT_EQ(eventFromByte(0xF8)->isAnchor(), 0);
}

TEST(DeltaTimeRecord, TheThirdByteSetsTheDeltaFromBothDataBytes) {
    auto dt = eventFromByte(0xF1);
    dt->doFeed(0x29);
    // One data byte is only the low seven bits, so the delta is not touched until the record is
    // complete.
    EXPECT_EQ(dt->delta, 0);
    dt->doFeed(0x06);
    EXPECT_EQ(dt->delta, 6 * 128 + 0x29);  // 809
    EXPECT_EQ(dt->doFeed(0x01), -1);
    EXPECT_EQ(dt->delta, 809);
}

TEST(DeltaTimeRecord, ARecordCutShortOrAClockAfterItLeavesTheDeltaAlone) {
    auto shortRecord = eventFromByte(0xF1);
    shortRecord->doFeed(0x10);
    // 77 is not what the lone data byte 0x10 would give (16), so a delta set by the end mark would
    // show.
    shortRecord->delta = 77;
    EXPECT_EQ(shortRecord->doFeed(-1), 0);
    EXPECT_EQ(shortRecord->delta, 77);

    MevAnch list;
    MevBase* dt = eventFromByte(0xF1).release();
    list.linkAtEnd(dt);
    dt->doFeed(0x7F);
    dt->doFeed(0x3F);
    // The two bytes before had set 63 * 128 + 127 = 8191. Overwriting that with 12 shows whether
    // the clock makes the complete record apply its bytes again.
    dt->delta = 12;
    EXPECT_EQ(dt->doFeed(0xF8), 0);  // split off, the record is not set again
    EXPECT_EQ(dt->delta, 12);
}

TEST(DeltaTimeRecord, AFreeCarrierTakesNoBytes) {
    MevDT dt;
    EXPECT_EQ(dt.doFeed(0x10), -1);
    // A count of -1 stands for no bytes at all, unlike the 0 of an empty message, so code that
    // loops or writes must test for a count above 0.
    EXPECT_EQ(dt.byteCount(), -1);
}

TEST(MetaKipEvents, ACommentIsGrownFedAndClosedToItsText) {
    MetaKip kip(-1, -1);
    EXPECT_EQ(kip.column, -1);
    // The column comes from the comment itself, not from the settings: writer() has 0 at this
    // class's index, yet the answer is -1.
    EXPECT_EQ(kip.textColumn(TextSettings::writer()), -1);
    // Makes room first, since the text arrives one byte at a time; the end mark later cuts the
    // buffer to the six characters of the text.
    kip.setBytes(67000, nullptr);
    for (char c : std::string("(one)\n")) ASSERT_EQ(kip.doFeed(static_cast<unsigned char>(c)), 0);
    kip.doFeed(-1);
    EXPECT_EQ(kip.capacity, 6);
    EXPECT_EQ(kip.byteCount(), 6);
    EXPECT_FALSE(kip.wantsMore());
}

TEST(MetaKipEvents, ACloneKeepsTheColumnAndTheText) {
    MetaKip kip(-1, 3);
    kip.column = 17;
    kip.doFeed('(');
    kip.doFeed(')');
    kip.delta = 4;
    auto copy = kip.clone();
    EXPECT_STREQ(copy->className(), "MetaKip");
    // Checked through the base method and through the field, so that a copy which lost its column
    // or became a plain MetaEvent would fail.
    EXPECT_EQ(copy->textColumn(TextSettings::writer()), 17);
    EXPECT_EQ(static_cast<MetaKip&>(*copy).column, 17);
    EXPECT_EQ(bytesOf(*copy), (std::vector<int>{'(', ')'}));
    EXPECT_EQ(copy->delta, 4);
}

}  // namespace
}  // namespace tembrix
