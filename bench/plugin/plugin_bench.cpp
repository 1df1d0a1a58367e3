// The plugin's run(), timed as a host calls it: 100 tuning files chosen (through the worker) and
// 10 notes sounding, in blocks of 64 frames at 48 kHz (1333 us). Ten notes are struck, then
// every 48 ms one is released and another struck in the same block, which plans two retunes over
// all 1200 tunings (100 files in 12 keys) with 10 pitch classes sounding; the glides' steps fall
// in the blocks between. 100 s of blocks, on a thread of its own as a host's audio thread (with
// SCHED_FIFO when the system lets us), the worker's turn between two blocks. The plugin comes
// from the build tree's bundle, loaded by lilv.
// Run by hand: build/<dir>/bench/plugin/plugin_bench
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/lv2/tests/lilv_host.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lv2test::Timed;

constexpr uint32_t kFrames = 64;
constexpr uint32_t kRate = 48000;

// 100 tuning files: the shipped ones that bend (so each loads in 12 keys), copied round; their
// names as the plugin's files parameter takes them.
std::string writeTuningFiles(const fs::path& dir, int count) {
    std::vector<fs::path> bending;
    for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
        if (entry.path().extension() == ".tux" && entry.path().filename() != "equal.tux")
            bending.push_back(entry.path());
    std::sort(bending.begin(), bending.end());
    std::string names;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%03d.tux", i);
        fs::copy_file(bending[static_cast<std::size_t>(i) % bending.size()], dir / name);
        names += std::string(i > 0 ? "," : "") + name;
    }
    return names;
}

void BM_RunWith100TuningFilesAnd10Notes(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("tembrix-plugin-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string files = writeTuningFiles(dir, 100);
    {
        lv2test::World world;
        lv2test::PluginHost host(world, kRate);
        if (!host.ok()) {
            state.SkipWithError("the plugin did not load from the build tree");
        } else {
            host.setParameter(lv2test::kTuningFolderUri, dir.string(), true);
            host.setParameter(lv2test::kTuningFilesUri, files, false);
            host.run(0);  // the worker loads them; they take over with the next block
            std::vector<double> micros, busy;
            uint64_t sent = 0;
            bool realtime = false;
            for (auto _ : state) {
                std::thread([&] {
                    sched_param priority{};
                    priority.sched_priority = 70;
                    realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
                    const int keys[10] = {48, 52, 55, 58, 60, 62, 64, 66, 69, 71};  // ten pitch classes
                    int sounding[10];
                    constexpr int kBlocks = 75000;  // 100 s
                    constexpr int kEvery = 36;      // blocks: 48 ms
                    micros.reserve(kBlocks);
                    for (int b = 0; b < kBlocks; ++b) {
                        std::vector<Timed> messages;
                        if (b < 10 * kEvery) {
                            if (b % kEvery == 0) {
                                sounding[b / kEvery] = keys[b / kEvery];
                                messages.push_back({10, {0x90, uint8_t(keys[b / kEvery]), 90}});
                            }
                        } else if (b % kEvery == 0) {  // release one, strike it an octave away
                            const int which = (b / kEvery) % 10;
                            const int next = sounding[which] < 72 ? sounding[which] + 12 : sounding[which] - 12;
                            messages.push_back({5, {0x80, uint8_t(sounding[which]), 64}});
                            messages.push_back({40, {0x90, uint8_t(next), 90}});
                            sounding[which] = next;
                        }
                        host.prepare(messages);
                        const auto start = Clock::now();
                        lilv_instance_run(host.instance(), kFrames);
                        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                        if (!messages.empty()) busy.push_back(micros.back());
                        sent += host.collect().size();
                        host.runWorker();
                        if (b % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                }).join();
            }
            state.counters["max_block"] =
                static_cast<double>(std::max_element(micros.begin(), micros.end()) - micros.begin());
            std::vector<double> sorted = micros;
            std::sort(sorted.begin(), sorted.end());
            state.counters["blocks"] = static_cast<double>(sorted.size());
            state.counters["p50_us"] = sorted[sorted.size() / 2];
            state.counters["p99_us"] = sorted[sorted.size() * 99 / 100];
            state.counters["max_us"] = sorted.back();
            std::sort(busy.begin(), busy.end());
            state.counters["busy_p50_us"] = busy[busy.size() / 2];
            state.counters["busy_p99_us"] = busy[busy.size() * 99 / 100];
            state.counters["period_us"] = 1e6 * kFrames / kRate;
            state.counters["sched_fifo"] = realtime ? 1 : 0;
            state.counters["messages_sent"] = static_cast<double>(sent);
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_RunWith100TuningFilesAnd10Notes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
