#pragma once

// The sweep's own JACK clients, on a server named explicitly (the sweep never sets
// JACK_DEFAULT_SERVER for itself): a keyboard that plays numbered notes, a MIDI listener that
// keeps the note-ons it hears, and an ear on an audio port that tells the first loud cycle after
// it is armed. Their process callbacks never block or allocate: what they play and hear crosses to
// the sweep's thread through lock-free rings. Times are the monotonic clock in µs (monotonicUs),
// read alike on the process threads and the sweep's.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/jack_test_cycle.h"
#include "testing/value_ring.h"

namespace tembrix::sweep {

// The monotonic clock in µs: a vDSO read, safe on a process thread.
inline uint64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Milliseconds from one monotonicUs time to another.
inline double msBetween(uint64_t fromUs, uint64_t toUs) {
    return (static_cast<double>(toUs) - static_cast<double>(fromUs)) / 1000.0;
}

// A client of the named server under exactly this name, or null (no server, or the name taken).
inline jack_client_t* openClient(const std::string& server, const char* name) {
    jack_status_t status;
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName);
    return jack_client_open(name, options, &status, server.c_str());
}

// Whether a port of that exact name is there.
inline bool portThere(jack_client_t* client, const char* name) {
    return client != nullptr && jack_port_by_name(client, name) != nullptr;
}

// Whether from is connected to to.
inline bool connected(jack_client_t* client, const char* from, const char* to) {
    jack_port_t* port = client != nullptr ? jack_port_by_name(client, from) : nullptr;
    return port != nullptr && jack_port_connected_to(port, to) != 0;
}

// Note serial k of a numbered performance: 24 notes from C3 up, each velocity 1 to 127 in turn,
// so that 3048 notes in a row differ in (note, velocity).
inline uint8_t noteOfSerial(uint32_t serial) { return static_cast<uint8_t>(48 + serial % 24); }
inline uint8_t velocityOfSerial(uint32_t serial) { return static_cast<uint8_t>(1 + (serial / 24) % 127); }

struct PlayedNote {
    uint32_t serial = 0;
    uint64_t sentUs = 0;  // the cycle it went out in
};

// A keyboard: client `name` with the MIDI output "out". While playing, a note-on every
// strideCycles cycles at the cycle's first frame, its note-off half-way to the next. Numbered:
// note serial k as noteOfSerial/velocityOfSerial, the serials counting on across pauses, each
// note-on kept as played; otherwise middle C at velocity 100 each time.
class Keys {
public:
    Keys(const std::string& server, const char* name, uint32_t strideCycles, bool numbered)
        : stride_(std::max<uint32_t>(strideCycles, 2)), numbered_(numbered) {
        client_ = openClient(server, name);
        if (client_ == nullptr) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Keys::process, this);
        if (out_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~Keys() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string outName() const { return jack_port_name(out_); }
    void play(bool on) { playing_.store(on); }
    // The note-ons played since the last call.
    std::vector<PlayedNote> takePlayed() {
        std::vector<PlayedNote> notes;
        PlayedNote note;
        while (played_.pop(note)) notes.push_back(note);
        return notes;
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        const jacktest::TestCycle cycle;
        auto* self = static_cast<Keys*>(arg);
        void* buffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(buffer);
        if (!self->playing_.load()) {
            self->cycle_ = 0;
            return 0;
        }
        const uint32_t phase = self->cycle_++ % self->stride_;
        if (phase == self->stride_ / 2 && self->sounding_) {
            const uint8_t off[3] = {0x80, self->note_, 64};
            jack_midi_event_write(buffer, 0, off, 3);
            self->sounding_ = false;
        }
        if (phase != 0) return 0;
        uint8_t velocity = 100;
        self->note_ = 60;
        if (self->numbered_) {
            self->note_ = noteOfSerial(self->serial_);
            velocity = velocityOfSerial(self->serial_);
        }
        const uint8_t on[3] = {0x90, self->note_, velocity};
        if (jack_midi_event_write(buffer, 0, on, 3) != 0) return 0;
        self->sounding_ = true;
        if (self->numbered_) self->played_.push({self->serial_++, monotonicUs()});
        return 0;
    }

    uint32_t stride_;
    bool numbered_;
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::atomic<bool> playing_{false};
    test::ValueRing<PlayedNote> played_{1 << 14};  // process callback -> sweep thread
    // The process callback's own:
    uint32_t cycle_ = 0;
    uint32_t serial_ = 0;
    uint8_t note_ = 60;
    bool sounding_ = false;
};

struct HeardNote {
    uint8_t note = 0;
    uint8_t velocity = 0;
    uint64_t heardUs = 0;
};

// Keeps the note-ons (velocity above 0) that its MIDI input "in" hears, on any channel.
class NoteListener {
public:
    NoteListener(const std::string& server, const char* name) {
        client_ = openClient(server, name);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &NoteListener::process, this);
        if (in_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~NoteListener() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    NoteListener(const NoteListener&) = delete;
    NoteListener& operator=(const NoteListener&) = delete;

    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string inName() const { return jack_port_name(in_); }
    // The note-ons heard since the last call.
    std::vector<HeardNote> takeHeard() {
        std::vector<HeardNote> notes;
        HeardNote note;
        while (heard_.pop(note)) notes.push_back(note);
        return notes;
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        const jacktest::TestCycle cycle;
        auto* self = static_cast<NoteListener*>(arg);
        void* buffer = jack_port_get_buffer(self->in_, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3) continue;
            if ((event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) continue;
            self->heard_.push({event.buffer[1], event.buffer[2], monotonicUs()});
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    test::ValueRing<HeardNote> heard_{1 << 15};  // process callback -> sweep thread
};

// Listens to audio at its input "in": once armed, the time of the first cycle whose peak passes
// the threshold; and always the time of the last such cycle (to wait for silence).
class Ear {
public:
    Ear(const std::string& server, const char* name, float threshold) : threshold_(threshold) {
        client_ = openClient(server, name);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Ear::process, this);
        if (in_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~Ear() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    Ear(const Ear&) = delete;
    Ear& operator=(const Ear&) = delete;

    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string inName() const { return jack_port_name(in_); }
    void arm() {
        heard_.store(false);
        armed_.store(true);
    }
    bool heard() const { return heard_.load(); }
    uint64_t heardUs() const { return heardUs_.load(); }  // valid once heard()
    uint64_t lastLoudUs() const { return lastLoudUs_.load(); }

private:
    static int process(jack_nframes_t frames, void* arg) {
        const jacktest::TestCycle cycle;
        auto* self = static_cast<Ear*>(arg);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(self->in_, frames));
        float peak = 0;
        for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
        if (peak <= self->threshold_) return 0;
        const uint64_t now = monotonicUs();
        self->lastLoudUs_.store(now);
        if (self->armed_.load() && !self->heard_.load()) {
            self->heardUs_.store(now);
            self->heard_.store(true);
            self->armed_.store(false);
        }
        return 0;
    }

    float threshold_;
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<bool> heard_{false};
    std::atomic<uint64_t> heardUs_{0};
    std::atomic<uint64_t> lastLoudUs_{0};
};

}  // namespace tembrix::sweep
