// One cycle of the relay inside the JACK process cycle, timed: what the process callback spends
// on the relay with 100 tuning files loaded and 10 notes sounding, in cycles of 64 frames at
// 48 kHz (1333 us). Ten notes are struck, then every 48 ms (fast playing: 21 note-ons a second)
// one is released and another struck in the same cycle, which plans two retunes over all 1200
// tunings (100 files in 12 keys) with 10 pitch classes sounding; the glides' steps fall in the
// cycles between. 100 s of cycles, so that the recording also forgets old history (every 10 s,
// once it is more than 65 s old). Driven on a thread that holds the process thread's mark, as
// the JACK process thread does, with the pools refilled meanwhile. No JACK server needed.
// Run by hand: build/<dir>/bench/relay/cycle_bench
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/tests/cycle_host_stub.h"
#include "platform/midi_services/virtual_devices.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/headless_host.h"
#include "relay/core/loop_relay.h"
#include "relay/core/tembrix_dlg_core.h"
#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrames = 64;
constexpr uint32_t kRate = 48000;

class CountingOutput final : public midisys::CycleOutput {
public:
    bool write(uint32_t, const uint8_t*, std::size_t) override {
        ++written;
        return true;
    }
    uint64_t written = 0;
};

// 100 tuning files: the shipped ones that bend (so each loads in 12 keys), copied round.
void writeTuningFiles(const fs::path& dir, int count) {
    std::vector<fs::path> bending;
    for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
        if (entry.path().extension() == ".tux" && entry.path().filename() != "equal.tux")
            bending.push_back(entry.path());
    std::sort(bending.begin(), bending.end());
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%03d.tux", i);
        fs::copy_file(bending[static_cast<std::size_t>(i) % bending.size()], dir / name);
    }
}

void BM_CycleWith100TuningFilesAnd10Notes(benchmark::State& state) {
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("tembrix-cycle-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeTuningFiles(dir, 100);
    fs::current_path(dir);
    openLog(0);
    rt::startService();
    {
        auto keyboard = midisys::addVirtualInput("cycle bench keyboard");
        auto synth = midisys::addVirtualOutput("cycle bench synth");
        HeadlessHost host;
        TembrixDlgCore core(host);
        host.attach(&core);
        for (const auto& entry : fs::directory_iterator(dir)) host.addTuningFile(entry.path().filename().string());
        for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, true);
        core.settings().inPort = midisys::findInputDevice(keyboard->name());
        core.settings().outPort = midisys::findOutputDevice(synth->name());
        if (!core.beginRelay()) {
            state.SkipWithError("the virtual devices did not open");
        } else {
            CountingOutput out;
            midisys::CycleHostStub cycleHost(out);
            LoopRelay loop(core.relay(), core.midiIo());
            loop.begin();
            CycleRelay relay(core.relay(), core.midiIo(), out, {});
            relay.start(cycleHost, core.midiIo().inHandle, loop, core.settings());
            std::vector<double> micros;
            std::vector<double> busy;  // the cycles with input
            bool realtime = false;
            const uint64_t dryBefore = rt::overloadCount(rt::Overload::kPoolDry);
            for (auto _ : state) {
                std::thread([&] {
                    // As JACK runs its process thread, when the system lets us: SCHED_FIFO.
                    sched_param priority{};
                    priority.sched_priority = 70;
                    realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
                    rt::ProcessThreadScope mark;
                    uint8_t messages[2][3];
                    midisys::CycleEvent events[2];
                    const int keys[10] = {48, 52, 55, 58, 60, 62, 64, 66, 69, 71};  // ten pitch classes
                    int sounding[10];
                    constexpr int kCycles = 75000;  // 100 s
                    constexpr int kEvery = 36;      // cycles: 48 ms
                    for (int c = 0; c < kCycles; ++c) {
                        std::size_t n = 0;
                        if (c < 10 * kEvery) {  // strike the ten, one every 48 ms
                            if (c % kEvery == 0) {
                                sounding[c / kEvery] = keys[c / kEvery];
                                messages[0][0] = 0x90, messages[0][1] = static_cast<uint8_t>(keys[c / kEvery]),
                                messages[0][2] = 90;
                                events[n++] = {10, messages[0], 3};
                            }
                        } else if (c % kEvery == 0) {  // release one, strike it an octave away
                            const int which = (c / kEvery) % 10;
                            const int next = sounding[which] < 72 ? sounding[which] + 12 : sounding[which] - 12;
                            messages[0][0] = 0x80, messages[0][1] = static_cast<uint8_t>(sounding[which]),
                            messages[0][2] = 64;
                            messages[1][0] = 0x90, messages[1][1] = static_cast<uint8_t>(next), messages[1][2] = 90;
                            events[n++] = {5, messages[0], 3};
                            events[n++] = {40, messages[1], 3};
                            sounding[which] = next;
                        }
                        midisys::Cycle cycle;
                        cycle.firstFrame = 1000000 + uint64_t{static_cast<uint32_t>(c)} * kFrames;
                        cycle.frames = kFrames;
                        cycle.sampleRate = kRate;
                        cycle.inputs = events;
                        cycle.inputCount = n;
                        const auto start = Clock::now();
                        relay.process(cycle);
                        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                        if (n > 0) busy.push_back(micros.back());
                        if (c % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                }).join();
            }
            relay.stop();
            relay.catchUp(loop);
            core.OnStopRelay();
            std::vector<double> sorted = micros;
            std::sort(sorted.begin(), sorted.end());
            state.counters["cycles"] = static_cast<double>(sorted.size());
            state.counters["p50_us"] = sorted[sorted.size() / 2];
            state.counters["p99_us"] = sorted[sorted.size() * 99 / 100];
            state.counters["max_us"] = sorted.back();
            std::sort(busy.begin(), busy.end());
            state.counters["busy_p50_us"] = busy[busy.size() / 2];
            state.counters["period_us"] = 1e6 * kFrames / kRate;
            state.counters["sched_fifo"] = realtime ? 1 : 0;
            state.counters["pool_dry"] = static_cast<double>(rt::overloadCount(rt::Overload::kPoolDry) - dryBefore);
            state.counters["messages_sent"] = static_cast<double>(out.written);
        }
    }
    closeLog();
    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_CycleWith100TuningFilesAnd10Notes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
