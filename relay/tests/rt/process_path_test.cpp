// The relay's process path, as the JACK process thread runs it, with every heap call, mutex lock
// and write of that thread counted: a performance played through it (chords, runs, glides,
// controllers, a program change, an unpaired note-off, system exclusive, the dialog changing
// settings meanwhile), a keyboard's panic (a note-off for every channel and key in one cycle)
// and the built-in synth rendering cycles make none. In the RealtimeSanitizer build (the rtsan
// preset) the sanitizer takes the counting hooks' place: the cycles run through functions
// marked nonblocking, as our JACK client's callback is, and the first such call stops the test
// with its stack.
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
#include "relay/core/tembrix_dlg_core.h"
#include "relay/tests/rt/call_hooks.h"
#include "rt/nonblocking.h"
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

// A keyboard's "all notes off" panic: a chord sounding, then in one cycle a note-off for every
// key of every channel, 2048 in all.
Performance aPanic() {
    Performance p;
    const uint8_t chord[] = {48, 55, 60, 64, 67, 72};
    for (std::size_t i = 0; i < sizeof chord; ++i) p.add(10, static_cast<uint32_t>(5 * i), {0x90, chord[i], 100});
    constexpr uint32_t kPanicCycle = 200;
    for (uint8_t channel0to15 = 0; channel0to15 < 16; ++channel0to15)
        for (uint8_t key = 0; key < 128; ++key)
            p.add(kPanicCycle, 8 + channel0to15, {static_cast<uint8_t>(0x80 | channel0to15), key, 64});
    p.messages.push_back({kPanicCycle + 200, 0, {}});  // and 200 cycles more
    return p;
}

// Where the relay's sends go: a fixed buffer.
class CountingOutput final : public midisys::CycleOutput {
public:
    bool write(uint32_t, const uint8_t* bytes, std::size_t n) override {
        ++written;
        if (n == 2 && (bytes[0] & 0xF0) == 0xC0 && bytes[1] == 3) ++patch3;
        if (n == 3 && (bytes[0] & 0xF0) == 0x80) ++noteOffs;
        return true;
    }
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> patch3{0};  // program changes to patch 3
    std::atomic<uint64_t> noteOffs{0};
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

// The process thread's entry into a cycle, as our JACK client's callback is.
void relayCycle(CycleRelay& relay, const midisys::Cycle& cycle) TEMBRIX_NONBLOCKING { relay.process(cycle); }

class ProcessPathTest : public test::InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        if (!hooks::active() && !hooks::sanitizerWatches())
            GTEST_SKIP() << "SKIPPED in a sanitizer build: the call hooks would hide its allocator";
        for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
            if (entry.path().extension() == ".tux") fs::copy_file(entry.path(), entry.path().filename());
        openLog(0);
        rt::startService();
    }
    void TearDown() override {
        closeLog();
        InTempFolder::TearDown();
    }
};

// The relay core between a virtual keyboard and a virtual synth, every shipped tuning file
// checked, in cycles that the test runs on a thread standing in for the JACK process thread.
struct RelayInCycles {
    RelayInCycles() {
        host.attach(&core);
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().extension() == ".tux") host.addTuningFile(entry.path().filename().string());
        for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, true);
        core.settings().inPort = midisys::findInputDevice(keyboard->name());
        core.settings().outPort = midisys::findOutputDevice(synth->name());
    }
    bool start() { return core.beginRelay() && relay.start(cycleHost, core.midiIo().inHandle); }
    void stop() {
        relay.stop();
        core.OnStopRelay();
    }

    // Runs the performance's cycles on the stand-in process thread, counting its calls, while the
    // dialog's thread calls between(turn) and the relay's service; returns the calls made.
    template <class Between>
    std::string play(const Performance& performance, Between between) {
        const uint32_t lastCycle = performance.messages.back().cycle;
        std::vector<midisys::CycleEvent> events(kMaxCycleInputs);
        std::atomic<uint32_t> cyclesDone{0};
        uint64_t before[hooks::kCalls];
        countsNow(before);
        std::thread processThread([&] {
            rt::ProcessThreadScope mark;
            std::size_t next = 0;
            for (uint32_t c = 0; c <= lastCycle; ++c) {
                std::size_t n = 0;
                for (; next < performance.messages.size() && performance.messages[next].cycle == c; ++next) {
                    const Performance::Message& m = performance.messages[next];
                    if (!m.bytes.empty() && n < events.size()) events[n++] = {m.offset, m.bytes.data(), m.bytes.size()};
                }
                midisys::Cycle cycle;
                cycle.firstFrame = 1000000 + uint64_t{c} * kFrames;
                cycle.frames = kFrames;
                cycle.sampleRate = kRate;
                cycle.inputs = events.data();
                cycle.inputCount = n;
                hooks::countOnThisThread(true);
                relayCycle(relay, cycle);
                hooks::countOnThisThread(false);
                cyclesDone.store(c + 1);
                std::this_thread::sleep_for(std::chrono::microseconds(50));  // the service refills meanwhile
            }
        });
        for (int turn = 0; cyclesDone.load() <= lastCycle; ++turn) {
            between(turn);
            relay.service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        processThread.join();
        return countsText(before);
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

    static constexpr std::size_t kMaxCycleInputs = 4096;  // as our JACK client takes in a cycle

    std::shared_ptr<midisys::VirtualInput> keyboard = midisys::addVirtualInput("process path keyboard");
    std::shared_ptr<midisys::VirtualOutput> synth = midisys::addVirtualOutput("process path synth");
    HeadlessHost host;
    TembrixDlgCore core{host};
    CountingOutput out;
    FakeHost cycleHost{out};
    CycleRelay relay{core, core.midiIo(), out};
};

TEST_F(ProcessPathTest, APerformanceThroughTheRelaysCyclesNeitherAllocatesNorLocksNorWrites) {
    RelayInCycles rig;
    ASSERT_TRUE(rig.start());
    const uint64_t dryBefore = rt::overloadCount(rt::Overload::kPoolDry);
    // The dialog changes settings while the cycles run; they reach the passes through the queue.
    const std::string calls = rig.play(aPerformance(), [&](int turn) {
        if (turn == 200) rig.core.setMsecSlice(32);
        if (turn == 400) rig.core.setMsecRetune(512);
        if (turn == 600) {
            rig.core.settings().centerTuning = 1;
            rig.core.settings().gmPatch = 3;  // broadcast in the next cycle
        }
    });
    rig.stop();

    EXPECT_EQ(calls, "") << "the process thread made calls it must not make";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolDry), dryBefore) << "a pool ran dry";
    EXPECT_GT(rig.out.written.load(), 1000u) << "the relay sent too little to have relayed the performance";
    EXPECT_EQ(rig.out.patch3.load(), 12u) << "the patch the dialog chose was not broadcast on the 12 channels";
    EXPECT_EQ(rig.core.settings().gmPatch, 5) << "the input's program change did not reach the dialog's settings";
    const std::string recording = test::readFile("blahq.hp");
    EXPECT_NE(recording.find("94 5:4 5A"), std::string::npos) << "the journal did not keep the performance:\n"
                                                              << recording.substr(0, 2000);
    EXPECT_TRUE(fs::exists("takes") && !fs::is_empty("takes")) << "no take was kept";
    const std::string log = test::readFile("blah.dbg");
    EXPECT_NE(log.find("FAILED to find note-on for note-off:"), std::string::npos)
        << "the unpaired note-off was not logged";
}

// Every note-off takes a pitch state snapshot, paired or not: a panic takes 2048 in one pass.
TEST_F(ProcessPathTest, APanicOfANoteOffForEveryKeyInOneCycleNeitherAllocatesNorLocksNorWrites) {
    RelayInCycles rig;
    ASSERT_TRUE(rig.start());
    const uint64_t dryBefore = rt::overloadCount(rt::Overload::kPoolDry);
    const std::string calls = rig.play(aPanic(), [](int) {});
    const uint64_t noteOffs = rig.out.noteOffs.load();
    rig.stop();

    EXPECT_EQ(calls, "") << "the process thread made calls it must not make";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolDry), dryBefore) << "a pool ran dry";
    EXPECT_EQ(noteOffs, 16u * 128u) << "the panic's note-offs were not all relayed";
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
    RelayInCycles::countsNow(before);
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
    EXPECT_EQ(RelayInCycles::countsText(before), "") << "the synth's render made calls it must not make";
    EXPECT_GT(peak, 0.01f) << "the synth played nothing";
}

}  // namespace
}  // namespace tembrix
