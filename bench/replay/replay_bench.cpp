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

// Counts the events of the recording as the run hands them on.
class CountingSink : public RecordingSink {
public:
    void take(MevBase* first, const MevBase* end) override {
        for (const MevBase* e = first; e != end; e = e->next) ++count;
    }
    std::size_t count = 0;
};

void replayTenMinutes(benchmark::State& state) {
    const Performance performance = generatePianoPerformance({10 * 60 * 1000, 42, true});
    ReplayRequest request;
    request.tuningFiles = twelveTuningFiles();
    request.keepRetunes = state.range(0) != 0;
    std::size_t recorded = 0;
    for (auto _ : state) {
        CountingSink counter;
        request.sinks = {&counter};
        ReplayResult result;
        std::string error;
        if (runReplay(performance, request, result, error) != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        recorded = counter.count;
    }
    state.counters["input_events"] = static_cast<double>(performance.messages.size());
    state.counters["recorded_events"] = static_cast<double>(recorded);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(performance.messages.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(replayTenMinutes)->ArgName("report")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
