// planRetune as the relay calls it on a note-on: 1, 12 and 100 loaded tuning files (12 keys
// each), 1, 4 and 10 notes sounding, over a snapshot history of 10 000 entries, with the plain
// and the steady choice. The shipped tuning files, whose keys tie often, show the steady
// choice's worst case. Run by hand: tuning_engine_bench [tunings folder].
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "tuning/retune_queue.h"
#include "tuning/state_for_event.h"
#include "tuning/tuning_engine.h"

namespace tembrix {
namespace {

constexpr int kHistory = 10000;

// One tuning file's worth of tunings: a key-0 tuning transposed to all 12 keys.
void addFile(TuningList& list, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> bend(-1200, 1200), weight(0, 40);
    Tuning base;
    for (std::size_t p = 1; p < base.bends.size(); ++p) base.bends[p] = bend(rng);
    for (int a = 0; a < kPitchClasses; ++a)
        for (int b = a; b < kPitchClasses; ++b) base.setWeight(a, b, weight(rng));
    for (int key = 0; key < kPitchClasses; ++key) {
        auto t = std::make_unique<Tuning>();
        t->setKey(key);
        for (int p = 0; p < kPitchClasses; ++p) {
            t->bends[static_cast<std::size_t>((p + key) % kPitchClasses)] = base.bends[static_cast<std::size_t>(p)];
            for (int q = p; q < kPitchClasses; ++q) t->setWeight(p + key, q + key, base.weight(p, q));
        }
        list.append(std::move(t));
    }
}

// Appends a note event after gapMs and snapshots it, as the relay loop does.
void appendNote(TuningEngine& engine, bool on, int pc, int32_t gapMs) {
    auto* gap = new MevDT;
    gap->delta = gapMs;
    engine.record(std::unique_ptr<MevBase>(gap));
    MevBase* e = on ? static_cast<MevBase*>(new MevNoteOn(0x90, 3)) : new MevNoteOff(0x80, 3);
    engine.record(std::unique_ptr<MevBase>(e));
    e->doFeed(60 + pc);
    e->doFeed(on ? 100 : 64);
    stateForEvent(e);
    engine.liveState.vols[pc] += on ? 100 : -100;
}

// A history of kHistory snapshots of notes struck and released, with the bends moving now and
// then, ending with `sounding` notes struck 15 ms apart.
void buildHistory(TuningEngine& engine, int sounding, std::mt19937& rng) {
    std::uniform_int_distribution<int> pcOf(0, kPitchClasses - 1), gapOf(5, 60);
    std::uniform_real_distribution<double> bendOf(-15, 15);
    for (int i = 0; i < (kHistory - sounding) / 2; ++i) {
        const int pc = pcOf(rng);
        appendNote(engine, true, pc, gapOf(rng));
        if (i % 4 == 0) engine.liveState.bends[pc] = bendOf(rng);
        appendNote(engine, false, pc, gapOf(rng));
    }
    for (int k = 0; k < sounding; ++k) appendNote(engine, true, (k * 7) % kPitchClasses, 15);
}

std::string tuningsFolder = std::string(TEMBRIX_SOURCE_DIR) + "/tunings";

// Plans on engine's state as the relay does, centred; the counter shows how many tunings.
void planRepeatedly(benchmark::State& state, TuningEngine& engine, int32_t silent, int32_t steady) {
    RetuneQueue queue;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.planRetune(queue, 256, 64, 1, silent, steady));
        benchmark::ClobberMemory();
    }
    state.counters["tunings"] = engine.tunings.count();
}

void BM_PlanRetune(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const int sounding = static_cast<int>(state.range(1));
    const int silent = static_cast<int>(state.range(2));
    const int steady = static_cast<int>(state.range(3));
    std::mt19937 rng(12345);
    TuningEngine engine;
    for (int f = 0; f < files; ++f) addFile(engine.tunings, rng);
    buildHistory(engine, sounding, rng);
    planRepeatedly(state, engine, silent, steady);
}

BENCHMARK(BM_PlanRetune)
    ->ArgNames({"files", "notes", "silent", "steady"})
    ->ArgsProduct({{1, 12, 100}, {1, 4, 10}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The four shipped files (37 tunings): a lone note ties in every tuning, fifths in several keys.
void BM_PlanRetuneShipped(benchmark::State& state) {
    const int sounding = static_cast<int>(state.range(0));
    const int steady = static_cast<int>(state.range(1));
    TuningEngine engine;
    for (const char* name : {"equal.tux", "just5.tux", "meantone.tux", "pythag.tux"}) {
        const std::string path = (std::filesystem::path(tuningsFolder) / name).string();
        if (engine.tunings.addTunFile(path.c_str()) != 0) {
            state.SkipWithError(("cannot load " + path).c_str());
            return;
        }
    }
    std::mt19937 rng(12345);
    buildHistory(engine, sounding, rng);
    planRepeatedly(state, engine, 0, steady);
}

BENCHMARK(BM_PlanRetuneShipped)
    ->ArgNames({"notes", "steady"})
    ->ArgsProduct({{1, 3, 4, 10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tembrix

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) tembrix::tuningsFolder = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
