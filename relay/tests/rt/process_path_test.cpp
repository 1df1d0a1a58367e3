// The relay's process path, as the JACK process thread runs it, with every heap call, mutex lock
// and write of that thread counted: a performance played through it (chords, runs, glides,
// controllers, a program change, an unpaired note-off, system exclusive, the dialog changing
// settings meanwhile), a panic of 2048 note-offs in one cycle, a burst of 100 000 messages in a
// second and the built-in synth rendering cycles make none, and the recording keeps every note.
// In the RealtimeSanitizer build (the rtsan preset) the sanitizer takes the counting hooks'
// place: the cycles run through a function marked nonblocking, as our JACK client's callback is,
// and the first such call stops the test with its stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/tests/cycle_host_stub.h"
#include "platform/midi_services/virtual_devices.h"
#include "platform/synth/gm_synth.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/headless_host.h"
#include "relay/core/loop_relay.h"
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

// Plays a made-up performance through CycleRelay on a thread that carries the process thread's
// mark, without a JACK server, and has the synth render in the same manner. aPerformance lays out
// the messages by cycle, the thread hands each cycle its share, and CountingOutput takes what the
// relay sends. Counting is on just around process or renderCycle, so the harness's own work stays
// out of the totals. Those are running totals, read before the thread starts and compared after
// its work is done. The checks on output, recording and log matter as well, because a relay that
// did nothing would also count zero.
constexpr uint32_t kFrames = 64;
constexpr uint32_t kRate = 48000;

// Messages of the cycles, in preallocated storage the process thread only reads.
struct Performance {
    struct Message {
        uint32_t cycle, offset;
        std::vector<uint8_t> bytes;
    };
    // The process loop walks this with a single index, so a message out of order would never match
    // its cycle and would hold back all behind it.
    std::vector<Message> messages;  // by cycle, then offset
    void add(uint32_t cycle, uint32_t offset, std::vector<uint8_t> bytes) {
        messages.push_back({cycle, offset, std::move(bytes)});
    }
};

// Cycle c of performance at 1000000 frames and on, its inputs in events from messages[next] on;
// next moves past them.
midisys::Cycle cycleOf(const Performance& performance, uint32_t c, std::size_t& next,
                       std::vector<midisys::CycleEvent>& events) {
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
    return cycle;
}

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

// The process thread's entry into a cycle, as our JACK client's callback is.
void relayCycle(CycleRelay& relay, const midisys::Cycle& cycle) TEMBRIX_NONBLOCKING { relay.process(cycle); }

// Where the relay's sends go: a fixed buffer.
class CountingOutput final : public midisys::CycleOutput {
public:
    bool write(uint32_t, const uint8_t* bytes, std::size_t n) override {
        ++written;
        if (n == 2 && (bytes[0] & 0xF0) == 0xC0 && bytes[1] == 3) ++patch3;
        if (n == 3 && (bytes[0] & 0xE0) == 0x80) ++notes;
        return true;
    }
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> notes{0};   // note-ons and note-offs
    std::atomic<uint64_t> patch3{0};  // program changes to patch 3
};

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
    midisys::CycleHostStub cycleHost(out);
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
            const midisys::Cycle cycle = cycleOf(performance, c, next, events);
            hooks::countOnThisThread(true);
            relayCycle(relay, cycle);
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

// The dialog's core with every shipped tuning file, relaying in the cycle to a fake output; the
// cycles are played on a thread that holds the process thread's mark and counts its calls.
class RelayInCycles {
public:
    RelayInCycles()
        : keyboard_(midisys::addVirtualInput("process path keyboard")),
          synth_(midisys::addVirtualOutput("process path synth")),
          core(host_),
          cycleHost_(out) {
        host_.attach(&core);
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().extension() == ".tux") host_.addTuningFile(entry.path().filename().string());
        for (int i = 0; i < host_.tuningFileCount(); ++i) host_.setTuningFileChecked(i, true);
        core.settings().inPort = midisys::findInputDevice(keyboard_->name());
        core.settings().outPort = midisys::findOutputDevice(synth_->name());
    }
    bool start() {
        if (!core.beginRelay()) return false;
        loop_ = std::make_unique<LoopRelay>(core.relay(), core.midiIo());
        loop_->begin();
        relay_ = std::make_unique<CycleRelay>(core.relay(), core.midiIo(), out, std::function<void()>{});
        return relay_->start(cycleHost_, core.midiIo().inHandle, *loop_, core.settings());
    }
    // Plays the performance's cycles, the service refilling between them (50 us, or in real
    // time: a cycle every 1333 us); the calls the process thread made in them, as text ("" for
    // none).
    std::string play(const Performance& performance, bool realTime = false) {
        const uint32_t lastCycle = performance.messages.back().cycle;
        std::vector<midisys::CycleEvent> events(performance.messages.size());
        uint64_t before[hooks::kCalls], after[hooks::kCalls];
        for (int c = 0; c < hooks::kCalls; ++c) before[c] = hooks::calls(static_cast<Call>(c));
        std::thread([&] {
            rt::ProcessThreadScope mark;
            std::size_t next = 0;
            const auto start = std::chrono::steady_clock::now();
            for (uint32_t c = 0; c <= lastCycle; ++c) {
                const midisys::Cycle cycle = cycleOf(performance, c, next, events);
                hooks::countOnThisThread(true);
                relayCycle(*relay_, cycle);
                hooks::countOnThisThread(false);
                if (realTime)
                    std::this_thread::sleep_until(
                        start + std::chrono::microseconds(uint64_t{c + 1} * kFrames * 1000000 / kRate));
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(50));  // the service refills meanwhile
            }
        }).join();
        for (int c = 0; c < hooks::kCalls; ++c) after[c] = hooks::calls(static_cast<Call>(c));
        std::string text;
        for (int c = 0; c < hooks::kCalls; ++c)
            if (after[c] != before[c])
                text += std::to_string(after[c] - before[c]) + " " + hooks::callName(static_cast<Call>(c)) + "; ";
        return text;
    }
    void stop() {
        relay_->stop();
        relay_->catchUp(*loop_);
        core.OnStopRelay();
    }

private:
    std::shared_ptr<midisys::VirtualInput> keyboard_;
    std::shared_ptr<midisys::VirtualOutput> synth_;
    HeadlessHost host_;

public:
    TembrixDlgCore core;
    CountingOutput out;

private:
    midisys::CycleHostStub cycleHost_;
    std::unique_ptr<LoopRelay> loop_;
    std::unique_ptr<CycleRelay> relay_;
};

// The notes of a hex event recording, in order, as status * 2048 + channel * 128 + key, status 0
// for a note-off and 1 for a note-on ("8C O:P VV" and "9C O:P VV", the key as octave and pitch
// class).
std::vector<int> recordedNotes(const std::string& recording) {
    std::vector<std::string> tokens;
    std::istringstream words(recording);
    for (std::string word; words >> word;) tokens.push_back(word);
    std::vector<int> notes;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        const std::string& status = tokens[i];
        const std::string& key = tokens[i + 1];
        if (status.size() != 2 || (status[0] != '8' && status[0] != '9') || key.size() != 3 || key[1] != ':') continue;
        const int channel = std::stoi(status.substr(1), nullptr, 16);
        const int octave = std::stoi(key.substr(0, 1), nullptr, 16), pc = std::stoi(key.substr(2), nullptr, 16);
        notes.push_back((status[0] == '9' ? 2048 : 0) + channel * 128 + octave * 12 + pc);
    }
    return notes;
}
int recordedNoteOff(int channel, int key) { return channel * 128 + key; }
int recordedNoteOn(int channel, int key) { return 2048 + channel * 128 + key; }

// A keyboard's "all notes off": a note-off for every key of every channel, 2048 in one cycle,
// over a chord still sounding. The relay takes a snapshot of each, records and sends them all,
// from the pools alone.
TEST_F(ProcessPathTest, APanicOf2048NoteOffsInOneCycleNeitherAllocatesNorRunsAPoolDry) {
    RelayInCycles relay;
    ASSERT_TRUE(relay.start());
    Performance p;
    for (int i = 0; i < 10; ++i) p.add(10, static_cast<uint32_t>(i * 6), {0x90, static_cast<uint8_t>(48 + i * 3), 100});
    std::vector<int> panic;  // what the recording must hold: each key on the channel of its pitch class
    for (int channel = 0; channel < 16; ++channel) {
        for (int key = 0; key < 128; ++key) {
            p.add(200, static_cast<uint32_t>((channel * 128 + key) / 32),
                  {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64});
            panic.push_back(recordedNoteOff(pcChannel(key % 12), key));
        }
    }
    p.messages.push_back({600, 0, {}});  // the glides go on
    const uint64_t dry = rt::overloadCount(rt::Overload::kPoolDry);
    const uint64_t exhausted = rt::overloadCount(rt::Overload::kPoolsExhausted);
    const uint64_t refused = rt::overloadCount(rt::Overload::kPoolsAtReserve);
    const uint64_t dropped = rt::overloadCount(rt::Overload::kInputDropped);
    const std::string calls = relay.play(p);
    relay.stop();

    EXPECT_EQ(calls, "") << "the process thread made calls it must not make";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolDry), dry) << "a pool ran dry";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolsExhausted), exhausted) << "the pools ran dry";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolsAtReserve), refused) << "input was refused at the reserve";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kInputDropped), dropped) << "input was dropped";
    EXPECT_GE(relay.out.written.load(), 2048u + 10u) << "the relay did not send the panic";
    std::vector<int> notes = recordedNotes(test::readFile("blahq.hp"));
    ASSERT_GE(notes.size(), 10u);
    notes.erase(notes.begin(), notes.begin() + 10);  // the chord
    EXPECT_EQ(notes, panic) << "the recording lost or reordered note-offs";
}

// A burst of 100 000 messages in one second (a note-on or a note-off every 10 us, 133 a cycle,
// the cycles in real time) is relayed and recorded whole and in order, with no call the process
// thread must not make.
TEST_F(ProcessPathTest, ABurstOf100000MessagesInOneSecondIsRelayedAndRecordedWholeAndInOrder) {
    RelayInCycles relay;
    ASSERT_TRUE(relay.start());
    constexpr int kMessages = 100000;
    constexpr uint64_t kSecondFrames = kRate;
    Performance p;
    std::vector<int> expected;
    for (int i = 0; i < kMessages; ++i) {
        const uint64_t frame = uint64_t{64} * 10 + uint64_t{static_cast<unsigned>(i)} * kSecondFrames / kMessages;
        const auto key = static_cast<uint8_t>(36 + (i / 2) % 61);
        const bool on = i % 2 == 0;
        p.add(static_cast<uint32_t>(frame / kFrames), static_cast<uint32_t>(frame % kFrames),
              {static_cast<uint8_t>(on ? 0x90 : 0x80), key, static_cast<uint8_t>(on ? 90 : 64)});
        expected.push_back(on ? recordedNoteOn(pcChannel(key % 12), key) : recordedNoteOff(pcChannel(key % 12), key));
    }
    p.messages.push_back({p.messages.back().cycle + 300, 0, {}});
    const uint64_t dry = rt::overloadCount(rt::Overload::kPoolDry);
    const uint64_t exhausted = rt::overloadCount(rt::Overload::kPoolsExhausted);
    const uint64_t refused = rt::overloadCount(rt::Overload::kPoolsAtReserve);
    const uint64_t dropped = rt::overloadCount(rt::Overload::kInputDropped);
    const uint64_t full = rt::overloadCount(rt::Overload::kOutputFull);
    const uint64_t queues = rt::overloadCount(rt::Overload::kQueueFull);
    const std::string calls = relay.play(p, true);
    relay.stop();

    EXPECT_EQ(calls, "") << "the process thread made calls it must not make";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolDry), dry) << "a pool ran dry";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolsExhausted), exhausted) << "the pools ran dry";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kPoolsAtReserve), refused) << "input was refused at the reserve";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kInputDropped), dropped) << "input was dropped";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kOutputFull), full) << "something did not fit an output buffer";
    EXPECT_EQ(rt::overloadCount(rt::Overload::kQueueFull), queues) << "something did not fit a queue";
    EXPECT_EQ(relay.out.notes.load(), static_cast<uint64_t>(kMessages)) << "not every note was sent";
    const std::vector<int> notes = recordedNotes(test::readFile("blahq.hp"));
    ASSERT_EQ(notes.size(), expected.size()) << "the recording lost notes";
    EXPECT_TRUE(notes == expected) << "the recording holds the notes out of order";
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
