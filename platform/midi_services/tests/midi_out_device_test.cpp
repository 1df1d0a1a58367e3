/*
 * Sends short and long messages through an output device and looks at both ends: the VirtualOutput
 * keeps the bytes that arrived, and the CallbackRecorder keeps what the program was told. Short
 * messages are checked right after the call, while the done report of a long one comes later on
 * the device's thread and has to be waited for. The last test covers the mapper, which a backend
 * can claim.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi_services/backend.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/tests/callback_recorder.h"
#include "platform/midi_services/virtual_devices.h"

namespace tembrix::midisys {
namespace {

using Bytes = std::vector<uint8_t>;

// An open virtual output device and a header that points at a complete system exclusive message.
// The header is left unprepared, so a test that sends it has to prepare it first.
class MidiOutDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = addVirtualOutput(std::string("test out ") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        int index = findOutputDevice(device->name());
        ASSERT_GE(index, 0);
        ASSERT_EQ(outOpen(&handle, index, &CallbackRecorder::callback, recorder.instance()), kOk);
        // The header points into the vector's own storage, so sysex must not be resized or
        // replaced while a test uses the header.
        header.data = reinterpret_cast<char*>(sysex.data());
        header.bufferLength = static_cast<uint32_t>(sysex.size());
    }
    void TearDown() override {
        // Null when the test has closed the device itself.
        if (handle != nullptr) {
            EXPECT_EQ(outClose(handle), kOk);
        }
    }

    CallbackRecorder recorder;
    std::shared_ptr<VirtualOutput> device;
    OutHandle handle = nullptr;
    Bytes sysex = {0xF0, 0x43, 0x12, 0x00, 0x01, 0xF7};
    MidiHeader header;
};

TEST_F(MidiOutDeviceTest, AShortMessageSendsAsManyBytesAsItsStatusImplies) {
    struct Case {
        uint32_t packed;
        Bytes sent;
    };
    const Case cases[] = {
        {0x00403C90, {0x90, 0x3C, 0x40}},  // note-on
        {0x7F7F05C3, {0xC3, 0x05}},        // program change: the high bytes are not sent
        {0x000010D1, {0xD1, 0x10}},        // channel pressure
        {0x002000E0, {0xE0, 0x00, 0x20}},  // pitch bend
        {0x7F7F7FF8, {0xF8}},              // timing clock alone: the high bytes are not sent
        {0x00000AF3, {0xF3, 0x0A}},        // song select
    };
    for (const Case& c : cases) ASSERT_EQ(outShortMsg(handle, c.packed), kOk);
    std::vector<Bytes> expected;
    for (const Case& c : cases) expected.push_back(c.sent);
    // No wait is needed: the bytes of a short message have reached the device when outShortMsg
    // returns.
    EXPECT_EQ(device->received(), expected);
}

TEST_F(MidiOutDeviceTest, AShortMessageWithoutAStatusByteIsRefused) {
    EXPECT_EQ(outShortMsg(handle, 0x403C), kInvalidParam);  // data byte first
    EXPECT_EQ(outShortMsg(handle, 0xF0), kInvalidParam);    // system exclusive is a long message
    // A refused message must not reach the device even in part.
    EXPECT_EQ(device->receivedCount(), 0u);
}

TEST_F(MidiOutDeviceTest, ALongMessageIsReportedDoneOnceOnTheDeviceThread) {
    // The refused send must leave no trace: the checks below expect exactly one done report and
    // one message received.
    EXPECT_EQ(outLongMsg(handle, &header, kHeaderSize), kUnprepared);
    ASSERT_EQ(outPrepareHeader(handle, &header, kHeaderSize), kOk);
    ASSERT_EQ(outLongMsg(handle, &header, kHeaderSize), kOk);
    ASSERT_TRUE(recorder.waitFor(kMomDone, 1));
    // By the time of the done report the device has let go of the header, so it can be unprepared
    // at once.
    EXPECT_EQ(outUnprepareHeader(handle, &header, kHeaderSize), kOk);
    auto done = recorder.callsOf(kMomDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].param1, reinterpret_cast<uintptr_t>(&header));
    EXPECT_NE(done[0].thread, std::this_thread::get_id());
    EXPECT_EQ(device->received(), std::vector<Bytes>{sysex});
}

TEST_F(MidiOutDeviceTest, AHeldLongMessageStaysWithTheDeviceUntilReset) {
    device->holdLongMessages(true);
    ASSERT_EQ(outPrepareHeader(handle, &header, kHeaderSize), kOk);
    ASSERT_EQ(outLongMsg(handle, &header, kHeaderSize), kOk);
    // Holding does not stop the bytes from arriving; it only keeps back the done report, so the
    // header still belongs to the device.
    ASSERT_TRUE(device->waitForCount(1, std::chrono::seconds(10)));
    EXPECT_EQ(outUnprepareHeader(handle, &header, kHeaderSize), kStillPlaying);
    EXPECT_EQ(outLongMsg(handle, &header, kHeaderSize), kStillPlaying);
    ASSERT_EQ(outReset(handle), kOk);
    // There is no wait here: the reset must have delivered the report before it returned.
    EXPECT_EQ(recorder.callsOf(kMomDone).size(), 1u);
    EXPECT_EQ(outUnprepareHeader(handle, &header, kHeaderSize), kOk);
}

TEST_F(MidiOutDeviceTest, OpenAndCloseAreReportedBeforeTheCallsReturn) {
    EXPECT_EQ(recorder.calls().front().msg, kMomOpen);
    ASSERT_EQ(outClose(handle), kOk);
    // Keeps TearDown from closing the handle again.
    handle = nullptr;
    EXPECT_EQ(recorder.calls().back().msg, kMomClose);
}

TEST_F(MidiOutDeviceTest, AVanishedDeviceFailsSendsAndStillCloses) {
    device->vanish();
    EXPECT_EQ(outShortMsg(handle, 0x403C90), kNoDevice);
    // The second send shows that the failure lasts and is not reported just once.
    EXPECT_EQ(outShortMsg(handle, 0x403C90), kNoDevice);
    ASSERT_EQ(outPrepareHeader(handle, &header, kHeaderSize), kOk);
    EXPECT_EQ(outLongMsg(handle, &header, kHeaderSize), kNoDevice);
    // The failed send did not queue the header, so it can be unprepared without a reset.
    EXPECT_EQ(outUnprepareHeader(handle, &header, kHeaderSize), kOk);
    EXPECT_EQ(findOutputDevice(device->name()), -1);
}

// A backend offering one output that claims the MIDI mapper, as a software synth does.
class SynthBackend : public MidiBackend {
public:
    void listInputs(std::vector<std::string>&) override {}
    void listOutputs(std::vector<std::string>& names) override { names.push_back("Test GM Synth"); }
    std::unique_ptr<InputPort> openInput(int, const std::string&, InputSink&, Result& error) override {
        error = kBadDeviceId;
        return nullptr;
    }
    std::unique_ptr<OutputPort> openOutput(int, const std::string&, Result&) override {
        struct Port : OutputPort {
            // Claims success and drops the bytes, which is enough for a test that looks only at
            // result codes.
            bool send(const uint8_t*, std::size_t) override { return true; }
        };
        return std::make_unique<Port>();
    }
    // The 0 counts within this backend's own listing: the test below finds the port last in the
    // whole list, yet the mapper opens it.
    int mapperOutput(const std::vector<std::string>&) override { return 0; }
};

TEST(MidiMapper, OpensTheFirstOutputUntilABackendClaimsIt) {
    std::string mapper;
    // When the test is repeated in one process, the mapper is already claimed, so the unclaimed
    // case can be checked only the first time.
    static bool registered = false;  // backends stay registered for the whole process
    if (!registered) {
        std::string name;
        ASSERT_EQ(outDeviceName(0, name), kOk);
        ASSERT_EQ(outDeviceName(kMapper, mapper), kOk);
        EXPECT_EQ(mapper, name);
        registerBackend(std::make_unique<SynthBackend>());
        registered = true;
    }
    ASSERT_EQ(outDeviceName(kMapper, mapper), kOk);
    EXPECT_EQ(mapper, "Test GM Synth");
    // A backend registered later lists its devices after those of the earlier ones.
    EXPECT_EQ(findOutputDevice("Test GM Synth"), static_cast<int>(outDeviceCount()) - 1);
    CallbackRecorder recorder;
    OutHandle handle = nullptr;
    ASSERT_EQ(outOpen(&handle, kMapper, &CallbackRecorder::callback, recorder.instance()), kOk);
    EXPECT_EQ(outShortMsg(handle, 0x403C90), kOk);
    EXPECT_EQ(outClose(handle), kOk);
    // Neither the mapper's number nor an index of the list.
    EXPECT_EQ(outOpen(&handle, -2, &CallbackRecorder::callback, 0), kBadDeviceId);
}

}  // namespace
}  // namespace tembrix::midisys
