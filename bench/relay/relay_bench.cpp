// The relay loop with virtual devices on the real clock: the latency it adds between a message
// played into the input and its arrival at the output, and the processor time an idle relay
// takes. Run by hand: build/<dir>/bench/relay/relay_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/debug_log.h"

namespace tembrix {
namespace {

using Clock = std::chrono::steady_clock;

// A relay running on a dialog thread of its own, in a scratch folder, between a virtual
// keyboard and a virtual synth, until stop().
class RelayRig {
public:
    RelayRig() {
        dir = std::filesystem::temp_directory_path() / ("tembrix-relay-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        openLog(0);
        keyboard = midisys::addVirtualInput("bench keyboard");
        synth = midisys::addVirtualOutput("bench synth");
        dialog = std::thread([this] {
            TembrixDlgCore core(host);
            host.attach(&core);
            core.m_selInPort = midisys::findInputDevice(keyboard->name());
            core.m_selOutPort = midisys::findOutputDevice(synth->name());
            host.postCommand(dlg::kStartRelay);
            host.runModal();
            host.attach(nullptr);
        });
        synth->waitForCount(24, std::chrono::seconds(10));  // the start-up broadcast
    }
    ~RelayRig() {
        host.postCommand(dlg::kCancel);
        dialog.join();
        closeLog();
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir, oldDir;
    std::shared_ptr<midisys::VirtualInput> keyboard;
    std::shared_ptr<midisys::VirtualOutput> synth;
    HeadlessHost host;
    std::thread dialog;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Each iteration plays one note-on or note-off and spins until it has reached the output.
void BM_InputToOutputLatency(benchmark::State& state) {
    RelayRig rig;
    std::vector<double> micros;
    std::size_t expected = rig.synth->receivedCount();
    bool on = true;
    for (auto _ : state) {
        const uint8_t message[] = {static_cast<uint8_t>(on ? 0x90 : 0x80), 60, 100};
        on = !on;
        const auto sent = Clock::now();
        rig.keyboard->send(message, sizeof message);
        ++expected;
        while (rig.synth->receivedCount() < expected) {
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
        // A gap as between two notes played, so every message meets a loop that was waiting.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_InputToOutputLatency)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The whole process's processor time while the relay runs with nothing played, as a share of
// one core.
void BM_IdleRelayCpu(benchmark::State& state) {
    RelayRig rig;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        state.counters["cpu_percent_of_a_core"] = 100.0 * (cpuSeconds() - cpuBefore) / wall;
    }
}
BENCHMARK(BM_IdleRelayCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
