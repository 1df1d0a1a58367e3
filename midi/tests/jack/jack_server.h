#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tembrix::jacktest {

inline bool jackdInstalled() {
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
// process through JACK_DEFAULT_SERVER, and stopped by its process id.
class JackServer {
public:
    explicit JackServer(const std::string& name) : name_(name) {
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            // A generous client timeout, so that clients slowed by a sanitizer are not dropped.
            ::execlp("jackd", "jackd", "-t", "10000", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "64",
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
            if (pid_ <= 0 || ::waitpid(pid_, &exitStatus, WNOHANG) == pid_) {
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

// A JACK client of the test with a MIDI output "out" and input "in". What arrives at "in" is
// recorded and, when echo is on, sent on at "out" in the same period; queued messages go out
// at "out" in the next period.
class ProbeClient {
public:
    ProbeClient() {
        jack_status_t status;
        client_ = jack_client_open("probe", JackNoStartServer, &status);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &ProbeClient::process, this);
        jack_activate(client_);
    }
    ~ProbeClient() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr && in_ != nullptr && out_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string inName() const { return jack_port_name(in_); }
    std::string outName() const { return jack_port_name(out_); }

    void setEcho(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        echo_ = on;
    }
    void queue(std::vector<uint8_t> message) {
        std::lock_guard<std::mutex> lock(mutex_);
        outgoing_.push_back(std::move(message));
    }
    std::vector<std::vector<uint8_t>> received() {
        std::lock_guard<std::mutex> lock(mutex_);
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
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<ProbeClient*>(arg);
        void* inBuffer = jack_port_get_buffer(self->in_, frames);
        void* outBuffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(outBuffer);
        std::lock_guard<std::mutex> lock(self->mutex_);
        for (auto& message : self->outgoing_)
            jack_midi_event_write(outBuffer, 0, message.data(), message.size());
        self->outgoing_.clear();
        const uint32_t count = jack_midi_get_event_count(inBuffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, inBuffer, i) != 0) continue;
            self->received_.emplace_back(event.buffer, event.buffer + event.size);
            if (self->echo_) jack_midi_event_write(outBuffer, event.time, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::mutex mutex_;  // the process callback and the test
    bool echo_ = false;
    std::vector<std::vector<uint8_t>> outgoing_;
    std::vector<std::vector<uint8_t>> received_;
};

}  // namespace tembrix::jacktest
