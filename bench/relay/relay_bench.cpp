// The relay loop with virtual devices on the real clock: the latency it adds between a message
// played into the input and its arrival at the output, and the processor time an idle relay
// takes. Run by hand: build/<dir>/bench/relay/relay_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {
namespace {

using Clock = std::chrono::steady_clock;

// A tuning that bends only the major third of key 0 (-1121, about 13.7 cents flat).
constexpr const char* kThirdTuning =
    "       0\n       0\n       0\n       0\n   -1121\n       0\n       0\n       0\n"
    "       0\n       0\n       0\n       0\n"
    "   100   100   100   100   100   100   100   100   100   100   100   100\n";

// The start-up broadcast: 12 program changes, the 6 controllers of the bend range on each of the
// 12 channels, 12 centred bends.
constexpr std::size_t kStartMessages = 12 + 12 * 6 + 12;

// A relay running on a dialog thread of its own, in a scratch folder, between a virtual
// keyboard and a virtual synth, until it is destroyed; with the tuning above checked when asked,
// and the pitch wheel let through.
class RelayRig {
public:
    explicit RelayRig(bool withTuning = false, bool pitchWheel = false) {
        dir = std::filesystem::temp_directory_path() / ("tembrix-relay-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        openLog(0);
        if (withTuning) {
            std::ofstream tuning("third.tux");
            tuning << kThirdTuning;
            std::string zeros;
            for (int i = 0; i < 12; ++i) zeros += "     0";
            for (int row = 1; row < 7; ++row) tuning << zeros << "\n";
        }
        keyboard = midisys::addVirtualInput("bench keyboard");
        synth = midisys::addVirtualOutput("bench synth");
        dialog = std::thread([this, withTuning, pitchWheel] {
            TembrixDlgCore core(host);
            host.attach(&core);
            if (withTuning) {
                host.addTuningFile("third.tux");
                host.setTuningFileChecked(0, true);
            }
            core.settings().inPort = midisys::findInputDevice(keyboard->name());
            core.settings().outPort = midisys::findOutputDevice(synth->name());
            host.setCheck(dlg::kCheckPitchWheel, pitchWheel ? 1 : 0);
            core.OnClickedPitchWheel();
            host.postCommand(dlg::kStartRelay);
            host.runModal();
            host.attach(nullptr);
        });
        synth->waitForCount(kStartMessages, std::chrono::seconds(10));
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

// Each iteration plays next()'s message and spins until `replies` more messages have reached the
// output; a gap as between two notes played follows, so every message meets a loop that was
// waiting. The counters give the median and the 99th percentile.
template <typename Next>
void timeToOutput(benchmark::State& state, RelayRig& rig, std::size_t replies, Next&& next) {
    std::vector<double> micros;
    std::size_t expected = rig.synth->receivedCount();
    for (auto _ : state) {
        const std::array<uint8_t, 3> message = next();
        const auto sent = Clock::now();
        rig.keyboard->send(message.data(), message.size());
        expected += replies;
        while (rig.synth->receivedCount() < expected) {}
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}

// One note-on or note-off, which reaches the output alone.
void BM_InputToOutputLatency(benchmark::State& state) {
    RelayRig rig;
    bool on = true;
    timeToOutput(state, rig, 1, [&] {
        const std::array<uint8_t, 3> message{static_cast<uint8_t>(on ? 0x90 : 0x80), 60, 100};
        on = !on;
        return message;
    });
}
BENCHMARK(BM_InputToOutputLatency)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

// A move of the pitch wheel, which sends the 12 bends again.
void BM_WheelToTwelveBendsLatency(benchmark::State& state) {
    RelayRig rig(false, true);
    uint8_t msb = 0x30;
    timeToOutput(state, rig, 12, [&] {
        msb = msb == 0x50 ? 0x30 : static_cast<uint8_t>(msb + 1);
        return std::array<uint8_t, 3>{0xE0, 0x00, msb};
    });
}
BENCHMARK(BM_WheelToTwelveBendsLatency)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

// A glide of 256 ms in steps of 64: each iteration re-centres the bends with a program change,
// holds a C, strikes an E 100 ms later, and times the E's four bends against the first one's
// arrival plus 64, 128 and 192 ms. The relay counts from a millisecond clock reading, so a step
// may stand up to 1 ms off its due time by the steady clock.
void BM_RetuneStepLateness(benchmark::State& state) {
    RelayRig rig(true);
    std::vector<double> lateMs;
    for (auto _ : state) {
        rig.synth->clear();
        const uint8_t patch[] = {0xC0, 0};
        const uint8_t c[] = {0x90, 60, 100};
        const uint8_t e[] = {0x90, 64, 100};
        rig.keyboard->send(patch, sizeof patch);
        rig.synth->waitForCount(24, std::chrono::seconds(2));  // 12 changes, 12 centred bends
        rig.keyboard->send(c, sizeof c);
        rig.synth->waitForCount(25, std::chrono::seconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a glide needs a chord held
        rig.keyboard->send(e, sizeof e);
        rig.synth->waitForCount(26, std::chrono::seconds(2));
        std::vector<Clock::time_point> bends;
        for (std::size_t n = 27; n <= 30; ++n) {
            if (!rig.synth->waitForCount(n, std::chrono::seconds(2))) break;
            bends.push_back(Clock::now());
        }
        if (bends.size() != 4) {
            state.SkipWithError("the glide did not arrive");
            break;
        }
        for (std::size_t k = 1; k < 4; ++k) {
            const auto due = bends[0] + std::chrono::milliseconds(64 * k);
            lateMs.push_back(std::chrono::duration<double, std::milli>(bends[k] - due).count());
        }
        const uint8_t offs[][3] = {{0x80, 60, 0}, {0x80, 64, 0}};
        for (const auto& off : offs) rig.keyboard->send(off, sizeof off);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (lateMs.empty()) return;
    state.counters["median_late_ms"] = percentile(lateMs, 0.5);
    state.counters["max_late_ms"] = percentile(lateMs, 1.0);
    state.counters["min_late_ms"] = percentile(lateMs, 0.0);
}
BENCHMARK(BM_RetuneStepLateness)->Iterations(30)->Unit(benchmark::kMillisecond);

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
