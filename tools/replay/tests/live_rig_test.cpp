#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "events/hex_event_file.h"
#include "platform/midi_services/midi_services.h"
#include "platform/synth/synth_options.h"
#include "tools/replay/performance.h"
#include "tools/replay/performance_generator.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/tests/live_rig.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

struct Message {
    const char* what;
    std::vector<uint8_t> bytes;
};

// The input list's events now; the rig makes no passes here, so nothing is taken from it.
std::vector<std::vector<int>> inputEvents(TembrixDlgCore& core) {
    std::vector<std::vector<int>> events;
    core.midiIo().withInputList([&events](MevAnch& input) {
        for (MevBase* e = input.first(); e != &input; e = e->next) {
            std::vector<int> bytes;
            bytes.reserve(static_cast<std::size_t>(std::max(e->byteCount(), 0)));
            for (int i = 0; i < e->byteCount(); ++i) bytes.push_back(e->byteAt(i));
            events.push_back(bytes);
        }
    });
    return events;
}

// The filter "Filter out ChnPres" on or off, and the pitch wheel kept or not.
class LiveRigDelivery : public InTempFolder, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// The rig waits for as many events as it predicts: a count off by one would let a pass run
// before its messages arrived (or wait for ever). Each message is followed by a marker note,
// and the events between are what the input callback really made of it.
TEST_P(LiveRigDelivery, PredictsHowManyEventsTheInputCallbackMakesOfEachMessage) {
    const auto [eat, wheel] = GetParam();
    std::vector<uint8_t> longSysex(70000, 0x01);
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    const std::vector<Message> messages = {
        {"note-on", {0x90, 0x3C, 0x40}},
        {"velocity 0", {0x91, 0x3C, 0x00}},
        {"active sensing", {0xFE}},
        {"time code", {0xF1, 0x10}},
        {"channel pressure", {0xD0, 0x20}},
        {"pitch bend", {0xE0, 0x00, 0x40}},
        {"clock", {0xF8}},
        {"song position", {0xF2, 0x01, 0x02}},
        {"cut note-on", {0x90, 0x3C}},
        {"sysex", {0xF0, 0x7E, 0x01, 0xF7}},
        {"tune request", {0xF6}},
        {"undefined system common", {0xF4}},
        {"sysex over two buffers", longSysex},
    };
    const std::vector<uint8_t> marker = {0x9F, 0x7F, 0x7F};
    ReplayHost host;
    LiveRig rig(host);
    ReplaySettings settings;
    settings[&RelaySettings::eatChannelPressure] = eat ? 1 : 0;
    settings[&RelaySettings::pitchWheel] = wheel ? 1 : 0;
    rig.configure({}, settings);
    std::string error;
    ASSERT_TRUE(rig.begin(error)) << error;
    for (const Message& m : messages) {
        const std::size_t before = inputEvents(rig.core()).size();
        ASSERT_TRUE(rig.play(m.bytes));
        ASSERT_TRUE(rig.play(marker));
        std::vector<std::vector<int>> events;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            events = inputEvents(rig.core());
            if (events.size() > before && events.back() == std::vector<int>{0x9F, 0x7F, 0x7F}) break;
            ASSERT_LT(std::chrono::steady_clock::now(), end) << m.what;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_EQ(events.size() - before - 1, inputEventsOf(m.bytes, eat, wheel)) << m.what;
        EXPECT_TRUE(rig.awaitDelivery()) << m.what;
    }
    rig.stop();
}

INSTANTIATE_TEST_SUITE_P(EatChnPresAndPitchWheel, LiveRigDelivery,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

class ReplayDevices : public InTempFolder {};

// A replay plays into its own virtual synth and renders offline: the live synth, which would
// open audio, is never registered as a device.
TEST_F(ReplayDevices, RegisterNoLiveSynth) {
    Performance performance;
    performance.messages = {{0, {0x90, 0x3C, 0x40}}};
    performance.endMs = 10;
    ReplayRequest request;
    request.keepSent = true;
    ReplayResult result;
    std::string error;
    ASSERT_EQ(runReplay(performance, request, result, error), 0) << error;
    EXPECT_FALSE(result.sent.empty());
    EXPECT_LT(midisys::findOutputDevice(synth::kSynthDeviceName), 0);
}

}  // namespace
}  // namespace tembrix::testing

namespace tembrix::testing {
namespace {

// tembrix-replay reads its input as it turns it into arrivals; what it gets is what the whole
// event list read first gives.
class PerformanceReading : public InTempFolder {};

TEST_F(PerformanceReading, GivesTheArrivalsOfTheWholeListReadFirst) {
    const Performance generated = generatePianoPerformance({20000, 4, true});
    auto list = listOfPerformance(generated);
    ASSERT_EQ(HexEventFile("long.hp", list.get()).write(nullptr), 0);
    writeFile("comments.hp", "(a comment) C0 05 F1 10 00 {another} 90 3C 40 F1 20 00 80 3C 40 F1 05 00 (trailing)");
    for (const char* file : {"long.hp", "comments.hp"}) {
        SCOPED_TRACE(file);
        MevAnch whole;
        Performance expected, streamed;
        std::string error;
        ASSERT_EQ(readRecording(file, whole, error), 0) << error;
        ASSERT_EQ(performanceOf(whole, expected, error), 0) << error;
        ASSERT_EQ(readPerformance(file, streamed, error), 0) << error;
        EXPECT_EQ(streamed.endMs, expected.endMs);
        ASSERT_EQ(streamed.messages.size(), expected.messages.size());
        for (std::size_t i = 0; i < expected.messages.size(); ++i) {
            EXPECT_EQ(streamed.messages[i].atMs, expected.messages[i].atMs) << i;
            EXPECT_EQ(streamed.messages[i].bytes, expected.messages[i].bytes) << i;
        }
    }
    EXPECT_GT(generated.messages.size(), 1000u);
}

// A streamed input that changes under the replay (cut short here) cannot give what its check
// found: the arrivals it no longer holds come empty, and the stream says why, so that the tool
// writes no output.
TEST_F(PerformanceReading, AFileCutShortWhileItIsStreamedSaysSo) {
    const Performance generated = generatePianoPerformance({20000, 5, true});
    auto list = listOfPerformance(generated);
    ASSERT_EQ(HexEventFile("long.hp", list.get()).write(nullptr), 0);
    Performance streamed;
    std::string error;
    ASSERT_EQ(readPerformance("long.hp", streamed, error), 0) << error;
    ASSERT_TRUE(streamed.messages.streamed());
    ASSERT_EQ(streamed.messages.size(), generated.messages.size());
    EXPECT_EQ(streamed.messages[0].bytes, generated.messages[0].bytes);
    EXPECT_EQ(streamed.messages.streamError(), "");
    ASSERT_EQ(::truncate("long.hp", 1000), 0);
    std::size_t empty = 0;
    for (const Arrival& a : streamed.messages) empty += a.bytes.empty() ? 1u : 0u;
    EXPECT_GT(empty, generated.messages.size() / 2);
    EXPECT_NE(streamed.messages.streamError().find("long.hp: the file "), std::string::npos)
        << streamed.messages.streamError();
}

}  // namespace
}  // namespace tembrix::testing
