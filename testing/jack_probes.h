#pragma once

// JACK clients for tests and benchmarks that place and time what they send and hear by frame:
// each message goes out at a chosen frame offset of a cycle, and what comes in is kept with
// the frame time of its cycle (jack_last_frame_time) and its offset. Their process callbacks
// never block: messages cross threads through lock-free queues.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/jack_test_cycle.h"
#include "testing/value_ring.h"

namespace tembrix::jacktest {

using test::ValueRing;

// One MIDI message of up to 3 bytes with where it went out or came in.
struct TimedMessage {
    uint32_t cycleFrame = 0;  // jack_last_frame_time of its cycle
    uint32_t offset = 0;      // frame within the cycle
    uint8_t size = 0;
    uint8_t bytes[3] = {};
    uint32_t frame() const { return cycleFrame + offset; }
    std::vector<uint8_t> message() const { return {bytes, bytes + size}; }
};

// Sends queued messages, each in the next cycle at its own offset (messages queued together go
// out in one cycle); keeps the frame time of the cycle each went out in.
class MidiSender {
public:
    explicit MidiSender(const char* name) {
        jack_status_t status;
        client_ = jack_client_open(name, JackNoStartServer, &status);
        if (client_ == nullptr) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &MidiSender::process, this);
        jack_activate(client_);
    }
    ~MidiSender() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr && out_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string outName() const { return jack_port_name(out_); }
    // The messages (offsets in ascending order) go out together in the next cycle.
    void queue(const std::vector<TimedMessage>& messages) {
        for (const TimedMessage& m : messages) toSend_.push(m);
        batches_.push(static_cast<uint32_t>(messages.size()));
    }
    std::vector<TimedMessage> sent() {
        TimedMessage m;
        while (sent_.pop(m)) sentSoFar_.push_back(m);
        return sentSoFar_;
    }
    // Drops what sent() kept so far (a long run need not keep every message).
    void forgetSent() {
        sent();
        sentSoFar_.clear();
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        const TestCycle cycle;
        auto* self = static_cast<MidiSender*>(arg);
        void* buffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(buffer);
        uint32_t count = 0;
        if (!self->batches_.pop(count)) return 0;
        const uint32_t cycleFrame = jack_last_frame_time(self->client_);
        for (uint32_t i = 0; i < count; ++i) {
            TimedMessage m;
            if (!self->toSend_.pop(m)) break;
            m.offset = std::min<uint32_t>(m.offset, frames - 1);
            m.cycleFrame = cycleFrame;
            jack_midi_event_write(buffer, m.offset, m.bytes, m.size);
            self->sent_.push(m);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    ValueRing<TimedMessage> toSend_{4096};
    ValueRing<uint32_t> batches_{1024};
    ValueRing<TimedMessage> sent_{4096};
    std::vector<TimedMessage> sentSoFar_;
};

inline TimedMessage at(uint32_t offset, std::initializer_list<uint8_t> bytes) {
    TimedMessage m;
    m.offset = offset;
    m.size = static_cast<uint8_t>(std::min<std::size_t>(bytes.size(), 3));
    std::copy_n(bytes.begin(), m.size, m.bytes);
    return m;
}

// Keeps every short message its input hears, with its cycle's frame time and its offset.
class MidiReceiver {
public:
    explicit MidiReceiver(const char* name) {
        jack_status_t status;
        client_ = jack_client_open(name, JackNoStartServer, &status);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &MidiReceiver::process, this);
        jack_activate(client_);
    }
    ~MidiReceiver() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr && in_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string inName() const { return jack_port_name(in_); }
    std::vector<TimedMessage> received() {
        TimedMessage m;
        while (heard_.pop(m)) heardSoFar_.push_back(m);
        return heardSoFar_;
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        const TestCycle cycle;
        auto* self = static_cast<MidiReceiver*>(arg);
        void* buffer = jack_port_get_buffer(self->in_, frames);
        const uint32_t cycleFrame = jack_last_frame_time(self->client_);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3) continue;
            TimedMessage m;
            m.cycleFrame = cycleFrame;
            m.offset = event.time;
            m.size = static_cast<uint8_t>(event.size);
            std::memcpy(m.bytes, event.buffer, event.size);
            self->heard_.push(m);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    ValueRing<TimedMessage> heard_{1 << 16};
    std::vector<TimedMessage> heardSoFar_;
};

// Listens to one audio port: the frame time of the first cycle whose audio passed a threshold.
class AudioEar {
public:
    explicit AudioEar(const char* name, float threshold = 1e-4f) : threshold_(threshold) {
        jack_status_t status;
        client_ = jack_client_open(name, JackNoStartServer, &status);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &AudioEar::process, this);
        jack_activate(client_);
    }
    ~AudioEar() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr && in_ != nullptr; }
    jack_client_t* client() const { return client_; }
    std::string inName() const { return jack_port_name(in_); }
    bool heardSound() const { return heard_.load(); }
    uint32_t firstSoundCycle() const { return firstCycle_.load(); }  // valid once heardSound()
    float peak() const { return peak_.load(); }

private:
    static int process(jack_nframes_t frames, void* arg) {
        const TestCycle cycle;
        auto* self = static_cast<AudioEar*>(arg);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(self->in_, frames));
        float peak = 0;
        for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
        self->peak_.store(std::max(self->peak_.load(), peak));
        if (peak > self->threshold_ && !self->heard_.load()) {
            self->firstCycle_.store(jack_last_frame_time(self->client_));
            self->heard_.store(true);
        }
        return 0;
    }
    float threshold_;
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::atomic<bool> heard_{false};
    std::atomic<uint32_t> firstCycle_{0};
    std::atomic<float> peak_{0};
};

}  // namespace tembrix::jacktest
