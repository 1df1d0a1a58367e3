// The built-in synth: what a send costs the sending thread (through our MIDI services, as the
// relay's sendShort reaches it), how long until the synth has played the message, how fast it
// renders with the 12 pitch-class channels each holding a note, and a cycle with a panic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_services/midi_services.h"
#include "platform/synth/gm_synth.h"
#include "platform/synth/synth_backend.h"

namespace tembrix::synth {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPitchClassChannels[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};

void reportPercentiles(benchmark::State& state, std::vector<double>& ns) {
    if (ns.empty()) return;
    std::sort(ns.begin(), ns.end());
    state.counters["median_ns"] = ns[ns.size() / 2];
    state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
    state.counters["max_ns"] = ns.back();
}

void noCallback(void*, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

// outShortMsg on the mapper, which is the synth sounding through a silent real-time audio
// thread of 64-frame periods. The sends are paced (a pause every 1000) so that the queue never
// fills: this measures the push, not a wait for room.
void BM_SendShortThroughOurMidiServices(benchmark::State& state) {
    static bool registered = [] {
        SynthOptions options;
        options.drivers = {kSilentDriver};
        midisys::registerBackend(std::make_unique<SynthBackend>(options));
        return true;
    }();
    (void)registered;
    midisys::OutHandle out = nullptr;
    if (midisys::outOpen(&out, midisys::kMapper, noCallback, 0) != midisys::kOk) {
        state.SkipWithError("the synth did not open");
        return;
    }
    std::vector<double> ns;
    ns.reserve(1 << 20);
    uint32_t key = 0;
    for (auto _ : state) {
        const uint32_t packed = 0xE0 | ((key & 0x7F) << 8) | (0x40 << 16);  // a bend on channel 0
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(midisys::outShortMsg(out, packed));
        const auto t1 = Clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        if (++key % 1000 == 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state.ResumeTiming();
        }
    }
    midisys::outClose(out);
    reportPercentiles(state, ns);
}
BENCHMARK(BM_SendShortThroughOurMidiServices)->Iterations(200000)->UseRealTime();

// From post to the synth having played the message, with the renderer either a thread that
// drains without pause (range 0) or the 64-frame audio period of 1.45 ms (range 64). Posts come
// at random moments of the period, as a player's do.
void BM_PostToPlayed(benchmark::State& state) {
    GmSynth synth;
    std::string why;
    if (synth.open(SynthOptions{}, why) != midisys::kOk) {
        state.SkipWithError(why.c_str());
        return;
    }
    const int period = static_cast<int>(state.range(0));
    std::atomic<bool> quit{false};
    std::thread renderer([&] {
        std::vector<float> left(64), right(64);
        auto due = Clock::now();
        while (!quit.load(std::memory_order_relaxed)) {
            if (period == 0) {
                synth.applyQueued();
                continue;
            }
            synth.render(period, left.data(), right.data());
            due += std::chrono::microseconds(1000000 * period / 44100);
            std::this_thread::sleep_until(due);
        }
    });
    std::vector<double> ns;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> offsetUs(0, 1450);
    for (auto _ : state) {
        if (period != 0) std::this_thread::sleep_for(std::chrono::microseconds(offsetUs(rng)));
        const uint64_t before = synth.appliedCount();
        const uint8_t bend[3] = {0xE0, 0x00, 0x40};
        const auto t0 = Clock::now();
        synth.post(bend, 3);
        while (synth.appliedCount() == before) {}
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    quit.store(true);
    renderer.join();
    reportPercentiles(state, ns);
}
BENCHMARK(BM_PostToPlayed)->Arg(0)->Arg(64)->Iterations(3000)->UseRealTime();

// Offline rendering in 64-frame blocks with every pitch-class channel holding one note of the
// given program (80: square lead; 48: strings; 19: church organ), all of which sustain.
void BM_RenderTwelveHeldNotes(benchmark::State& state) {
    GmSynth synth;
    std::string why;
    if (synth.open(SynthOptions{}, why) != midisys::kOk) {
        state.SkipWithError(why.c_str());
        return;
    }
    const auto program = static_cast<uint8_t>(state.range(0));
    for (int i = 0; i < 12; ++i) {
        const auto ch = static_cast<uint8_t>(kPitchClassChannels[i]);
        const uint8_t change[2] = {static_cast<uint8_t>(0xC0 | ch), program};
        const uint8_t bend[3] = {static_cast<uint8_t>(0xE0 | ch), 0x50, 0x3B};
        const uint8_t on[3] = {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(60 + i), 100};
        synth.post(change, 2);
        synth.post(bend, 3);
        synth.post(on, 3);
    }
    constexpr int kFrames = 64;
    std::vector<float> left(kFrames), right(kFrames);
    synth.render(kFrames, left.data(), right.data());
    int64_t frames = 0;
    for (auto _ : state) {
        synth.render(kFrames, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        frames += kFrames;
    }
    state.counters["voices"] = synth.activeVoices();
    // Divided by the CPU time: seconds of audio per second of CPU.
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(frames) / synth.sampleRate(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTwelveHeldNotes)->Arg(80)->Arg(48)->Arg(19)->MinTime(2.0);

// A keyboard's "all notes off" in one 64-frame cycle at 48 kHz: 2048 note-offs (every key of
// every channel) over a chord of ten notes held on the pitch-class channels, rendered with the
// cycle. With the note-offs of keys that do not sound played (range 0) or left out (range 1):
// the audio is the same. The chord is struck again, untimed, before each panic.
void BM_RenderCycleWithAPanic(benchmark::State& state) {
    GmSynth synth;
    SynthOptions options;
    options.sampleRate = 48000;
    options.oneThread = true;
    std::string why;
    if (synth.open(options, why) != midisys::kOk) {
        state.SkipWithError(why.c_str());
        return;
    }
    synth.skipSilentNoteOffs(state.range(0) != 0);
    std::vector<std::vector<uint8_t>> chordBytes, panicBytes;
    for (int i = 0; i < 10; ++i) {
        const int key = 48 + 3 * i;
        chordBytes.push_back(
            {static_cast<uint8_t>(0x90 | kPitchClassChannels[key % 12]), static_cast<uint8_t>(key), 100});
    }
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            panicBytes.push_back({static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64});
    std::vector<CycleMessage> chord, panic;
    for (const auto& m : chordBytes) chord.push_back({0, m.data(), m.size()});
    for (std::size_t i = 0; i < panicBytes.size(); ++i)
        panic.push_back({static_cast<uint32_t>(i / 32), panicBytes[i].data(), panicBytes[i].size()});
    constexpr int kFrames = 64;
    std::vector<float> left(kFrames), right(kFrames);
    const uint64_t skippedBefore = synth.skippedNoteOffs();
    for (auto _ : state) {
        state.PauseTiming();
        synth.renderCycle(kFrames, left.data(), right.data(), chord.data(), chord.size());
        state.ResumeTiming();
        synth.renderCycle(kFrames, left.data(), right.data(), panic.data(), panic.size());
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["left_out_per_panic"] =
        static_cast<double>(synth.skippedNoteOffs() - skippedBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderCycleWithAPanic)->ArgName("leave_out")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tembrix::synth

BENCHMARK_MAIN();
