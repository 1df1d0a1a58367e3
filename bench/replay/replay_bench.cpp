// The replay of a generated 10-minute dense piano performance with 12 tuning files loaded (the 4
// shipped files, 3 times each: 144 tunings), in input events replayed per second of real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/replay/performance_generator.h"
#include "tools/replay/replay_run.h"

namespace tembrix {
namespace {

std::vector<std::string> twelveTuningFiles() {
    std::vector<std::string> files;
    for (int round = 0; round < 3; ++round)
        for (const char* name : {"equal.tux", "just5.tux", "meantone.tux",
                                 "pythag.tux"})
            files.push_back(std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name);
    return files;
}

void replayTenMinutes(benchmark::State& state) {
    const Performance performance = generatePianoPerformance({10 * 60 * 1000, 42, true});
    ReplayRequest request;
    request.tuningFiles = twelveTuningFiles();
    request.keepRetunes = state.range(0) != 0;
    std::size_t recorded = 0;
    for (auto _ : state) {
        ReplayResult result;
        std::string error;
        if (runReplay(performance, request, result, error) != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        recorded = 0;
        for (MevBase* e = result.recording->first(); e != result.recording.get(); e = e->next) ++recorded;
    }
    state.counters["input_events"] = static_cast<double>(performance.messages.size());
    state.counters["recorded_events"] = static_cast<double>(recorded);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(performance.messages.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(replayTenMinutes)->ArgName("report")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    for (auto _ : state) {
        ReplayResult result;
        std::string error;
        if (runReplay(performance, request, result, error) != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["s_per_message"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(burstInOneMillisecond)->RangeMultiplier(2)->Range(6250, 50000)->Complexity()
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
