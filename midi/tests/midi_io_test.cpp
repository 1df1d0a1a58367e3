/*
 * Drives MidiIo against in-process virtual devices and checks its result codes, the bytes the
 * synth received, the input list and the debug log. Sent data ends at the virtual synth; received
 * data lands in the input list, which tests read through viewOf or the reader's calls. Waits are
 * measured on a manual clock, but a long message that is to finish needs the real one, because
 * another thread reports it done. Many checks compare exact log text, so rewording a log line
 * breaks them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "events/event_from_byte.h"
#include "events/meta_event.h"
#include "events/mev_dt.h"
#include "midi/midi_errors.h"
#include "midi/midi_waits.h"
#include "midi/tests/midi_test_support.h"
#include "platform/midi_services/backend.h"

namespace tembrix {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Bytes = std::vector<uint8_t>;

using MidiIoOutputTest = MidiIoTest;

// Long messages are reported done on the device's thread: tests that send them and expect them
// done in time wait on the real clock.
class MidiIoRealClockTest : public MidiIoTest {
    // SetUp asks this before it installs the manual clock, so these tests run on real time from
    // the start.
    bool useManualClock() const override { return false; }
};

// With -2 for both devices, the constructor opens neither. Sends and closes then answer -1, and a
// second close changes nothing.
TEST_F(MidiIoOutputTest, ConstructedWithMinusTwoItOpensNothingAndRefusesEverything) {
    MidiIo io(-2, -2);
    EXPECT_EQ(io.inputOpen, 0);
    EXPECT_EQ(io.outputOpen, 0);
    const unsigned char note[] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(io.sendShort(0x403C90), -1);
    EXPECT_EQ(io.sendBytes(note, 3), -1);
    EXPECT_EQ(io.sendLong(note, 3), -1);
    EXPECT_EQ(io.closeInput(), -1);
    EXPECT_EQ(io.closeOutput(), -1);
    EXPECT_EQ(io.closeOutput(), -1);
    EXPECT_EQ(logText(), "");  // no device call
}

// The bytes 93 3C 40 fit one packed value, 0x403C93; four bytes do not and go out long. The empty
// message answers -1 and is left out of expected, so the comparison also shows that it never
// reached the synth.
TEST_F(MidiIoRealClockTest, BytesGoOutShortUpToThreeAndLongAbove) {
    MidiIo io(-2, synthIndex());
    ASSERT_EQ(io.outputOpen, 1);
    struct Case {
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {{0x93, 0x3C, 0x40}, 0},        // note-on, packed low byte first
        {{0xC1, 0x05}, 0},              // program change
        {{0xF8}, 0},                    // clock
        {{0xF0, 0x43, 0x12, 0xF7}, 0},  // four bytes: a long message
        {{}, -1},                       // nothing
    };
    std::vector<Bytes> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(io.sendBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.result);
        if (c.result == 0) expected.push_back(c.bytes);
    }
    EXPECT_EQ(synth->received(), expected);
    EXPECT_EQ(io.outWaiting, 0);
}

// The status byte 0x95 starts a note-on and the two fed bytes complete it. The synth's single
// entry shows that the refused events put no bytes on the wire either.
TEST_F(MidiIoOutputTest, OnlyMidiEventsWithBytesAreSent) {
    MidiIo io(-2, synthIndex());
    auto noteOn = eventFromByte(0x95);
    noteOn->doFeed(0x40);
    noteOn->doFeed(0x7F);
    MevDT dt(-1, -1);
    dt.delta = 20;
    auto meta = eventFromByte(0xFF);
    EXPECT_EQ(io.sendEvent(*noteOn), 0);
    EXPECT_EQ(io.sendEvent(dt), -1);
    EXPECT_EQ(io.sendEvent(*meta), -1);
    EXPECT_EQ(io.sendEvent(*io.inputAnchor()), -1);  // an anchor
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{{0x95, 0x40, 0x7F}}));
}

// The synth passes what it receives to the keyboard, so each message crosses both the output and
// the input side. Arrival is not tied to the return of the send, hence the wait before the list is
// read.
TEST_F(MidiIoRealClockTest, EventsSentThroughALoopbackPairComeBackAsTheSameEvents) {
    synth->loopTo(keyboard);
    MidiIo io(keyboardIndex(), synthIndex());
    io.eatChnPres = 0;
    const Bytes sent[] = {
        {0x90, 0x3C, 0x40},                    // note-on
        {0xE3, 0x00, 0x50},                    // pitch bend
        {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7},  // system exclusive, sent long
        {0x80, 0x3C, 0x40},                    // note-off
    };
    for (const Bytes& b : sent) ASSERT_EQ(io.sendBytes(b.data(), static_cast<int32_t>(b.size())), 0);
    ASSERT_TRUE(waitForEvents(io, std::size(sent)));
    std::vector<EventView> events = viewOf(io);
    ASSERT_EQ(events.size(), std::size(sent));
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].bytes, std::vector<int>(sent[i].begin(), sent[i].end())) << i;
}

// The inner block matters: the destructor writes the last close line, so it has to run before the
// log is read. Reopening closes the old device first, which gives open, close, open, close.
TEST_F(MidiIoOutputTest, OpeningAndClosingTheOutputWriteTheirLines) {
    {
        MidiIo io(-2, synthIndex());
        EXPECT_EQ(io.openOutput(synthIndex()), 0);  // reopens
    }
    EXPECT_EQ(logText(),
              "midiOutOpen() results: 0.\n"
              "midiOutClose() results: 0.\n"
              "midiOutOpen() results: 0.\n"
              "midiOutClose() results: 0.\n");
}

// Outputs are numbered from 0, so the count itself is the first number without a device.
TEST_F(MidiIoOutputTest, AnOutputThatDoesNotExistIsReportedAndStaysClosed) {
    MidiIo io(-2, -2);
    EXPECT_EQ(io.openOutput(static_cast<int32_t>(midisys::outDeviceCount())), -1);
    EXPECT_EQ(io.outputOpen, 0);
    EXPECT_EQ(logText(), "There is no MIDI device with that number.\r\n");
}

// While completion is held back, sendLong polls for about 1000 ms of manual time, then answers -1
// and lowers outWaiting itself. If the clock read 1000 at the start, it must read 2000 to 2010
// afterwards. The held message still reached the synth, so the final count of received messages is
// 2.
TEST_F(MidiIoOutputTest, ALongMessageNeverReportedDoneCostsOneWaitAndFailsWithoutStallingTheNext) {
    MidiIo io(-2, synthIndex());
    synth->holdLongMessages(true);
    const unsigned char sysex[] = {0xF0, 0x43, 0x12, 0x00, 0xF7};
    const uint32_t start = msClock();
    EXPECT_EQ(io.sendLong(sysex, 5), -1);
    const int32_t waited = msDiff(msClock(), start);
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 1010);
    EXPECT_GE(clock.sleepCalls(), 1000u);  // it slept a millisecond between polls, never spun
    EXPECT_EQ(countOf(logText(), "ERROR: decrementing outWaiting...\n"), 1);
    EXPECT_EQ(io.outWaiting, 0);

    // The next one is done in time (on the real clock: the device's thread reports it), with
    // no second timeout from a count left raised.
    scopedClock.reset();
    synth->holdLongMessages(false);
    EXPECT_EQ(io.sendLong(sysex, 5), 0);
    EXPECT_EQ(countOf(logText(), "ERROR: decrementing outWaiting...\n"), 1);
    EXPECT_EQ(synth->receivedCount(), 2u);
}

// Each of the two sends fails with one log line. sendLong must also take back its own count, or
// the next long message would wait for a completion that never comes.
TEST_F(MidiIoOutputTest, AFailedLongMessageLowersOutWaitingAgain) {
    MidiIo io(-2, synthIndex());
    synth->vanish();
    const unsigned char sysex[] = {0xF0, 0x01, 0x02, 0x03, 0xF7};
    EXPECT_EQ(io.sendShort(0x403C90), -1);
    EXPECT_EQ(io.sendLong(sysex, 5), -1);
    EXPECT_EQ(io.outWaiting, 0);
    EXPECT_EQ(countOf(logText(), "The MIDI device is no longer present.\r\n"), 2);
    EXPECT_EQ(io.closeOutput(), 0);
}

// All 300 bytes must arrive as one message, not in pieces. A result of 0 without an ERROR line
// shows that the completion ended the wait, not the timeout.
TEST_F(MidiIoRealClockTest, ALongMessageReturnsOnceTheDeviceIsDone) {
    MidiIo io(-2, synthIndex());
    std::vector<unsigned char> sysex(300, 0x22);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    EXPECT_EQ(io.sendLong(sysex.data(), static_cast<int32_t>(sysex.size())), 0);
    EXPECT_EQ(io.outWaiting, 0);
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{Bytes(sysex.begin(), sysex.end())}));
    EXPECT_EQ(countOf(logText(), "ERROR"), 0);
}

// An input backend whose device goes away while it is being opened, so that the steps after
// the open fail.
class FailingInputBackend : public midisys::MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { names.push_back("failing keyboard"); }
    void listOutputs(std::vector<std::string>&) override {}
    // Reports the device gone before handing back a valid port. The open itself therefore
    // succeeds, and the step after it, preparing the receive buffer, fails with 68.
    std::unique_ptr<midisys::InputPort> openInput(int, const std::string&, midisys::InputSink& sink,
                                                  midisys::Result&) override {
        // Counts itself in openPorts while it lives, so the test can see whether the port was let
        // go.
        struct Port : midisys::InputPort {
            explicit Port(int& alive) : alive_(alive) { ++alive_; }
            ~Port() override { --alive_; }
            int& alive_;
        };
        sink.onVanished("unplugged while opening");
        return std::make_unique<Port>(openPorts);
    }
    std::unique_ptr<midisys::OutputPort> openOutput(int, const std::string&, midisys::Result& error) override {
        error = midisys::kBadDeviceId;
        return nullptr;
    }
    static inline int openPorts = 0;
};

using MidiIoInputTest = MidiIoTest;

TEST_F(MidiIoInputTest, AnInputWhoseSetUpFailsAfterOpeningIsClosedAgain) {
    // Registration holds for the whole process, so the flag keeps a repeated run from adding a
    // second backend. Later tests see its input listed too, and find their own devices by name.
    static bool registered = false;
    if (!registered) midisys::registerBackend(std::make_unique<FailingInputBackend>());
    registered = true;
    MidiIo io(-2, -2);
    CaptureStderr();
    EXPECT_EQ(io.openInput(midisys::findInputDevice("failing keyboard")), 68);
    EXPECT_EQ(GetCapturedStderr(), "") << "the device's result code is the log's, not the user's";
    EXPECT_EQ(countOf(logText(), "Error 68 from midiInPrepareHeader().\n"), 1);
    EXPECT_EQ(io.inputOpen, 0);
    EXPECT_EQ(FailingInputBackend::openPorts, 0);  // the device was closed
    EXPECT_EQ(countOf(logText(), "midiInClose() results: 0.\n"), 1);
    EXPECT_EQ(io.openInput(keyboardIndex()), 0);  // and the program goes on
}

// The keyboard keeps the buffer, so each try to unprepare it fails with 65 and is followed by a
// reset and a 2 ms pause. The 1001 failures plus one line for the last result make 1002, as do the
// first reset plus one per failure. The pauses add up to at least 2002 ms of manual time. The
// close itself works, so closeInput still answers 0.
TEST_F(MidiIoInputTest, AReceiveBufferNeverHandedBackIsGivenUpAfterThe1001stFailureAndTheInputCloses) {
    MidiIo io(keyboardIndex(), -2);
    ASSERT_EQ(io.inputOpen, 1);
    keyboard->holdBuffers(true);
    const uint32_t start = msClock();
    EXPECT_EQ(io.closeInput(), 0);
    const std::string log = logText();
    EXPECT_EQ(countOf(log, "midiInUnprepareHeader() results: 65.\n"), 1001 + 1);  // and the last result
    EXPECT_EQ(countOf(log, "The MIDI device is still using the buffer.\r\n"), 1001);
    EXPECT_EQ(countOf(log, "midiInReset() results: 0.\n"), 1 + 1001);
    EXPECT_EQ(countOf(log, "I give up!\n"), 1);
    EXPECT_LT(log.find("I give up!\n"), log.find("midiInClose() results: 0.\n"));
    EXPECT_GE(msDiff(msClock(), start), 2 * 1001);  // 2 ms apart
    EXPECT_FALSE(keyboard->isOpen());
}

// Here -1 is tried as a device number, unlike the constructor's -2 for no device. openInput passes
// on the layer's code and logs the failing call before the text for that code.
TEST_F(MidiIoInputTest, AnInputThatDoesNotExistReturnsItsResultCode) {
    MidiIo io(-2, -2);
    CaptureStderr();
    EXPECT_EQ(io.openInput(-1), 2);
    EXPECT_EQ(GetCapturedStderr(), "") << "the device's result code is the log's, not the user's";
    EXPECT_EQ(logText(), "Error 2 from midiInOpen().\nThere is no MIDI device with that number.\r\n");
    EXPECT_EQ(io.inputOpen, 0);
}

TEST_F(MidiIoInputTest, ErrorTextsOfUnknownCodesHaveLinesOfTheirOwn) {
    reportInError(-1);
    reportOutError(-1);
    reportInError(65);
    EXPECT_EQ(logText(),
              "Strange error number returned!\r\n"
              "Strange error number returned!\r\n"
              "The MIDI device is still using the buffer.\r\n");
}

// The reader's steps on a list the test fills as the callback would: two complete events, then
// one the callback is still assembling.
TEST_F(MidiIoInputTest, TheReaderTakesCompleteEventsAfterItsCursorStopsAtAPendingOneAndFreesBehindIt) {
    // No device is open, so no callback touches the list while the test fills it.
    MidiIo io(-2, -2);
    // Raw pointers that serve as cursors below. The list owns the events, so each pointer is good
    // only until freeInputBefore removes its event.
    MevBase* events[3];
    io.withInputList([&events](MevAnch& list) {
        for (int key = 60; key < 63; ++key) {
            auto e = eventFromByte(0x90);
            e->doFeed(key);
            e->doFeed(0x40);
            e->delta = key;
            e->setPending(key == 62);
            events[key - 60] = e.get();
            list.linkAtEnd(std::move(e));
        }
    });
    const MevBase* anchor = io.inputAnchor();

    EXPECT_TRUE(io.inputWaitingAfter(anchor));
    MidiIo::NextInput first = io.cloneNextInput(anchor);
    EXPECT_EQ(first.event, events[0]);
    ASSERT_NE(first.clone, nullptr);
    EXPECT_NE(first.clone.get(), events[0]);  // a copy, free of the list
    EXPECT_EQ(first.clone->byteAt(1), 60);
    EXPECT_EQ(first.clone->delta, 60);
    EXPECT_TRUE(io.inputWaitingAfter(events[0]));
    EXPECT_EQ(io.cloneNextInput(events[0]).clone->byteAt(1), 61);

    EXPECT_FALSE(io.inputWaitingAfter(events[1]));  // pending
    // A reader must tell three results apart: an event with a clone is ready, an event without one
    // is pending, and neither means the end of the list.
    MidiIo::NextInput pending = io.cloneNextInput(events[1]);
    EXPECT_EQ(pending.event, events[2]);
    EXPECT_EQ(pending.clone, nullptr);
    EXPECT_FALSE(io.inputWaitingAfter(events[2]));  // last
    EXPECT_EQ(io.cloneNextInput(events[2]).event, nullptr);

    // Frees key 60 but keeps the cursor, key 61, from which the reader finds what comes next.
    // events[0] dangles from here on and must not be used again.
    io.freeInputBefore(events[1]);
    const std::vector<EventView> left = viewOf(io);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].bytes, (std::vector<int>{0x90, 61, 0x40}));
    EXPECT_TRUE(left[1].pending);
    io.freeInputBefore(events[1]);  // nothing before the cursor any more
    EXPECT_EQ(viewOf(io).size(), 2u);
}

// Waits must end on the exact millisecond even when the 32-bit clock wraps: 0xFFFFFFF8 is 8 below
// the wrap, so 20 ms later the clock reads 12, and 7 more make 19. The expected values are added
// as uint32_t to wrap the same way.
TEST_F(MidiIoInputTest, WaitsEndOnTheWantedMillisecondAcrossTheWrap) {
    struct Case {
        uint32_t start;
        int32_t ms;
    };
    const Case cases[] = {{1000, 0}, {1000, 2}, {1000, 10}, {0xFFFFFFF8u, 20}};
    for (const Case& c : cases) {
        clock.set(c.start);
        EXPECT_EQ(sleepFor(c.ms), 0);
        EXPECT_EQ(msClock(), c.start + static_cast<uint32_t>(c.ms)) << c.start << " + " << c.ms;
        EXPECT_EQ(sleepUntil(msClock() + 7), 0);
        EXPECT_EQ(msClock(), c.start + static_cast<uint32_t>(c.ms) + 7);
    }
    // A target 1 ms back counts as past, although as an unsigned number it could pass for one
    // almost a full turn ahead.
    EXPECT_EQ(sleepUntil(msClock() - 1), -1);
    EXPECT_EQ(sleepFor(-5), -1);
}

}  // namespace
}  // namespace tembrix
