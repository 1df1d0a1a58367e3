// The relay's process path, as the JACK process thread runs it, with every heap call, mutex lock
// and write of that thread counted: a performance played through it (chords, runs, glides,
// controllers, a program change, an unpaired note-off, system exclusive, the dialog changing
// settings meanwhile) and the built-in synth rendering cycles make none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "platform/synth/gm_synth.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/headless_host.h"
#include "relay/core/loop_relay.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/tests/rt/call_hooks.h"
#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using hooks::Call;

constexpr uint32_t kFrames = 64;
constexpr uint32_t kRate = 48000;

// Messages of the cycles, in preallocated storage the process thread only reads.
struct Performance {
    struct Message {
        uint32_t cycle, offset;
        std::vector<uint8_t> bytes;
    };
    std::vector<Message> messages;  // by cycle, then offset
    void add(uint32_t cycle, uint32_t offset, std::vector<uint8_t> bytes) {
        messages.push_back({cycle, offset, std::move(bytes)});
    }
};

// Chords and runs with glides between, as a player would, and the rest of what a keyboard sends.
Performance aPerformance() {
    Performance p;
    uint32_t cycle = 10;
    const int chords[][3] = {{60, 64, 67}, {62, 65, 69}, {59, 62, 67}, {60, 64, 67}, {57, 60, 64}, {65, 69, 72}};
    for (int round = 0; round < 4; ++round) {
        for (const auto& chord : chords) {
            for (int i = 0; i < 3; ++i)
                p.add(cycle, static_cast<uint32_t>(7 + 11 * i), {0x90, static_cast<uint8_t>(chord[i]), 90});
            p.add(cycle + 3, 20, {0xB0, 7, static_cast<uint8_t>(70 + round)});  // volume
            p.add(cycle + 5, 2, {0xFE});                                        // active sensing
            p.add(cycle + 8, 33, {0xE0, 0, 0x50});                              // pitch bend (filtered out)
            for (int i = 0; i < 3; ++i)
                p.add(cycle + 150, static_cast<uint32_t>(3 * i), {0x80, static_cast<uint8_t>(chord[i]), 64});
            cycle += 160;  // about 0.2 s a chord: the glides of 256 ms overlap the next chord
        }
        p.add(cycle, 0, {0xB0, 64, 127});      // sustain pedal
        for (int key = 48; key < 72; ++key) {  // a run, a note every cycle
            p.add(cycle, 30, {0x90, static_cast<uint8_t>(key), 70});
            p.add(cycle + 2, 50, {0x80, static_cast<uint8_t>(key), 64});
            ++cycle;
        }
        p.add(cycle + 4, 1, {0xB0, 64, 0});
        cycle += 20;
    }
    p.add(cycle, 10, {0xC0, 5});                                // program change: copied, bends centred
    p.add(cycle + 1, 0, {0x80, 99, 64});                        // a key released that never was struck
    p.add(cycle + 2, 5, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM System On
    p.add(cycle + 3, 0, {0xF8});                                // MIDI clock
    p.messages.push_back({cycle + 400, 0, {}});                 // the run goes on 400 cycles more
    std::stable_sort(p.messages.begin(), p.messages.end(), [](const auto& a, const auto& b) {
        return a.cycle != b.cycle ? a.cycle < b.cycle : a.offset < b.offset;
    });
    return p;
}

// Where the relay's sends go: a fixed buffer.
class CountingOutput final : public midisys::CycleOutput {
public:
    bool write(uint32_t, const uint8_t* bytes, std::size_t n) override {
        ++written;
        if (n == 2 && (bytes[0] & 0xF0) == 0xC0 && bytes[1] == 3) ++patch3;
        return true;
    }
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> patch3{0};  // program changes to patch 3
};

class FakeHost final : public midisys::CycleHost {
public:
    explicit FakeHost(midisys::CycleOutput& out) : out_(out) {}
    void attachProcessor(midisys::CycleProcessor& processor) override { processor_ = &processor; }
    bool waitTakenOver(std::chrono::milliseconds) override { return true; }
    void detachProcessor() override { processor_ = nullptr; }
    midisys::CycleOutput& midiOutput() override { return out_; }

private:
    midisys::CycleOutput& out_;
    midisys::CycleProcessor* processor_ = nullptr;
};

class ProcessPathTest : public test::InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        if (!hooks::active()) GTEST_SKIP() << "SKIPPED in a sanitizer build: the call hooks would hide its allocator";
        for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
            if (entry.path().extension() == ".tux") fs::copy_file(entry.path(), entry.path().filename());
        openLog(0);
        rt::startService();
    }
    void TearDown() override {
        closeLog();
        InTempFolder::TearDown();
    }
    static std::string countsText(const uint64_t* before) {
        std::string text;
        for (int c = 0; c < hooks::kCalls; ++c) {
            const uint64_t n = hooks::calls(static_cast<Call>(c)) - before[c];
            if (n != 0) text += std::to_string(n) + " " + hooks::callName(static_cast<Call>(c)) + "; ";
        }
        return text;
    }
    static void countsNow(uint64_t* counts) {
        for (int c = 0; c < hooks::kCalls; ++c) counts[c] = hooks::calls(static_cast<Call>(c));
    }
};

TEST_F(ProcessPathTest, APerformanceThroughTheRelaysCyclesNeitherAllocatesNorLocksNorWrites) {
    auto keyboard = midisys::addVirtualInput("process path keyboard");
    auto synth = midisys::addVirtualOutput("process path synth");
    HeadlessHost host;
    TembrixDlgCore core(host);
    host.attach(&core);
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() == ".tux") host.addTuningFile(entry.path().filename().string());
    for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, true);
    core.settings().inPort = midisys::findInputDevice(keyboard->name());
    core.settings().outPort = midisys::findOutputDevice(synth->name());
    ASSERT_TRUE(core.beginRelay());

    CountingOutput out;
    FakeHost cycleHost(out);
    LoopRelay loop(core.relay(), core.midiIo());
    loop.begin();
    CycleRelay relay(core.relay(), core.midiIo(), out, {});
    ASSERT_TRUE(relay.start(cycleHost, core.midiIo().inHandle, loop, core.settings()));

    const Performance performance = aPerformance();
    const uint32_t lastCycle = performance.messages.back().cycle;
    std::vector<midisys::CycleEvent> events(64);
    std::atomic<uint32_t> cyclesDone{0};
    const uint64_t dryBefore = rt::overloadCount(rt::Overload::kPoolDry);
    uint64_t before[hooks::kCalls];
    countsNow(before);
    std::thread processThread([&] {
        rt::ProcessThreadScope mark;
        std::size_t next = 0;
        for (uint32_t c = 0; c <= lastCycle; ++c) {
            std::size_t n = 0;
            for (; next < performance.messages.size() && performance.messages[next].cycle == c; ++next) {
                const Performance::Message& m = performance.messages[next];
                if (!m.bytes.empty()) events[n++] = {m.offset, m.bytes.data(), m.bytes.size()};
            }
            midisys::Cycle cycle;
            cycle.firstFrame = 1000000 + uint64_t{c} * kFrames;
            cycle.frames = kFrames;
            cycle.sampleRate = kRate;
            cycle.inputs = events.data();
            cycle.inputCount = n;
            hooks::countOnThisThread(true);
            relay.process(cycle);
            hooks::countOnThisThread(false);
            cyclesDone.store(c + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // the service refills meanwhile
        }
    });
    // The dialog changes settings while the cycles run; they reach the passes through the queue.
    for (int turn = 0; cyclesDone.load() <= lastCycle; ++turn) {
        if (turn == 200) core.setMsecSlice(32);
        if (turn == 400) core.setMsecRetune(512);
        if (turn == 600) {
            core.settings().centerTuning = 1;
            core.settings().gmPatch = 3;  // broadcast in the next cycle
        }
        while (const std::optional<int32_t> patch = relay.takePatch()) core.takePatchFromInput(*patch);
        relay.updateSettings(core.settings());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    processThread.join();
    const std::string calls = countsText(before);
    relay.stop();
    while (const std::optional<int32_t> patch = relay.takePatch()) core.takePatchFromInput(*patch);
    relay.catchUp(loop);
    core.OnStopRelay();

    EXPECT_EQ(calls, "") << "the process thread made calls it must not make";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolDry), dryBefore) << "a pool ran dry";
    EXPECT_GT(out.written.load(), 1000u) << "the relay sent too little to have relayed the performance";
    EXPECT_EQ(out.patch3.load(), 12u) << "the patch the dialog chose was not broadcast on the 12 channels";
    EXPECT_EQ(core.settings().gmPatch, 5) << "the input's program change did not reach the dialog's settings";
    const std::string recording = test::readFile("blahq.hp");
    EXPECT_NE(recording.find("94 5:4 5A"), std::string::npos) << "the journal did not keep the performance:\n"
                                                              << recording.substr(0, 2000);
    EXPECT_TRUE(fs::exists("takes") && !fs::is_empty("takes")) << "no take was kept";
    const std::string log = test::readFile("blah.dbg");
    EXPECT_NE(log.find("FAILED to find note-on for note-off:"), std::string::npos)
        << "the unpaired note-off was not logged";
}

TEST_F(ProcessPathTest, TheSynthRendersItsCyclesWithoutHeapLocksOrWrites) {
    synth::GmSynth gm;
    synth::SynthOptions options;
    options.sampleRate = kRate;
    options.oneThread = true;
    std::string why;
    ASSERT_EQ(gm.open(options, why), midisys::kOk) << why;
    std::vector<float> left(kFrames), right(kFrames);
    const uint8_t messages[][3] = {{0xC0, 80, 0},      {0x90, 60, 100}, {0xE0, 0x10, 0x3F}, {0x94, 64, 100},
                                   {0xB0, 7, 90},      {0x80, 60, 64},  {0x84, 64, 64},     {0x97, 67, 110},
                                   {0xE7, 0x70, 0x40}, {0x87, 67, 64}};
    uint64_t before[hooks::kCalls];
    countsNow(before);
    float peak = 0;
    std::thread([&] {
        rt::ProcessThreadScope mark;
        for (int c = 0; c < 2000; ++c) {
            synth::CycleMessage cycleMessages[2];
            std::size_t n = 0;
            if (c % 50 == 0) {
                const uint8_t* m = messages[(c / 50) % 10];
                const std::size_t size = (m[0] & 0xF0) == 0xC0 ? 2 : 3;
                cycleMessages[n++] = {static_cast<uint32_t>(c % 64), m, size};
            }
            hooks::countOnThisThread(true);
            gm.renderCycle(static_cast<int>(kFrames), left.data(), right.data(), cycleMessages, n);
            hooks::countOnThisThread(false);
            for (float s : left) peak = std::max(peak, std::fabs(s));
        }
    }).join();
    EXPECT_EQ(countsText(before), "") << "the synth's render made calls it must not make";
    EXPECT_GT(peak, 0.01f) << "the synth played nothing";
}

}  // namespace
}  // namespace tembrix
