// The relay inside our JACK client's cycle, measured on a JACK server against a direct JACK
// connection in the same run:
// - BM_AddedLatency/<frames>: one sender plays notes (each at a frame offset of its own) to a
//   receiver directly and, at the same time, through Tembrix (the relay dialog's logic on a
//   dialog thread, "Tembrix In" to "Tembrix Out") to a second receiver. Added latency: the
//   frame a note came out of Tembrix minus the frame it reached the direct receiver; reported
//   in ms (p50, p99, max), with how many notes came out at another offset than they went in.
// - BM_IdleCpu: the tembrix program relaying and idle (tembrix --no-gui) beside an empty JACK
//   client, each a process of its own: processor time over 10 s, in % of one core.
// Starts jackd -d dummy at 48 kHz with the period given, or with TEMBRIX_BENCH_RUNNING_SERVER=1
// takes the running server (under pw-jack, PIPEWIRE_QUANTUM sets the period). Under
// flock /tmp/tembrix-jack.lock: build/<preset>/bench/jack/bench_jack
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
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
using test::waitFor;

bool onRunningServer() {
    const char* flag = std::getenv("TEMBRIX_BENCH_RUNNING_SERVER");
    return flag != nullptr && std::string(flag) == "1";
}

// jackd at the period given, under a name of its own, unless the running server is to be used.
class Server {
public:
    explicit Server(int frames) {
        if (onRunningServer()) return;
        const std::string name = "tembrix-bench-" + std::to_string(::getpid()) + "-" + std::to_string(frames);
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): before the clients open
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
            if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
            const std::string period = std::to_string(frames);
            ::execlp("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", period.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        waitFor([] { return midisys::closeGoneSystems(); }, 2s);
    }
    bool ready() {
        return waitFor(
            [] {
                jack_status_t status;
                jack_client_t* probe = jack_client_open("bench-ready", JackNoStartServer, &status);
                if (probe == nullptr) return false;
                jack_client_close(probe);
                return true;
            },
            20s);
    }

private:
    pid_t pid_ = -1;
};

// A scratch folder holding the shipped tunings.
class Folder {
public:
    Folder() : old_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("tembrix-jack-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
            if (entry.path().extension() == ".tux") fs::copy_file(entry.path(), dir_ / entry.path().filename());
        fs::current_path(dir_);
        openLog(0);
    }
    ~Folder() {
        closeLog();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path old_, dir_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

int pcChannelOf(int key) { return pcChannel(key % 12); }

void BM_AddedLatency(benchmark::State& state) {
    if (!onRunningServer() && !jacktest::jackdInstalled()) {
        state.SkipWithError("jackd is not installed");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    Folder folder;
    Server server(frames);
    if (!server.ready()) {
        state.SkipWithError("no JACK server");
        return;
    }
    jacktest::MidiSender keys("keys");
    jacktest::MidiReceiver direct("direct");
    jacktest::MidiReceiver through("through");
    HeadlessHost host;
    auto core = std::make_unique<TembrixDlgCore>(host);
    host.attach(core.get());
    host.addTuningFile("just5.tux");
    host.setTuningFileChecked(0, true);
    core->settings().inPort = midisys::findInputDevice("Tembrix In");
    core->settings().outPort = midisys::findOutputDevice("Tembrix Out");
    std::thread dialog([&] {
        host.postCommand(dlg::kStartRelay);
        host.runModal();
    });
    const bool connected =
        jack_connect(keys.client(), keys.outName().c_str(), direct.inName().c_str()) == 0 &&
        waitFor([&] { return jack_connect(keys.client(), keys.outName().c_str(), "Tembrix:in") == 0; }) &&
        waitFor([&] { return jack_connect(through.client(), "Tembrix:out", through.inName().c_str()) == 0; }) &&
        waitFor([] {
            return test::readFile("blah.dbg").find("Relaying inside the JACK process cycle.") != std::string::npos;
        });
    const uint32_t period = jack_get_buffer_size(keys.client());
    state.counters["period_frames"] = period;
    std::this_thread::sleep_for(100ms);

    constexpr int kNotes = 400;
    const uint64_t xrunsBefore = rt::overloadCount(rt::Overload::kCycleLate);
    // One note a cycle at most (the sender sends one batch a cycle), at varying times.
    const auto periodTime = std::chrono::microseconds(1000000LL * period / jack_get_sample_rate(keys.client()));
    for (auto _ : state) {
        if (!connected) break;
        for (int i = 0; i < kNotes; ++i) {
            const auto key = static_cast<uint8_t>(36 + i % 48);
            const auto offset = static_cast<uint32_t>((i * 37) % static_cast<int>(period));
            std::vector<TimedMessage> batch;
            if (i > 0 && offset > 0)
                batch.push_back(jacktest::at(0, {0x80, static_cast<uint8_t>(36 + (i - 1) % 48), 64}));
            batch.push_back(jacktest::at(offset, {0x90, key, 90}));
            keys.queue(batch);
            std::this_thread::sleep_for(periodTime + std::chrono::microseconds(500 + (i * 7919) % 3000));
        }
        waitFor([&] { return keys.sent().size() >= 2 * kNotes - 1; });
        std::this_thread::sleep_for(300ms);
    }
    host.postCommand(dlg::kCancel);
    dialog.join();

    // The note-ons heard, in order, directly and through Tembrix (moved to their pitch class's channel).
    std::vector<TimedMessage> heardDirect, heardThrough;
    for (const TimedMessage& m : direct.received())
        if (m.bytes[0] == 0x90) heardDirect.push_back(m);
    for (const TimedMessage& m : through.received())
        if ((m.bytes[0] & 0xF0) == 0x90 && m.size == 3 && (m.bytes[0] & 0x0F) == pcChannelOf(m.bytes[1]))
            heardThrough.push_back(m);
    // Each note heard directly against the same key heard through Tembrix nearest in time (a note
    // lost on one side, as a loaded machine's xrun may lose one, leaves the others paired).
    std::vector<double> added;
    int otherOffset = 0;
    int otherCycle = 0;
    const double msPerFrame = 1000.0 / jack_get_sample_rate(keys.client());
    const auto window = static_cast<int32_t>(20 * period);
    std::vector<bool> used(heardThrough.size(), false);
    for (const TimedMessage& d : heardDirect) {
        std::size_t best = heardThrough.size();
        for (std::size_t j = 0; j < heardThrough.size(); ++j) {
            const int32_t gap = static_cast<int32_t>(heardThrough[j].frame() - d.frame());
            if (used[j] || heardThrough[j].bytes[1] != d.bytes[1] || gap < -window || gap > window) continue;
            if (best == heardThrough.size() ||
                std::abs(gap) < std::abs(static_cast<int32_t>(heardThrough[best].frame() - d.frame())))
                best = j;
        }
        if (best == heardThrough.size()) continue;
        used[best] = true;
        const TimedMessage& t = heardThrough[best];
        added.push_back(static_cast<int32_t>(t.frame() - d.frame()) * msPerFrame);
        if (t.offset != d.offset) ++otherOffset;
        if (t.cycleFrame != d.cycleFrame) ++otherCycle;
    }
    const std::size_t n = added.size();
    state.counters["notes"] = static_cast<double>(n);
    state.counters["lost"] = kNotes - static_cast<double>(n);
    state.counters["added_p50_ms"] = percentile(added, 0.5);
    state.counters["added_p99_ms"] = percentile(added, 0.99);
    state.counters["added_max_ms"] = added.empty() ? -1 : *std::max_element(added.begin(), added.end());
    state.counters["other_offset"] = otherOffset;
    state.counters["other_cycle"] = otherCycle;
    state.counters["xruns"] = static_cast<double>(rt::overloadCount(rt::Overload::kCycleLate) - xrunsBefore);
    core.reset();
}
BENCHMARK(BM_AddedLatency)->Arg(64)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time of a process so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
        if (std::freopen("spawned-stderr.txt", "w", stderr) == nullptr) ::_exit(126);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

void BM_IdleCpu(benchmark::State& state) {
    if (!onRunningServer() && !jacktest::jackdInstalled()) {
        state.SkipWithError("jackd is not installed");
        return;
    }
    Folder folder;
    Server server(64);
    if (!server.ready()) {
        state.SkipWithError("no JACK server");
        return;
    }
    const pid_t tembrix = spawn(
        {TEMBRIX_BINARY, "--no-gui", "--dir", folder.path().string(), "--in", "Tembrix In", "--out", "Tembrix Out"},
        folder.path());
    const pid_t empty = spawn({JACK_EMPTY_CLIENT}, folder.path());
    jack_status_t status;
    jack_client_t* watch = jack_client_open("watch", JackNoStartServer, &status);
    const bool up = watch != nullptr && waitFor(
                                            [&] {
                                                return jack_port_by_name(watch, "Tembrix:in") != nullptr &&
                                                       jack_port_by_name(watch, "empty:in") != nullptr;
                                            },
                                            20s);
    if (watch != nullptr) jack_client_close(watch);
    std::this_thread::sleep_for(1s);  // start-up over
    for (auto _ : state) {
        if (!up) break;
        const double t0 = cpuSeconds(tembrix), e0 = cpuSeconds(empty);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(10s);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["tembrix_cpu_percent"] = 100 * (cpuSeconds(tembrix) - t0) / seconds;
        state.counters["empty_client_cpu_percent"] = 100 * (cpuSeconds(empty) - e0) / seconds;
    }
    end(tembrix);
    end(empty);
    if (!up) state.SkipWithError("the clients did not come up");
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
