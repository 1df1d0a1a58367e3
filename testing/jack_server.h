#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testing/jack_test_cycle.h"
#include "testing/value_ring.h"

namespace tembrix::jacktest {

#if defined(__SANITIZE_THREAD__)
#define TEMBRIX_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEMBRIX_UNDER_TSAN 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TEMBRIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEMBRIX_UNDER_ASAN 1
#endif
#endif

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define TEMBRIX_UNDER_RTSAN 1
#endif
#endif

// Frames per JACK period: 64 (1.3 ms at 48 kHz); under a sanitizer, whose slowed clients miss
// such short periods on a loaded machine (JACK then drops or repeats their data), 1024. Tests of
// what the program does rather than of its timing can take the long periods always.
inline constexpr const char* kLongPeriodFrames = "1024";
#if defined(TEMBRIX_UNDER_TSAN) || defined(TEMBRIX_UNDER_ASAN) || defined(TEMBRIX_UNDER_RTSAN)
inline constexpr const char* kPeriodFrames = kLongPeriodFrames;
#else
inline constexpr const char* kPeriodFrames = "64";
#endif

// TEMBRIX_TEST_RUNNING_SERVER=1: the tests use the server that runs (PipeWire through pw-jack,
// testing/in_private_pipewire.sh) instead of starting their own.
inline bool useRunningServer() {
    const char* flag = std::getenv("TEMBRIX_TEST_RUNNING_SERVER");
    return flag != nullptr && std::string(flag) == "1";
}

// Whether the JACK tests can run: jackd is on the path (or the running server is to be used).
inline bool jackdInstalled() {
    if (useRunningServer()) return true;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (::access((dirs.substr(start, end - start) + "/jackd").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A JACK server with the dummy driver under a name of its own, found by clients of this
// process through JACK_DEFAULT_SERVER, and stopped by its process id; or the running server
// (useRunningServer), which is neither started nor stopped.
class JackServer {
public:
    explicit JackServer(const std::string& name, const char* periodFrames = kPeriodFrames) : name_(name) {
        if (useRunningServer()) return;
        // No thread of the program reads the environment meanwhile: the fixtures stop the
        // program's server watch before they start a server under a new name.
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        // TEMBRIX_JACKD_LOG names a file for jackd's messages (xruns and the like).
        const char* log = std::getenv("TEMBRIX_JACKD_LOG");
        if (log == nullptr) log = "/dev/null";
        // A server may start while the test's clients run their threads: the child calls only
        // what is safe between fork and exec (testing/child_exec.h), no stdio.
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies (a crash, a timeout's kill) takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Should the redirection fail, jackd's messages go to the test's own streams.
            const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0666);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
                if (out > STDERR_FILENO) ::close(out);
            }
            ::execlp("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", periodFrames,
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~JackServer() { stop(); }

    // Waits until a client can connect (it takes about a second).
    bool waitReady(std::chrono::seconds timeout = std::chrono::seconds(20)) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            jack_status_t status;
            jack_client_t* probe = jack_client_open("tembrix-test-ready", JackNoStartServer, &status);
            if (probe != nullptr) {
                jack_client_close(probe);
                return true;
            }
            int exitStatus;
            if (!useRunningServer() && (pid_ <= 0 || ::waitpid(pid_, &exitStatus, WNOHANG) == pid_)) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int exitStatus;
        while (::waitpid(pid_, &exitStatus, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &exitStatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// A JACK client of the test. With ports, it has a MIDI output "out" and input "in": what
// arrives at "in" is recorded and, when echo is on, sent on at "out" in the same period;
// queued messages go out at "out" in the next period. Its process callback never blocks (a
// client that misses its period stalls the whole graph): messages cross threads through
// lock-free ring buffers. Without ports it only makes connections.
class ProbeClient {
public:
    explicit ProbeClient(bool withPorts = true) {
        jack_status_t status;
        client_ = jack_client_open("probe", JackNoStartServer, &status);
        if (client_ == nullptr || !withPorts) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &ProbeClient::process, this);
        jack_activate(client_);
    }
    ~ProbeClient() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }
    bool hasPorts() const { return in_ != nullptr && out_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string inName() const { return jack_port_name(in_); }
    std::string outName() const { return jack_port_name(out_); }

    void setEcho(bool on) { echo_ = on; }
    // One short message (up to 3 bytes) for the next period.
    void queue(const std::vector<uint8_t>& message) {
        Record record{static_cast<uint8_t>(std::min<std::size_t>(message.size(), 3)), {}};
        std::copy_n(message.begin(), record.size, record.bytes);
        toSend_.push(record);
    }
    // Every short message heard at "in" so far.
    std::vector<std::vector<uint8_t>> received() {
        Record record{};
        while (heard_.pop(record)) received_.emplace_back(record.bytes, record.bytes + record.size);
        return received_;
    }
    // The first port of the MIDI system whose name holds part, of the given direction.
    std::string findPort(const char* part, unsigned long flags) {
        const char** ports = jack_get_ports(client_, part, JACK_DEFAULT_MIDI_TYPE, flags);
        std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
        if (ports != nullptr) jack_free(ports);
        return name;
    }

private:
    struct Record {  // one short message
        uint8_t size;
        uint8_t bytes[3];
    };
    static constexpr std::size_t kRingRecords = 1 << 14;

    static int process(jack_nframes_t frames, void* arg) {
        const TestCycle cycle;
        auto* self = static_cast<ProbeClient*>(arg);
        void* inBuffer = jack_port_get_buffer(self->in_, frames);
        void* outBuffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(outBuffer);
        Record record{};
        while (self->toSend_.pop(record)) jack_midi_event_write(outBuffer, 0, record.bytes, record.size);
        const uint32_t count = jack_midi_get_event_count(inBuffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, inBuffer, i) != 0 || event.size > 3) continue;
            record.size = static_cast<uint8_t>(event.size);
            std::copy_n(event.buffer, event.size, record.bytes);
            self->heard_.push(record);
            if (self->echo_) jack_midi_event_write(outBuffer, event.time, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    test::ValueRing<Record> toSend_{kRingRecords};  // test thread -> process callback
    test::ValueRing<Record> heard_{kRingRecords};   // process callback -> test thread
    std::atomic<bool> echo_{false};
    std::vector<std::vector<uint8_t>> received_;  // test thread only
};

}  // namespace tembrix::jacktest
