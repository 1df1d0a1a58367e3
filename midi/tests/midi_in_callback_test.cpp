/*
 * Checks what incoming MIDI messages become in the input list of MidiIo: the class, bytes and
 * delta of each event, which messages are dropped, and what goes to the log or to standard error.
 * In most tests the fixture's keyboard sends bytes, the open input device hands them to
 * midiInCallback, and the callback appends events to the list. Delivery does not happen within the
 * send, so a test waits for the expected number of events before it looks at the list. Some tests
 * call midiInCallback directly instead, with message codes and packed values of their own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "midi/midi_callbacks.h"
#include "midi/tests/midi_test_support.h"

namespace tembrix {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class MidiInCallbackTest : public MidiIoTest {
protected:
    void SetUp() override {
        MidiIoTest::SetUp();
        // Opens neither device. The input is opened separately below so that its result can be
        // checked, and the output stays closed throughout.
        io = std::make_unique<MidiIo>(-2, -2);
        ASSERT_EQ(io->openInput(keyboardIndex()), 0);
        ASSERT_EQ(io->inputOpen, 1);
    }
    // Sends a last note-off and waits for it: everything sent before has been handled then.
    void settle(std::size_t expected) {
        ASSERT_TRUE(keyboard->send({0x8F, 0x7F, 0x00}));
        ASSERT_TRUE(waitForEvents(*io, expected + 1));
        std::vector<EventView> events = viewOf(*io);
        ASSERT_EQ(events.back().bytes, (std::vector<int>{0x8F, 0x7F, 0x00}));
        // Takes the marker out again, so the caller compares with its own events only.
        io->withInputList([](MevAnch& list) { delete list.last(); });
    }
    std::unique_ptr<MidiIo> io;
};

// One message as sent, and the class and bytes of the event it must become.
struct ShortCase {
    std::vector<uint8_t> in;
    const char* className;  // none: dropped
    std::vector<int> bytes;
};

TEST_F(MidiInCallbackTest, ShortMessagesBecomeCompleteEventsAndSomeAreDropped) {
    // With the filter on, as it is after construction, the channel pressure and pitch bend cases
    // would be dropped.
    io->eatChnPres = 0;
    const ShortCase cases[] = {
        {{0x92, 0x3C, 0x40}, "MevNoteOn", {0x92, 0x3C, 0x40}},
        {{0x92, 0x3C, 0x00}, "MevNoteOff", {0x82, 0x3C, 0x40}},  // velocity-0 note-on
        {{0xA1, 0x3C, 0x10}, "MevAftTch", {0xA1, 0x3C, 0x10}},
        {{0xB3, 0x07, 0x64}, "MevControl", {0xB3, 0x07, 0x64}},
        {{0xC4, 0x05}, "MevProgChg", {0xC4, 0x05}},
        {{0xD5, 0x22}, "MevChnPres", {0xD5, 0x22}},              // filter off: kept
        {{0xE6, 0x00, 0x40}, "MevPchBend", {0xE6, 0x00, 0x40}},  // filter off: kept
        {{0xF2, 0x01, 0x02}, "MevSysSpos", {0xF2, 0x01, 0x02}},
        {{0xF3, 0x05}, "MevSysSsel", {0xF3, 0x05}},
        {{0xF5}, "MevSysUdef", {0xF5}},
        {{0xF6}, "MevSysTune", {0xF6, 0x00}},  // takes one more byte, the packed zero
        {{0xF8}, "MevRTClock", {0xF8}},
        {{0xFA}, "MevRTStart", {0xFA}},
        {{0xFB}, "MevRTCont", {0xFB}},
        {{0xFC}, "MevRTStop", {0xFC}},
        {{0xF9}, "MevRTUdef", {0xF9}},
        {{0xFD}, "MevRTUdef", {0xFD}},
        {{0xFF}, "MetaEvent", {}},    // system reset: an event without bytes
        {{0xFE}, nullptr, {}},        // active sensing
        {{0xF1, 0x23}, nullptr, {}},  // time code quarter frame
    };
    std::vector<EventView> expected;
    for (const ShortCase& c : cases) {
        ASSERT_TRUE(keyboard->send(c.in));
        // Delta 0 and not pending: the test never advances the fixture's clock between messages.
        // Dropped cases add nothing here, so one that reached the list would shift the comparison.
        if (c.className != nullptr) expected.push_back({c.className, c.bytes, 0, false});
    }
    settle(expected.size());
    EXPECT_EQ(viewOf(*io), expected);
}

TEST_F(MidiInCallbackTest, TheFilterDropsChannelPressureAndPitchBend) {
    ASSERT_EQ(io->eatChnPres, 1);        // on from construction
    keyboard->send({0xD0, 0x40});        // channel pressure
    keyboard->send({0xE0, 0x00, 0x50});  // pitch bend
    keyboard->send({0xA0, 0x3C, 0x40});  // key pressure is kept
    // One event is expected before the marker. Had either filtered message got through, the size
    // check below would find it.
    settle(1);
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].className, "MevAftTch");
}

TEST_F(MidiInCallbackTest, WithThePitchWheelKeptTheFilterDropsChannelPressureOnly) {
    // Narrows the filter, which is still on from construction, to channel pressure alone.
    io->keepPitchBends = 1;
    keyboard->send({0xD0, 0x40});        // channel pressure: still dropped
    keyboard->send({0xE3, 0x05, 0x50});  // pitch bend: kept
    settle(1);
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].className, "MevPchBend");
    EXPECT_EQ(events[0].bytes, (std::vector<int>{0xE3, 0x05, 0x50}));
}

TEST_F(MidiInCallbackTest, DeltasAreTheTimeSinceThePreviousMessageAndNeverNegative) {
    struct Step {
        uint32_t stamp;
        int32_t delta;
    };
    // The first stamp is 0: the next message still measures from it.
    const Step steps[] = {{0, 0}, {7, 7}, {7, 0}, {30, 23}, {12, 0} /* backwards */, {40, 28}};
    const std::size_t velocityZero = 3;  // its note-off carries the note-on's delta
    CaptureStderr();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // The fourth message turns into a note-off on the way in, and must keep its delta of 23
        // through that change.
        const uint8_t velocity = i == velocityZero ? 0x00 : 0x40;
        ASSERT_TRUE(keyboard->sendAt(steps[i].stamp, {0x90, 0x40, velocity}));
    }
    ASSERT_TRUE(waitForEvents(*io, std::size(steps)));
    // Taken only after all events have arrived, since the callback writes its complaint while it
    // handles them.
    const std::string err = GetCapturedStderr();
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), std::size(steps));
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].delta, steps[i].delta) << i;
    EXPECT_EQ(events[velocityZero].className, "MevNoteOff");
    // One line for the single step backwards; the equal stamps 7 and 7 are no error.
    EXPECT_EQ(err, "ERROR: prevTime 30; thisTime 12.\n");
}

TEST_F(MidiInCallbackTest, ADroppedTimeCodeMessageLeavesItsTimeInTheNextDelta) {
    keyboard->sendAt(10, {0x90, 0x3C, 0x40});
    keyboard->sendAt(20, {0xF1, 0x05});  // quarter frame: dropped
    keyboard->sendAt(25, {0xFE});        // active sensing: dropped
    keyboard->sendAt(35, {0x80, 0x3C, 0x40});
    // No marker is needed, because the last message sent is one that is kept.
    ASSERT_TRUE(waitForEvents(*io, 2));
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].className, "MevNoteOff");
    // Measured from the note-on: 35 - 10. If the dropped messages moved the reference, this would
    // be 35 - 25 = 10.
    EXPECT_EQ(events[1].delta, 25);
}

TEST_F(MidiInCallbackTest, ReopeningEmptiesTheListAndStartsTheNewRunAfresh) {
    keyboard->sendAt(100, {0x90, 0x3C, 0x40});
    keyboard->sendAt(900, {0x80, 0x3C, 0x40});
    // Both events must be in before the reopening, or the empty list below would prove nothing.
    ASSERT_TRUE(waitForEvents(*io, 2));
    // Opens again without closing first; the old run's events must be gone afterwards.
    ASSERT_EQ(io->openInput(keyboardIndex()), 0);
    EXPECT_TRUE(viewOf(*io).empty());
    CaptureStderr();
    keyboard->sendAt(950, {0x90, 0x3E, 0x40});  // above the old run's last stamp
    keyboard->sendAt(960, {0x80, 0x3E, 0x40});
    ASSERT_TRUE(waitForEvents(*io, 2));
    ASSERT_EQ(io->openInput(keyboardIndex()), 0);
    keyboard->sendAt(3, {0x90, 0x3F, 0x40});  // below it
    ASSERT_TRUE(waitForEvents(*io, 1));
    // This is the check that tells a fresh start from a kept reference. Measured from the old 960,
    // the stamp 3 would also give delta 0, but with a line about time running backwards.
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(viewOf(*io)[0].delta, 0);
}

TEST_F(MidiInCallbackTest, SystemExclusiveArrivesAsOneEventAndTheBufferIsQueuedAgain) {
    std::vector<uint8_t> sysex(100, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    clock.advance(5);
    ASSERT_TRUE(keyboard->send(sysex));
    ASSERT_TRUE(keyboard->send({0xF0, 0x7E, 0xF7}));  // only reaches the list if queued again
    ASSERT_TRUE(waitForEvents(*io, 2));
    std::vector<EventView> events = viewOf(*io);
    EXPECT_EQ(events[0].className, "MevSysExcl");
    EXPECT_EQ(events[0].bytes, std::vector<int>(sysex.begin(), sysex.end()));
    // The closing F7 has arrived, so the event is complete.
    EXPECT_FALSE(events[0].pending);
    EXPECT_EQ(events[1].bytes, (std::vector<int>{0xF0, 0x7E, 0xF7}));
}

TEST_F(MidiInCallbackTest, SystemExclusiveLongerThanTheBufferArrivesInPiecesOfAtMostItsSize) {
    // Two full buffers and 10 bytes more, which must give three events.
    std::vector<uint8_t> sysex(2 * MidiIo::kLongBufferSize + 10);
    // Staying below 0x80 makes every inner byte a data byte; a status byte in there could end the
    // message early.
    for (std::size_t i = 0; i < sysex.size(); ++i) sysex[i] = static_cast<uint8_t>(i % 0x80);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    ASSERT_TRUE(keyboard->send(sysex));
    ASSERT_TRUE(waitForEvents(*io, 3));
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), 3u);
    std::vector<int> joined;
    for (const EventView& e : events) joined.insert(joined.end(), e.bytes.begin(), e.bytes.end());
    EXPECT_EQ(events[0].bytes.size(), static_cast<std::size_t>(MidiIo::kLongBufferSize));
    EXPECT_EQ(events[2].bytes.size(), 10u);
    // Put together in list order, the pieces must give the whole message, with no byte lost or
    // repeated at the two seams.
    EXPECT_EQ(joined, std::vector<int>(sysex.begin(), sysex.end()));
}

TEST_F(MidiInCallbackTest, OpeningAndClosingWriteTheirLinesInOrder) {
    ASSERT_EQ(io->closeInput(), 0);
    EXPECT_TRUE(viewOf(*io).empty());  // the buffer handed back empty adds no event
    // The log starts with the lines of the open in SetUp. MIM_OPEN and MIM_CLOSE stand before the
    // results of their calls because the callback runs before those calls return. The reset comes
    // before the unprepare, since it makes the device hand back the buffer that is then released.
    const std::string expected =
        " Msg: MIM_OPEN: 961.\n"
        "midiInOpen() results: 0.\n"
        "midiInPrepareHeader() results: 0.\n"
        "midiInAddBuffer() results: 0.\n"
        "midiInStart() results: 0.\n"
        "midiInStop() results: 0.\n"
        "midiInReset() results: 0.\n"
        "midiInUnprepareHeader() results: 0.\n"
        " Msg: MIM_CLOSE: 962.\n"
        "midiInClose() results: 0.\n";
    EXPECT_EQ(logText(), expected);
    // Closing a closed input returns -1 and must leave the log as it was.
    EXPECT_EQ(io->closeInput(), -1);
    EXPECT_EQ(logText(), expected);  // closed: no device call
}

TEST_F(MidiInCallbackTest, AVanishedKeyboardIsLoggedAndTheInputStillCloses) {
    keyboard->vanish();
    // The device reports its loss in its own time, so the log is polled for up to 10 seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (countOf(logText(), " Msg: MIM_ERROR: 965.\n") == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(countOf(logText(), " Msg: MIM_ERROR: 965.\n"), 1);
    EXPECT_EQ(io->closeInput(), 0);
    EXPECT_EQ(countOf(logText(), "midiInClose() results: 0.\n"), 1);
    EXPECT_EQ(io->inputOpen, 0);
    CaptureStderr();
    // The failed open is reported in the log alone, and standard error stays empty.
    EXPECT_EQ(io->openInput(keyboardIndex()), 2);  // gone from the list
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(countOf(logText(), "Error 2 from midiInOpen().\n"), 1);
}

TEST_F(MidiInCallbackTest, AnEventWantingMoreThanThePackedBytesIsAppendedWithWhatItGot) {
    io->closeInput();  // the callback alone, called as the device would
    CaptureStderr();
    // Code 963 brings a short message packed low byte first, so 0x030201F0 is F0 01 02 03; 40 is
    // the time stamp. F0 starts a system exclusive event that would take bytes until an F7, but
    // the packed value has only these four.
    midiInCallback(nullptr, 963, reinterpret_cast<uintptr_t>(io.get()), 0x030201F0, 40);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: mbp guy is hungry, but we're out of bytes to feed him...\n");
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].className, "MevSysExcl");
    EXPECT_EQ(events[0].bytes, (std::vector<int>{0xF0, 0x01, 0x02, 0x03}));
    // The event counts as finished although no F7 came, so it is not left waiting for more bytes.
    EXPECT_FALSE(events[0].pending);
}

TEST_F(MidiInCallbackTest, RealTimeBytesAmongTheDataBytesNeverLeaveAPendingEvent) {
    io->closeInput();  // the callback alone, called as the device would
    struct Case {
        uint32_t packed;
        std::vector<EventView> events;
    };
    // Read low byte first, the first value is 90 F8 40 3C. The clock byte is an event by itself
    // and enters the list at once, while the note-on completes only with 40 and 3C and so comes
    // second. The second value is 90 3C F8 00, whose velocity 0 turns the note into 80 3C 40.
    const Case cases[] = {
        {0x3C40F890,  // a clock byte inside a note-on
         {{"MevRTClock", {0xF8}, 0, false}, {"MevNoteOn", {0x90, 0x40, 0x3C}, 0, false}}},
        {0x00F83C90,  // ... inside a velocity-0 note-on
         {{"MevRTClock", {0xF8}, 0, false}, {"MevNoteOff", {0x80, 0x3C, 0x40}, 0, false}}},
        {0xF8F8F890,  // a note-on left with its status byte alone is dropped; the clocks stay
         {{"MevRTClock", {0xF8}, 0, false}, {"MevRTClock", {0xF8}, 0, false}, {"MevRTClock", {0xF8}, 0, false}}},
    };
    for (const Case& c : cases) {
        // Each case is compared with the whole list, so the events of the one before have to go
        // first.
        io->withInputList([](MevAnch& list) { list.clear(); });
        CaptureStderr();
        // The same stamp in every call keeps all deltas at 0, as the expected events have them.
        midiInCallback(nullptr, 963, reinterpret_cast<uintptr_t>(io.get()), c.packed, 40);
        // Ends the capture; what was written is not compared in this test.
        GetCapturedStderr();
        EXPECT_EQ(viewOf(*io), c.events) << std::hex << c.packed;
    }
}

TEST_F(MidiInCallbackTest, ALongMessageNeverReadsPastItsBuffer) {
    io->closeInput();
    char bytes[4] = {static_cast<char>(0xF0), 0x01, 0x02, static_cast<char>(0xF7)};
    midisys::MidiHeader header;
    header.data = bytes;
    header.bufferLength = 4;
    // The length used must be the smaller of the two, 4 and not 1000, since the array behind data
    // ends after 4 bytes.
    header.bytesRecorded = 1000;  // more than the buffer holds
    // For a long message, code 964, the first parameter is the address of the header instead of
    // packed bytes.
    midiInCallback(nullptr, 964, reinterpret_cast<uintptr_t>(io.get()), reinterpret_cast<uintptr_t>(&header), 0);
    std::vector<EventView> events = viewOf(*io);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, (std::vector<int>{0xF0, 0x01, 0x02, 0xF7}));
}

TEST_F(MidiInCallbackTest, UnknownMessageCodesGoToStandardError) {
    struct Case {
        uint32_t msg;
        const char* err;
        const char* log;
    };
    // Each code writes to exactly one place: the known ones 965, 966 and 972 to the log, the
    // others to standard error.
    const Case cases[] = {
        {967, "Unrecognized uMsg: 967.\n", ""},  // an output code
        {970, "Unrecognized uMsg: 970.\n", ""},   {965, "", " Msg: MIM_ERROR: 965.\n"},
        {966, "", " Msg: MIM_LONGERROR: 966.\n"}, {972, "", " Msg: MIM_MOREDATA: 972.\n"},
    };
    for (const Case& c : cases) {
        // The log already holds the lines of the open in SetUp, so only what the call adds is
        // compared.
        const std::size_t logBefore = logText().size();
        CaptureStderr();
        midiInCallback(nullptr, c.msg, reinterpret_cast<uintptr_t>(io.get()), 0, 0);
        EXPECT_EQ(GetCapturedStderr(), c.err) << c.msg;
        EXPECT_EQ(logText().substr(logBefore), c.log) << c.msg;
    }
}

}  // namespace
}  // namespace tembrix
