// Where our JACK client's cycle spends its time, phase by phase: the relay dialog's logic relays
// "Tembrix In" into the built-in synth ("Tembrix GM Synth", which renders in the same cycle)
// inside the process cycle of a jackd started here (dummy driver, 64 frames at 48 kHz: a period
// of 1333 us), with 100 tuning files checked (the shipped ones that bend, copied round under
// names of their own). A sender client plays into "Tembrix:in"; our client times every cycle
// (JackClient::timeCycles: the monotonic clock at the cycle's start, around the relay and at its
// end). The phases, one benchmark each, in this order:
// - idle: relaying, nothing played (5 s);
// - steady: a melody of 5 notes a second, legato, over chords of 3 every 800 ms (8 s);
// - chord: 10 note-ons in one cycle, released 60 ms later (100 times);
// - panic: a keyboard's "all notes off", 2048 note-offs (every channel and key) in one cycle,
//   80 ms after a chord of 10 (60 times);
// - patch_change: a program change from the keyboard, which the relay sends on every channel,
//   over a chord sounding (100 times);
// - restart: "Stop Relay", then "Start Relay" (8 times).
// Per phase: the cycle's processing time (total; relay: the relay's pass; synth: the synth's
// render of the cycle's messages and audio) at p50, p99 and max in us, the cycles of the phase
// that took longer than the period ("late", all of them, events or not) and the xruns the server
// reported meanwhile (our client's xrun callback: any client's miss counts, and a machine busy
// with other work, another JACK server above all, makes them without a late cycle of ours).
// idle, steady and restart count every cycle of the phase; chord, panic and patch_change the
// cycles their messages came in (rest_max_us: the longest other cycle of the phase). A table of it
// all follows the benchmarks' output.
// Under flock /tmp/tembrix-jack.lock (the JACK tests and benches share the machine):
//   flock /tmp/tembrix-jack.lock build/<preset>/bench/jack/bench_cycle_phases
// --benchmark_filter=panic runs one phase alone (after the set-up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/cycle_timing.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"
#include "platform/synth/synth_backend.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "rt/overload.h"
#include "testing/jack_probes.h"
#include "testing/jack_server.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using jacktest::TimedMessage;
using midisys::CycleTiming;
using test::waitFor;

constexpr int kTuningFiles = 100;
constexpr const char* kRelaying = "Relaying inside the JACK process cycle.";

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TimedMessage message(uint32_t offset, uint8_t status, uint8_t data1, uint8_t data2) {
    return jacktest::at(offset, {status, data1, data2});
}

// The relay into the built-in synth on its own jackd, a sender at "Tembrix:in", and the timing.
class Session {
public:
    Session() : old_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("tembrix-cycle-phases-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeTuningFiles();
        fs::current_path(dir_);
        openLog(0);
    }
    ~Session() {
        if (client_) client_->timeCycles(nullptr);
        if (dialog_.joinable()) {
            host_.postCommand(dlg::kCancel);
            dialog_.join();
        }
        core_.reset();
        client_.reset();
        keys_.reset();
        server_.reset();
        waitFor([] { return midisys::closeGoneSystems(); }, 2s);
        closeLog();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

    // "" once relaying in the cycle, else what went wrong.
    std::string start() {
        if (!jacktest::jackdInstalled()) return "jackd is not installed";
        server_ = std::make_unique<jacktest::JackServer>("tembrix-phases-" + std::to_string(::getpid()), "64");
        if (!server_->waitReady()) return "jackd did not start";
        synth::registerSynthBackend();
        keys_ = std::make_unique<jacktest::MidiSender>("keys");
        if (!keys_->ok()) return "the sender did not open";
        core_ = std::make_unique<TembrixDlgCore>(host_);
        host_.attach(core_.get());
        for (int i = 0; i < kTuningFiles; ++i) host_.addTuningFile(fileName(i));
        for (int i = 0; i < host_.tuningFileCount(); ++i) host_.setTuningFileChecked(i, true);
        core_->settings().inPort = midisys::findInputDevice("Tembrix In");
        core_->settings().outPort = midisys::findOutputDevice("Tembrix GM Synth");
        if (core_->settings().outPort < 0) return "no built-in synth (is a soundfont installed?)";
        dialog_ = std::thread([this] {
            host_.postCommand(dlg::kStartRelay);
            host_.runModal();
        });
        if (!waitFor([&] { return jack_connect(keys_->client(), keys_->outName().c_str(), "Tembrix:in") == 0; }, 20s))
            return "our ports did not appear";
        if (!waitFor([] { return countOf(test::readFile("blah.dbg"), kRelaying) >= 1; }, 20s))
            return "the relay did not take the cycle:\n" + test::readFile("blah.dbg");
        client_ = midisys::jackClient();
        if (!client_) return "our JACK client is gone";
        periodUs_ = 1e6 * jack_get_buffer_size(keys_->client()) / jack_get_sample_rate(keys_->client());
        period_ = jack_get_buffer_size(keys_->client());
        std::this_thread::sleep_for(500ms);  // the first passes over
        return "";
    }
    uint32_t period() const { return period_; }
    double periodUs() const { return periodUs_; }

    // Times the cycles until end() (the previous phase's are forgotten).
    void begin() {
        cycles_.clear();
        eventFrames_.clear();
        overloadsBefore_ = overloads();
        client_->timeCycles(&ring_);
    }
    void end() {
        client_->timeCycles(nullptr);
        collect();
        std::this_thread::sleep_for(100ms);  // the server's xrun reports come on a thread of libjack's
        const std::vector<uint64_t> now = overloads();
        for (std::size_t i = 0; i < now.size(); ++i) overloadsBefore_[i] = now[i] - overloadsBefore_[i];
    }
    // Sends the messages in one cycle and waits until they went out; event: that cycle is one of
    // the phase's events (our client takes them in the cycle they are sent in).
    void play(const std::vector<TimedMessage>& messages, bool event = false) {
        keys_->forgetSent();
        keys_->queue(messages);
        waitFor([&] { return keys_->sent().size() >= messages.size(); }, 2s);
        const std::vector<TimedMessage> sent = keys_->sent();
        if (event && !sent.empty()) eventFrames_.push_back(sent.front().cycleFrame);
    }
    // Waits, taking the timings meanwhile.
    void pause(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            collect();
            std::this_thread::sleep_for(
                std::min<std::chrono::nanoseconds>(20ms, until - std::chrono::steady_clock::now()));
        }
        collect();
    }
    // "Stop Relay", then "Start Relay": true once it relays in the cycle again.
    bool restart() {
        const int runs = countOf(test::readFile("blah.dbg"), kRelaying);
        host_.postCommand(dlg::kStopRelay);
        const auto stopped = [&] {
            collect();
            return !cycles_.empty() && (cycles_.back().flags & CycleTiming::kProcessor) == 0;
        };
        if (!waitFor(stopped, 10s)) return false;
        pause(200ms);
        host_.postCommand(dlg::kStartRelay);
        const bool back = waitFor([&] { return countOf(test::readFile("blah.dbg"), kRelaying) > runs; }, 20s);
        pause(300ms);
        return back;
    }

    const std::vector<CycleTiming>& cycles() const { return cycles_; }
    // For each timed cycle, whether it took one of the phase's events: the first cycle of the
    // event's frame time that took input (a server that misses a period may run two cycles of
    // one frame time).
    std::vector<bool> eventCycles() const {
        std::vector<bool> marks(cycles_.size(), false);
        for (const uint32_t frame : eventFrames_) {
            for (std::size_t i = 0; i < cycles_.size(); ++i) {
                if (cycles_[i].frameTime == frame && cycles_[i].inputs > 0) {
                    marks[i] = true;
                    break;
                }
            }
        }
        return marks;
    }
    std::size_t eventsPlayed() const { return eventFrames_.size(); }
    // Over the phase just ended, as counted: xruns, then the other overloads of the process thread.
    uint64_t overloadsDuring(rt::Overload what) const { return overloadsBefore_[static_cast<std::size_t>(what)]; }
    uint64_t timingsDropped() const { return client_->cycleTimingsDropped(); }

private:
    static std::string fileName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%03d.tux", i);
        return name;
    }
    // The shipped files that bend (each then loads in 12 keys), copied round.
    void writeTuningFiles() {
        std::vector<fs::path> bending;
        for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
            if (entry.path().extension() == ".tux" && entry.path().filename() != "equal.tux")
                bending.push_back(entry.path());
        std::sort(bending.begin(), bending.end());
        for (int i = 0; i < kTuningFiles; ++i)
            fs::copy_file(bending[static_cast<std::size_t>(i) % bending.size()], dir_ / fileName(i));
    }
    static std::vector<uint64_t> overloads() {
        std::vector<uint64_t> counts(static_cast<std::size_t>(rt::Overload::kCount));
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = rt::overloadCount(static_cast<rt::Overload>(i));
        return counts;
    }
    void collect() {
        CycleTiming t;
        while (ring_.pop(t)) cycles_.push_back(t);
    }

    fs::path old_, dir_;
    std::unique_ptr<jacktest::JackServer> server_;
    std::unique_ptr<jacktest::MidiSender> keys_;
    HeadlessHost host_;
    std::unique_ptr<TembrixDlgCore> core_;
    std::thread dialog_;
    std::shared_ptr<midisys::JackClient> client_;
    uint32_t period_ = 0;
    double periodUs_ = 0;
    midisys::CycleTimingRing ring_{1 << 15};  // 43 s of cycles; drained every 20 ms
    std::vector<CycleTiming> cycles_;
    std::vector<uint32_t> eventFrames_;  // the frame times of the phase's event cycles
    std::vector<uint64_t> overloadsBefore_;
};

// --- The phases ---

const uint8_t kChords[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};  // C Am F G
const uint8_t kMelody[] = {72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 76, 74, 72, 69, 71, 67};

void idle(Session& s) { s.pause(5s); }

void steady(Session& s) {
    const uint8_t* chord = nullptr;
    int melodyNote = -1;
    for (int step = 0; step < 40; ++step) {  // 200 ms a step
        std::vector<TimedMessage> batch;
        if (step % 4 == 0) {
            const uint8_t* next = kChords[(step / 4) % 4];
            for (int i = 0; chord != nullptr && i < 3; ++i) batch.push_back(message(3, 0x80, chord[i], 64));
            for (int i = 0; i < 3; ++i) batch.push_back(message(static_cast<uint32_t>(5 + 7 * i), 0x90, next[i], 70));
            chord = next;
        }
        const uint8_t key = kMelody[step % 16];
        if (melodyNote >= 0) batch.push_back(message(30, 0x80, static_cast<uint8_t>(melodyNote), 64));
        batch.push_back(message(31, 0x90, key, static_cast<uint8_t>(80 + step % 20)));
        melodyNote = key;
        s.play(batch);
        s.pause(std::chrono::milliseconds(190 + (step * 37) % 21));
    }
    std::vector<TimedMessage> release{message(0, 0x80, static_cast<uint8_t>(melodyNote), 64)};
    for (int i = 0; chord != nullptr && i < 3; ++i) release.push_back(message(0, 0x80, chord[i], 64));
    s.play(release);
    s.pause(200ms);
}

// Two hands' worth of C major over three octaves and a half, moved up by step.
std::vector<TimedMessage> tenNotes(int step, uint8_t status) {
    const uint8_t keys[] = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76};
    std::vector<TimedMessage> batch;
    batch.reserve(std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i)
        batch.push_back(message(static_cast<uint32_t>(2 * i), status, static_cast<uint8_t>(keys[i] + step % 5),
                                status == 0x90 ? 90 : 64));
    return batch;
}

void chord(Session& s) {
    for (int i = 0; i < 100; ++i) {
        s.play(tenNotes(i, 0x90), true);
        s.pause(60ms);
        s.play(tenNotes(i, 0x80));
        s.pause(40ms);
    }
}

void panic(Session& s) {
    std::vector<TimedMessage> allOff;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            allOff.push_back(message(0, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0));
    for (int i = 0; i < 60; ++i) {
        s.play(tenNotes(i, 0x90));
        s.pause(80ms);
        s.play(allOff, true);
        s.pause(120ms);
    }
}

void patchChange(Session& s) {
    const uint8_t programs[] = {0, 4, 19, 48, 73, 0, 6, 52};
    s.play({message(0, 0x90, 60, 80), message(0, 0x90, 64, 80), message(0, 0x90, 67, 80)});
    for (int i = 0; i < 100; ++i) {
        s.pause(80ms);
        s.play({jacktest::at(10, {0xC0, programs[i % 8]})}, true);
    }
    s.play({jacktest::at(0, {0xC0, 0}), message(1, 0x80, 60, 64), message(1, 0x80, 64, 64), message(1, 0x80, 67, 64)});
    s.pause(200ms);
}

bool restart(Session& s) {
    for (int i = 0; i < 8; ++i)
        if (!s.restart()) return false;
    return true;
}

// --- The figures ---

struct Figures {
    double p50 = -1, p99 = -1, max = -1;
};

Figures figuresOf(std::vector<double> us) {
    if (us.empty()) return {};
    std::sort(us.begin(), us.end());
    const auto at = [&](double p) {
        return us[std::min(us.size() - 1, static_cast<std::size_t>(p * static_cast<double>(us.size())))];
    };
    return {at(0.5), at(0.99), us.back()};
}

double us(uint64_t from, uint64_t to) { return static_cast<double>(to - from) / 1000.0; }

struct Row {
    std::string phase;
    std::size_t cycles = 0;
    Figures total, relay, synth;
    double restMax = -1;
    std::size_t late = 0;  // cycles of the phase, events or not, longer than the period
    uint64_t xruns = 0;
};
std::vector<Row> rows;

void report(benchmark::State& state, Session& s, const std::string& name, bool eventsOnly) {
    std::vector<double> total, relay, synth, io;
    double restMax = -1;
    std::size_t late = 0;
    const std::vector<bool> isEvent = s.eventCycles();
    for (std::size_t i = 0; i < s.cycles().size(); ++i) {
        const CycleTiming& t = s.cycles()[i];
        if (us(t.startNs, t.endNs) > s.periodUs()) ++late;
        if (eventsOnly && !isEvent[i]) {
            restMax = std::max(restMax, us(t.startNs, t.endNs));
            continue;
        }
        total.push_back(us(t.startNs, t.endNs));
        relay.push_back(us(t.relayStartNs, t.relayEndNs));
        synth.push_back(us(t.relayEndNs, t.endNs));
        io.push_back(us(t.startNs, t.relayStartNs));
    }
    Row row{name,
            total.size(),
            figuresOf(total),
            figuresOf(relay),
            figuresOf(synth),
            restMax,
            late,
            s.overloadsDuring(rt::Overload::kCycleLate)};
    const auto put = [&](const char* part, const Figures& f) {
        state.counters[std::string(part) + "_p50_us"] = f.p50;
        state.counters[std::string(part) + "_p99_us"] = f.p99;
        state.counters[std::string(part) + "_max_us"] = f.max;
    };
    put("total", row.total);
    put("relay", row.relay);
    put("synth", row.synth);
    state.counters["io_max_us"] = figuresOf(io).max;  // the sends and inputs taken before the relay
    if (eventsOnly) state.counters["rest_max_us"] = restMax;
    state.counters["cycles"] = static_cast<double>(row.cycles);
    state.counters["late"] = static_cast<double>(row.late);
    state.counters["xruns"] = static_cast<double>(row.xruns);
    state.counters["output_full"] = static_cast<double>(s.overloadsDuring(rt::Overload::kOutputFull));
    state.counters["input_dropped"] = static_cast<double>(s.overloadsDuring(rt::Overload::kInputDropped));
    state.counters["pool_dry"] = static_cast<double>(s.overloadsDuring(rt::Overload::kPoolDry) +
                                                     s.overloadsDuring(rt::Overload::kPoolsExhausted));
    state.counters["timings_dropped"] = static_cast<double>(s.timingsDropped());
    if (eventsOnly && row.cycles != s.eventsPlayed())
        state.SkipWithError("the phase's event cycles were not each timed once");
    rows.push_back(row);
}

void addPhase(Session& s, const std::string& name, const std::function<bool(Session&)>& phase, bool eventsOnly) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&s, name, phase, eventsOnly](benchmark::State& state) {
                                     bool ok = true;
                                     for (auto _ : state) {
                                         s.begin();
                                         ok = phase(s);
                                         s.end();
                                     }
                                     if (!ok) {
                                         state.SkipWithError("the phase did not complete");
                                         return;
                                     }
                                     report(state, s, name, eventsOnly);
                                 })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

template <void (*phase)(Session&)>
bool always(Session& s) {
    phase(s);
    return true;
}

void printTable(const Session& s) {
    std::printf("\nCycle time per phase at %u frames (%.0f us a period), in us: p50 / p99 / max\n", s.period(),
                s.periodUs());
    std::printf("%-13s %7s  %-22s %-22s %-22s %8s %5s %6s\n", "phase", "cycles", "total", "relay", "synth", "rest max",
                "late", "xruns");
    for (const Row& r : rows) {
        const auto f = [](const Figures& x) {
            char text[64];
            std::snprintf(text, sizeof text, "%6.0f /%6.0f /%6.0f", x.p50, x.p99, x.max);
            return std::string(text);
        };
        char rest[16] = "-";
        if (r.restMax >= 0) std::snprintf(rest, sizeof rest, "%.0f", r.restMax);
        std::printf("%-13s %7zu  %-22s %-22s %-22s %8s %5zu %6llu\n", r.phase.c_str(), r.cycles, f(r.total).c_str(),
                    f(r.relay).c_str(), f(r.synth).c_str(), rest, r.late, static_cast<unsigned long long>(r.xruns));
        if (r.phase == "panic" && r.total.max >= 0)
            std::printf("%-13s panic max %.0f us = %.0f %% of the period (goal: under 50 %%)\n", "", r.total.max,
                        100 * r.total.max / s.periodUs());
    }
}

}  // namespace
}  // namespace tembrix

int main(int argc, char** argv) {
    using namespace tembrix;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Session session;
    const std::string problem = session.start();
    if (!problem.empty()) {
        std::fprintf(stderr, "bench_cycle_phases: %s\n", problem.c_str());
        return 1;
    }
    addPhase(session, "idle", always<idle>, false);
    addPhase(session, "steady", always<steady>, false);
    addPhase(session, "chord", always<chord>, true);
    addPhase(session, "panic", always<panic>, true);
    addPhase(session, "patch_change", always<patchChange>, true);
    addPhase(session, "restart", restart, false);
    benchmark::RunSpecifiedBenchmarks();
    printTable(session);
    benchmark::Shutdown();
    return 0;
}
