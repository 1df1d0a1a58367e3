/*
 * Drives the input calls end to end against an in-process virtual device and checks what reaches
 * the client's callback. Each test begins with the device added and open and one 16-byte header
 * prepared but not queued. Bytes sent to the device pass through the open handle and come out as
 * recorded callbacks. These may run on another thread, so a test waits on the recorder before it
 * compares, or leans on a call such as close or reset that reports before it returns. Time moves
 * only when a test advances the manual clock, which makes the stamps exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/tests/callback_recorder.h"
#include "platform/midi_services/virtual_devices.h"

namespace tembrix::midisys {
namespace {

// An open virtual input device with one prepared receive buffer, on a manual clock.
class MidiInDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device =
            addVirtualInput(std::string("test in ") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Looked up by name, as other input devices may be listed ahead of the virtual one.
        index = findInputDevice(device->name());
        ASSERT_GE(index, 0);
        ASSERT_EQ(inOpen(&handle, index, &CallbackRecorder::callback, recorder.instance()), kOk);
        // The buffer has to be set before the header is prepared: without one, preparing gives
        // kInvalidParam. The header is not queued here, so each test decides whether system
        // exclusive finds a buffer waiting.
        header.data = buffer.data();
        header.bufferLength = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(inPrepareHeader(handle, &header, kHeaderSize), kOk);
    }
    // The order counts: a header still queued cannot be unprepared (kStillPlaying), so the reset
    // comes first to hand it back. The first two results go unchecked, as a test may have
    // unprepared the header itself.
    void TearDown() override {
        if (handle != nullptr) {
            inReset(handle);
            inUnprepareHeader(handle, &header, kHeaderSize);
            EXPECT_EQ(inClose(handle), kOk);
        }
    }
    // Clears the handle so that TearDown does not close it a second time. If the close fails, the
    // assertion leaves this helper early and the handle stays set.
    void closeNow() {
        ASSERT_EQ(inClose(handle), kOk);
        handle = nullptr;
    }

    // Starting away from zero tells stamps counted from inStart apart from bare clock readings.
    // Members are destroyed in reverse order, so useClock goes before the clock it was given.
    ManualClock clock{5000};
    ScopedClock useClock{clock};
    CallbackRecorder recorder;
    std::shared_ptr<VirtualInput> device;
    int index = -1;
    InHandle handle = nullptr;
    std::vector<char> buffer = std::vector<char>(16);
    // Queued by address, as the reset test shows by finding it in param1, so it must stay where it
    // is until it has been handed back.
    MidiHeader header;
};

TEST_F(MidiInDeviceTest, OpenAndCloseAreReportedOnTheDeviceThreadBeforeTheCallsReturn) {
    auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].msg, kMimOpen);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    // Has to happen before closeNow, since TearDown does nothing once the handle is null.
    inUnprepareHeader(handle, &header, kHeaderSize);
    closeNow();
    calls = recorder.calls();
    EXPECT_EQ(calls.back().msg, kMimClose);
    EXPECT_NE(calls.back().thread, std::this_thread::get_id());
}

TEST_F(MidiInDeviceTest, WellFormedShortMessagesArrivePackedAndMalformedOnesAreDropped) {
    ASSERT_EQ(inStart(handle), kOk);
    struct Case {
        std::vector<uint8_t> bytes;
        bool delivered;
        uint32_t packed;
    };
    // The packed value holds the status byte lowest: 0x93, 0x3C, 0x40 gives 0x403C93.
    const Case cases[] = {
        {{0x93, 0x3C, 0x40}, true, 0x403C93},  // note-on
        {{0xC2, 0x05}, true, 0x05C2},          // program change
        {{0xF8}, true, 0xF8},                  // timing clock
        {{0xFE}, true, 0xFE},                  // active sensing reaches the program
        {{0x3C, 0x40}, false, 0},              // running status: no status byte
        {{0x90, 0x3C}, false, 0},              // short of a byte
        {{0x90, 0x3C, 0x90}, false, 0},        // status byte as data
        {{0xF7}, false, 0},                    // stray end of exclusive
        {{0xE0, 0x00, 0x40}, true, 0x4000E0},  // pitch bend
    };
    std::vector<uint32_t> expected;
    for (const Case& c : cases) {
        // True for the malformed cases too: send only tells that the device was open and present,
        // and the check of the bytes comes after it.
        ASSERT_TRUE(device->send(c.bytes));
        if (c.delivered) expected.push_back(c.packed);
    }
    // Five of the nine cases are delivered, and the extra note-off makes six. A malformed message
    // let through would stand before 0x3C80 in the list and spoil the comparison.
    ASSERT_TRUE(recorder.waitFor(kMimData, expected.size()));
    device->send({0x80, 0x3C, 0x00});  // a last one, so that nothing else can still be on its way
    ASSERT_TRUE(recorder.waitFor(kMimData, expected.size() + 1));
    expected.push_back(0x3C80);
    std::vector<uint32_t> got;
    for (auto& call : recorder.callsOf(kMimData)) got.push_back(static_cast<uint32_t>(call.param1));
    EXPECT_EQ(got, expected);
}

TEST_F(MidiInDeviceTest, TimeStampsCountFromEachStart) {
    ASSERT_EQ(inStart(handle), kOk);
    clock.advance(250);
    device->send({0x90, 0x3C, 0x40});
    ASSERT_TRUE(recorder.waitFor(kMimData, 1));
    ASSERT_EQ(inStop(handle), kOk);
    device->send({0x90, 0x3D, 0x40});  // stopped: not delivered
    clock.advance(1000);
    ASSERT_EQ(inStart(handle), kOk);
    clock.advance(7);
    device->send({0x90, 0x3E, 0x40});
    ASSERT_TRUE(recorder.waitFor(kMimData, 2));
    auto data = recorder.callsOf(kMimData);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].param2, 250u);
    EXPECT_EQ(data[1].param1, 0x403E90u);
    // Counted from the second inStart, hence 7 and not the 1257 that have passed since the first.
    EXPECT_EQ(data[1].param2, 7u);
}

TEST_F(MidiInDeviceTest, NothingIsDeliveredBeforeStart) {
    // The device takes the message because it is open, but the input has not been started, so the
    // message is dropped and not kept for later.
    ASSERT_TRUE(device->send({0x90, 0x3C, 0x40}));
    ASSERT_EQ(inStart(handle), kOk);
    ASSERT_TRUE(device->send({0x90, 0x3D, 0x40}));
    ASSERT_TRUE(recorder.waitFor(kMimData, 1));
    closeNow();  // everything received has been delivered once close returns
    auto data = recorder.callsOf(kMimData);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].param1, 0x403D90u);
}

TEST_F(MidiInDeviceTest, SystemExclusiveLongerThanTheBufferArrivesInSeveralBuffers) {
    // One header serves all three parts, so it has to be queued again after each.
    recorder.requeue = true;
    ASSERT_EQ(inAddBuffer(handle, &header, kHeaderSize), kOk);
    ASSERT_EQ(inStart(handle), kOk);
    std::vector<uint8_t> sysex = {0xF0};
    // The values 0 to 37 all lie below 0x80, so none of them can be taken for a status byte inside
    // the message.
    for (int i = 0; i < 38; ++i) sysex.push_back(static_cast<uint8_t>(i));
    sysex.push_back(0xF7);  // 40 bytes through a 16-byte buffer: 16 + 16 + 8
    ASSERT_TRUE(device->send(sysex));
    ASSERT_TRUE(recorder.waitFor(kMimLongData, 3));
    std::vector<uint8_t> joined;
    for (auto& call : recorder.callsOf(kMimLongData)) {
        EXPECT_LE(call.bytes.size(), buffer.size());
        joined.insert(joined.end(), call.bytes.begin(), call.bytes.end());
    }
    EXPECT_EQ(joined, sysex);
    EXPECT_EQ(recorder.callsOf(kMimLongData)[2].bytes.size(), 8u);
}

TEST_F(MidiInDeviceTest, SystemExclusiveWithNoBufferQueuedIsReportedAsALongError) {
    // The header is prepared but never added, so the message has no buffer to go into.
    ASSERT_EQ(inStart(handle), kOk);
    ASSERT_TRUE(device->send({0xF0, 0x43, 0x12, 0xF7}));
    ASSERT_TRUE(recorder.waitFor(kMimLongError, 1));
    EXPECT_TRUE(recorder.callsOf(kMimLongData).empty());
}

TEST_F(MidiInDeviceTest, ResetHandsTheQueuedBufferBackEmptyBeforeItReturns) {
    ASSERT_EQ(inAddBuffer(handle, &header, kHeaderSize), kOk);
    ASSERT_EQ(inStart(handle), kOk);
    // While queued, the header can be neither unprepared nor added a second time.
    EXPECT_EQ(inUnprepareHeader(handle, &header, kHeaderSize), kStillPlaying);
    EXPECT_EQ(inAddBuffer(handle, &header, kHeaderSize), kStillPlaying);
    ASSERT_EQ(inReset(handle), kOk);
    // No wait is needed: the callback has already run when inReset returns.
    auto back = recorder.callsOf(kMimLongData);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].param1, reinterpret_cast<uintptr_t>(&header));
    EXPECT_EQ(header.bytesRecorded, 0u);
    EXPECT_EQ(inUnprepareHeader(handle, &header, kHeaderSize), kOk);
    EXPECT_EQ(inAddBuffer(handle, &header, kHeaderSize), kUnprepared);
}

TEST_F(MidiInDeviceTest, ADeviceThatKeepsItsBuffersHandsThemBackOnlyWhenClosed) {
    device->holdBuffers(true);
    ASSERT_EQ(inAddBuffer(handle, &header, kHeaderSize), kOk);
    ASSERT_EQ(inReset(handle), kOk);
    EXPECT_TRUE(recorder.callsOf(kMimLongData).empty());
    EXPECT_EQ(inUnprepareHeader(handle, &header, kHeaderSize), kStillPlaying);
    // Closing overrides the hold: the buffer comes back and its in-queue flag is cleared.
    closeNow();
    EXPECT_EQ(recorder.callsOf(kMimLongData).size(), 1u);
    EXPECT_EQ(header.flags & kHeaderInQueue, 0u);
}

TEST_F(MidiInDeviceTest, AVanishedDeviceReportsAnErrorFailsLaterCallsAndStillCloses) {
    ASSERT_EQ(inAddBuffer(handle, &header, kHeaderSize), kOk);
    ASSERT_EQ(inStart(handle), kOk);
    device->vanish();
    ASSERT_TRUE(recorder.waitFor(kMimError, 1));
    EXPECT_EQ(findInputDevice(device->name()), -1);
    EXPECT_FALSE(device->send({0x90, 0x3C, 0x40}));
    EXPECT_EQ(inStart(handle), kNoDevice);
    // Only starting fails on a vanished device. Reset, unprepare and close still succeed, so a
    // program can get its buffer back and let go of the handle.
    EXPECT_EQ(inReset(handle), kOk);
    EXPECT_EQ(inUnprepareHeader(handle, &header, kHeaderSize), kOk);
    closeNow();
    EXPECT_EQ(recorder.calls().back().msg, kMimClose);
}

TEST_F(MidiInDeviceTest, BadArgumentsGiveTheirResultCodes) {
    MidiHeader other;
    EXPECT_EQ(inPrepareHeader(handle, &header, 32), kInvalidParam);          // wrong header size
    EXPECT_EQ(inPrepareHeader(handle, &other, kHeaderSize), kInvalidParam);  // no buffer
    EXPECT_EQ(inAddBuffer(handle, nullptr, kHeaderSize), kInvalidParam);
    // The address of a live object that was never given out as a handle.
    EXPECT_EQ(inStart(reinterpret_cast<InHandle>(&other)), kInvalidHandle);
    EXPECT_EQ(inClose(nullptr), kInvalidHandle);
    InHandle second = nullptr;
    EXPECT_EQ(inOpen(&second, index, &CallbackRecorder::callback, recorder.instance()), kAllocated);
    // The count is one past the last valid index.
    EXPECT_EQ(inOpen(&second, static_cast<int>(inDeviceCount()), &CallbackRecorder::callback, 0), kBadDeviceId);
    EXPECT_EQ(inOpen(&second, -1, &CallbackRecorder::callback, 0), kBadDeviceId);
    // None of the failed opens wrote to the handle.
    EXPECT_EQ(second, nullptr);
}

}  // namespace
}  // namespace tembrix::midisys
