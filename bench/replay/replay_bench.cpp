// tembrix-replay's relay run, timed:
// - a generated 10-minute dense piano performance with 12 tuning files loaded (the 4 shipped
//   files of the first set, 3 times each), in input events replayed per second of real time;
// - a 15-minute performance with and without one stray note-off after every note-on (a note-off
//   costs the same whatever the recording's length: the two should take about as long);
// - the pass that takes a keyboard's "all notes off" panic (2048 note-offs in one millisecond)
//   after 1 and 30 minutes of dense playing (the same: a note-off costs what it costs);
// - a burst of n messages in one millisecond, in one pass (time linear in n);
// - a take of 5 and 20 dense minutes converted from hex text to a MIDI file, as the stop does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "events/smf_of_hex.h"
#include "tools/replay/performance_generator.h"
#include "tools/replay/replay_outputs.h"
#include "tools/replay/replay_run.h"

namespace tembrix {
namespace {

std::vector<std::string> twelveTuningFiles() {
    std::vector<std::string> files;
    for (int round = 0; round < 3; ++round)
        for (const char* name : {"equal.tux", "just5.tux", "meantone.tux", "pythag.tux"})
            files.push_back(std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name);
    return files;
}

// Counts the events of the recording as the run hands them on.
class CountingSink : public RecordingSink {
public:
    void take(MevBase* first, const MevBase* end) override {
        for (const MevBase* e = first; e != end; e = e->next) ++count;
    }
    std::size_t count = 0;
};

bool replay(benchmark::State& state, const Performance& performance, ReplayRequest& request, std::size_t* recorded) {
    CountingSink counter;
    request.sinks = {&counter};
    ReplayResult result;
    std::string error;
    if (runReplay(performance, request, result, error) != 0) {
        state.SkipWithError(error.c_str());
        return false;
    }
    if (recorded != nullptr) *recorded = counter.count;
    return true;
}

void replayTenMinutes(benchmark::State& state) {
    const Performance performance = generatePianoPerformance({10 * 60 * 1000, 42, true});
    ReplayRequest request;
    request.tuningFiles = twelveTuningFiles();
    request.keepRetunes = state.range(0) != 0;
    std::size_t recorded = 0;
    for (auto _ : state)
        if (!replay(state, performance, request, &recorded)) return;
    state.counters["input_events"] = static_cast<double>(performance.messages.size());
    state.counters["recorded_events"] = static_cast<double>(recorded);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(performance.messages.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(replayTenMinutes)->ArgName("report")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// After every note-on, a note-off of a key that does not sound (one that finds no note-on).
Performance withStrayNoteOffs(const Performance& performance) {
    Performance stray;
    stray.endMs = performance.endMs;
    for (const Arrival& a : performance.messages) {
        stray.messages.push_back(a);
        if ((a.bytes[0] & 0xF0) == 0x90 && a.bytes.size() == 3 && a.bytes[2] > 0)
            stray.messages.push_back({a.atMs, {0x80, static_cast<uint8_t>(a.bytes[1] ^ 0x40), 0x40}});
    }
    return stray;
}

void replayFifteenMinutes(benchmark::State& state) {
    Performance performance = generatePianoPerformance({15 * 60 * 1000, 7, true});
    if (state.range(0) != 0) performance = withStrayNoteOffs(performance);
    ReplayRequest request;
    request.tuningFiles = twelveTuningFiles();
    for (auto _ : state)
        if (!replay(state, performance, request, nullptr)) return;
    state.counters["input_events"] = static_cast<double>(performance.messages.size());
}
BENCHMARK(replayFifteenMinutes)->ArgName("stray")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panic's relay pass alone, from its start to its end.
void panicAfter(benchmark::State& state) {
    Performance performance = generatePianoPerformance({static_cast<uint32_t>(state.range(0)) * 60 * 1000, 11, true});
    const uint32_t panicMs = performance.endMs + 10;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            performance.messages.push_back(
                {panicMs, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x40}});
    performance.endMs = panicMs;
    ReplayRequest request;
    request.tuningFiles = twelveTuningFiles();
    using Clock = std::chrono::steady_clock;
    Clock::time_point before, after;
    request.beforePass = [&](uint32_t nowMs) {
        if (nowMs == panicMs) before = Clock::now();
    };
    request.progress = [&](uint32_t nowMs, uint32_t) {
        if (nowMs == panicMs) after = Clock::now();
    };
    for (auto _ : state) {
        if (!replay(state, performance, request, nullptr)) return;
        state.SetIterationTime(std::chrono::duration<double>(after - before).count());
    }
}
BENCHMARK(panicAfter)
    ->ArgName("minutes")
    ->Arg(1)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// A burst: n messages stamped in one millisecond, all taken by one relay pass: n/2 note-ons over
// four octaves, then their n/2 note-offs in the order struck (each ends the oldest held note of
// its key, far back in the recording), with the shipped just tuning loaded. The time per message
// must not grow with n (the report's "BigO" line: N, not N^2).
void burstInOneMillisecond(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Performance performance;
    for (std::size_t i = 0; i < n; ++i) {
        const auto key = static_cast<uint8_t>(36 + (i % (n / 2)) % 48);
        performance.messages.push_back({0, {static_cast<uint8_t>(i < n / 2 ? 0x90 : 0x80), key, 0x40}});
    }
    performance.endMs = 1;
    ReplayRequest request;
    request.tuningFiles = {std::string(TEMBRIX_SOURCE_DIR) + "/tunings/just5.tux"};
    for (auto _ : state)
        if (!replay(state, performance, request, nullptr)) return;
    state.SetComplexityN(state.range(0));
    state.counters["s_per_message"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(burstInOneMillisecond)
    ->RangeMultiplier(2)
    ->Range(6250, 50000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peak resident memory of the process since the last reset, in bytes (0 where unknown).
std::size_t peakResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::strtoull(line + 6, nullptr, 10);
            break;
        }
    std::fclose(status);
    return kb * 1024;
}

// Forgets the peak so far (Linux: 5 to clear_refs), so that the next peak is the work's own.
void resetPeakResident() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The stop's conversion of a take to its MIDI file: the recording of a replayed dense piano
// performance of so many minutes (a take as the relay records it, bends and all) as hex text,
// converted to a Standard MIDI File. Reports the take's size, the rate, and how much the peak
// resident memory rose over what the process held before (it must not grow with the take).
void takeToMidiFile(benchmark::State& state) {
    const auto minutes = static_cast<uint32_t>(state.range(0));
    const std::string take = "bench-take.hp", midi = "bench-take.mid";
    {
        const Performance performance = generatePianoPerformance({minutes * 60 * 1000, 9, true});
        std::string error;
        auto output = RecordingOutput::open(RecordingOutput::Kind::kHexText, take, error);
        ReplayRequest request;
        request.tuningFiles = {std::string(TEMBRIX_SOURCE_DIR) + "/tunings/just5.tux"};
        request.sinks = {output.get()};
        ReplayResult result;
        if (!output || runReplay(performance, request, result, error) != 0 || output->commit(error) != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(take));
    std::size_t rise = 0;
    for (auto _ : state) {
        resetPeakResident();
        const std::size_t before = peakResidentBytes();
        std::string error;
        if (writeSmfOfHexFile(take, midi, error) != 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        rise = std::max(rise, peakResidentBytes() - before);
    }
    state.counters["take_MB"] = bytes / 1e6;
    state.counters["midi_MB"] = static_cast<double>(std::filesystem::file_size(midi)) / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rise_MB"] = static_cast<double>(rise) / 1e6;
    std::filesystem::remove(take);
    std::filesystem::remove(midi);
}
BENCHMARK(takeToMidiFile)->ArgName("minutes")->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
