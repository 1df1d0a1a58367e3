// The input path from a message entering a device to its event being complete in inputList,
// on an in-process virtual device and over JACK against a direct JACK connection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "midi/midi_io.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "testing/jack_server.h"

namespace {

using namespace tembrix;
using Clock = std::chrono::steady_clock;

// Counts complete events as the relay loop reads them: from a cursor, under the list's lock, never
// walking the whole list again.
class EventCounter {
public:
    explicit EventCounter(MidiIo& io) : io_(io), cursor_(io.inputAnchor()) {}
    std::size_t count() {
        io_.withInputList([this](MevAnch& list) {
            for (const MevBase* next = cursor_->next; next != &list && !next->isPending(); next = next->next) {
                cursor_ = next;
                ++count_;
            }
        });
        return count_;
    }
    bool waitFor(std::size_t n, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        auto end = Clock::now() + timeout;
        while (count() < n)
            if (Clock::now() > end) return false;
        return true;
    }

private:
    MidiIo& io_;
    const MevBase* cursor_;
    std::size_t count_ = 0;
};

void reportPercentiles(benchmark::State& state, std::vector<double>& microseconds, const char* prefix = "") {
    if (microseconds.empty()) return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters[std::string(prefix) + "median_us"] = microseconds[microseconds.size() / 2];
    state.counters[std::string(prefix) + "p99_us"] = microseconds[microseconds.size() * 99 / 100];
}

uint8_t key(std::size_t i) { return static_cast<uint8_t>(i % 128); }

// Time from a note entering the virtual device to its complete event in inputList.
void BM_VirtualInputLatency(benchmark::State& state) {
    auto keyboard = midisys::addVirtualInput("bench keyboard");
    MidiIo io(midisys::findInputDevice(keyboard->name()), -2);
    std::vector<double> samples;
    std::size_t sent = 0;
    EventCounter events(io);
    for (auto _ : state) {
        auto start = Clock::now();
        keyboard->send({0x90, key(sent), 0x40});
        ++sent;
        while (events.count() < sent) {}
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_VirtualInputLatency)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Messages per second through the callback, sent as fast as the device takes them.
void BM_CallbackThroughput(benchmark::State& state) {
    auto keyboard = midisys::addVirtualInput("bench flood");
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    MidiIo io(-2, -2);
    for (auto _ : state) {
        state.PauseTiming();
        io.openInput(midisys::findInputDevice(keyboard->name()));
        state.ResumeTiming();
        EventCounter events(io);
        for (std::size_t i = 0; i < n; ++i) keyboard->send({0x90, key(i), 0x40});
        if (!events.waitFor(n)) state.SkipWithError("messages lost");
    }
    state.counters["msgs_per_s"] = benchmark::Counter(
        static_cast<double>(n * static_cast<std::size_t>(state.iterations())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallbackThroughput)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10 000 messages per second for one second, paced: every one must arrive.
void BM_PacedTenThousandPerSecond(benchmark::State& state) {
    auto keyboard = midisys::addVirtualInput("bench paced");
    MidiIo io(-2, -2);
    constexpr std::size_t kMessages = 10000;
    double lost = 0;
    for (auto _ : state) {
        state.PauseTiming();
        io.openInput(midisys::findInputDevice(keyboard->name()));
        state.ResumeTiming();
        EventCounter events(io);
        auto start = Clock::now();
        for (std::size_t i = 0; i < kMessages; ++i) {
            while (Clock::now() < start + std::chrono::microseconds(100 * i)) {}
            keyboard->send({0x90, key(i), 0x40});
        }
        events.waitFor(kMessages, std::chrono::seconds(5));
        lost += static_cast<double>(kMessages - std::min(kMessages, events.count()));
    }
    state.counters["lost"] = lost;
}
BENCHMARK(BM_PacedTenThousandPerSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over JACK: a note through Tembrix Out and Tembrix In into inputList, and, in the same run, a
// note from a JACK client's own output to its own input (the direct connection).
void BM_JackRoundTrip(benchmark::State& state) {
    if (!jacktest::jackdInstalled()) {
        state.SkipWithError("jackd is not installed");
        return;
    }
    jacktest::JackServer server("tembrix-bench-" + std::to_string(::getpid()));
    if (!server.waitReady()) {
        state.SkipWithError("jackd did not start");
        return;
    }
    auto probe = std::make_unique<jacktest::ProbeClient>();
    auto io =
        std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    if (!probe->ok() || io->inputOpen != 1 || io->outputOpen != 1) {
        state.SkipWithError("ports did not open");
        return;
    }
    jack_connect(probe->client(), probe->findPort("Tembrix:out", JackPortIsOutput).c_str(),
                 probe->findPort("Tembrix:in", JackPortIsInput).c_str());
    jack_connect(probe->client(), probe->outName().c_str(), probe->inName().c_str());
    EventCounter events(*io);
    std::size_t sent = 0;
    // The connections take effect in a later period: wait for a first note to come through.
    for (auto end = Clock::now() + std::chrono::seconds(5); events.count() == 0 && Clock::now() < end; ++sent) {
        if (io->sendShort(0x403C90) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sent = events.count();
    std::vector<double> tembrix, direct;
    for (auto _ : state) {
        auto start = Clock::now();
        if (io->sendShort(0x400090u | static_cast<uint32_t>(key(sent)) << 8) != 0) break;
        ++sent;
        if (!events.waitFor(sent, std::chrono::seconds(2))) {
            state.SkipWithError("a message was lost");
            break;
        }
        tembrix.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());

        start = Clock::now();
        const std::size_t before = probe->received().size();
        probe->queue({0x90, key(sent), 0x40});
        while (probe->received().size() == before && Clock::now() < start + std::chrono::seconds(2)) {}
        direct.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportPercentiles(state, tembrix, "tembrix_");
    reportPercentiles(state, direct, "direct_");
    io.reset();
    probe.reset();
}
BENCHMARK(BM_JackRoundTrip)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
