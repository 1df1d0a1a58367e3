/*
 * Checks the order and contents of the device list that programs index into. Devices added in
 * process are found by name, and their indexes are compared with the number of ports the system
 * backend lists on its own. The last test depends on the machine and skips itself where a real
 * MIDI system could answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi_services/builtin_backends.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/tests/callback_recorder.h"
#include "platform/midi_services/virtual_devices.h"

namespace tembrix::midisys {
namespace {

// So that with no other input, "Tembrix In" is input 0, the device a new user gets.
TEST(DeviceList, TembrixPortsComeRightAfterTheSystemPortsAndBeforeInProcessDevices) {
    auto in = addVirtualInput("listed in");
    auto out = addVirtualOutput("listed out");
    std::vector<std::string> systemIns, systemOuts;
    // The backend made here lists the system's ports alone, so their count is the index expected
    // for the Tembrix port after them.
    makeSystemPortsBackend()->listInputs(systemIns);
    makeSystemPortsBackend()->listOutputs(systemOuts);
    int tembrixIn = findInputDevice("Tembrix In");
    int tembrixOut = findOutputDevice("Tembrix Out");
    EXPECT_EQ(tembrixIn, static_cast<int>(systemIns.size()));
    EXPECT_EQ(tembrixOut, static_cast<int>(systemOuts.size()));
    EXPECT_GT(findInputDevice("listed in"), tembrixIn);
    EXPECT_GT(findOutputDevice("listed out"), tembrixOut);
    std::string name;
    ASSERT_EQ(inDeviceName(tembrixIn, name), kOk);
    EXPECT_EQ(name, "Tembrix In");
    // Indexes run from 0 to count - 1, so the count itself is the first one refused.
    EXPECT_EQ(inDeviceName(static_cast<int>(inDeviceCount()), name), kBadDeviceId);
}

TEST(DeviceList, ADeviceLeavesTheListWhenItIsDropped) {
    auto in = addVirtualInput("short-lived in");
    ASSERT_GE(findInputDevice("short-lived in"), 0);
    // The registry holds virtual devices weakly, so dropping this reference is enough.
    in.reset();
    EXPECT_EQ(findInputDevice("short-lived in"), -1);
}

TEST(DeviceList, TembrixInWithoutAnyMidiSystemFailsToOpenCleanly) {
    std::string first;
    ASSERT_EQ(inDeviceName(0, first), kOk);
    if (first != "Tembrix In") GTEST_SKIP() << "this machine has a MIDI system with ports";
    if (getenv("JACK_DEFAULT_SERVER") != nullptr) GTEST_SKIP() << "a JACK server may be running";
    CallbackRecorder recorder;
    InHandle handle = nullptr;
    EXPECT_EQ(inOpen(&handle, 0, &CallbackRecorder::callback, recorder.instance()), kNotReady);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace tembrix::midisys
