#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_services/backend.h"
#include "platform/midi_services/cycle.h"
#include "rt/message_ring.h"
#include "rt/nonblocking.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// Our one JACK client, "Tembrix", on the server that JACK_DEFAULT_SERVER names (the default
// server when it is unset): the MIDI ports "in" and "out" once a device uses them, and the audio
// ports "left" and "right" once the built-in synth sounds through it. It is opened on first use and kept for as
// long as its server runs, so the names, and the connections the user makes to them, stay from
// one relay run to the next.
//
// Threads: the process thread runs process() (real-time safe: it copies input to a lock-free
// queue, or hands the cycle to the processor; queued sends and the synth's audio go out); a
// reader thread of the client hands queued input to the listeners; every other call comes from
// the program's threads and may block for a moment. The server's shutdown only marks the client
// dead; the next jackClient() or closeDeadJackClient() call, on a program's thread, puts it
// aside (never closed: see leaveBehind).
namespace tembrix::midisys {

class JackClient final : public CycleHost {
public:
    static constexpr const char* kName = "Tembrix";

    // Opens the client on the server now named (none when there is none, or when the name is
    // taken: that is logged and shown on the standard error stream once).
    static std::shared_ptr<JackClient> open(const std::string& server);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Closes the client; what still refers to it fails from then on.
    void close();
    // Lets go of a client whose server has gone without a libjack call; it fails from then on.
    void abandon();
    bool dead() const { return dead_.load(std::memory_order_acquire); }
    const std::string& server() const { return server_; }
    uint32_t sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    std::string inPortName() const;   // "Tembrix:in"
    std::string outPortName() const;  // "Tembrix:out"

    // Registers "in" and "out" unless they are there (the first device that uses them does, so
    // they appear once Tembrix relays, and stay). False when they cannot be registered.
    bool registerMidiPorts();
    // The MIDI ports of other clients: sources (outputs, which our input can read) or sinks.
    std::vector<std::string> otherMidiPorts(bool sources);
    bool portExists(const std::string& fullName);
    enum class Link { kMade, kThere, kFailed };
    Link connect(const std::string& source, const std::string& sink);
    void disconnect(const std::string& source, const std::string& sink);
    int connectionCount(const std::string& fullName);

    // What "in" receives goes to every listener, on the reader thread, while no processor takes
    // the cycles. After removeListener returns, the listener is not called again.
    void addListener(InputSink& listener);
    void removeListener(InputSink& listener);

    // Queues one whole message for "out": it goes out at the start of the next cycle. False
    // when the client is dead or the queue stays full for a while.
    bool send(const uint8_t* bytes, std::size_t n);
    // Waits until everything queued has gone out (or the client is dead, or timeout).
    void waitSent(std::chrono::milliseconds timeout);

    // --- CycleHost ---
    void attachProcessor(CycleProcessor& processor) override;
    bool waitTakenOver(std::chrono::milliseconds timeout) override;
    void detachProcessor() override;
    CycleOutput& midiOutput() override { return midiOut_; }

    // The synth: renders into "left" and "right" from the next cycle on. The audio ports are
    // registered on the first attach and then connected to the system playback ports, unless
    // something already connected them; later the user's connections are left alone. False
    // when the ports cannot be registered.
    bool attachRenderer(CycleRenderer& renderer);
    void detachRenderer();  // returns once the renderer runs no more

    uint64_t cyclesRun() const { return cycles_.load(std::memory_order_acquire); }

private:
    JackClient() = default;
    bool start(const std::string& server);
    bool registerAudioPorts();

    // On the process thread. The callback is marked nonblocking, so that the RealtimeSanitizer
    // checks all that a cycle runs (the relay's passes, the synth's render).
    static int processCallback(uint32_t frames, void* self) TEMBRIX_NONBLOCKING;
    int process(uint32_t frames) TEMBRIX_NONBLOCKING;
    void writeQueuedSends();
    std::size_t collectInputs(void* buffer);
    void queueInputs(std::size_t count);
    void renderAudio(uint32_t frames);

    void readInput();  // the reader thread
    void stopReader();
    bool waitFor(const std::atomic<uint64_t>& counter, uint64_t target, std::chrono::milliseconds timeout) const;

    // The MIDI output port's buffer during a cycle.
    class MidiOut final : public CycleOutput {
    public:
        void begin(void* buffer, uint32_t frames);
        bool write(uint32_t offset, const uint8_t* bytes, std::size_t size) override;
        uint32_t written() const { return written_; }

    private:
        void* buffer_ = nullptr;
        uint32_t frames_ = 0;
        uint32_t last_ = 0;
        uint32_t written_ = 0;
    };

    std::string server_;
    std::mutex apiMutex_;  // libjack calls of the program's threads, and close
    jack_client_t* client_ = nullptr;
    bool abandoned_ = false;                 // put aside, never to be closed (apiMutex_)
    std::atomic<jack_port_t*> in_{nullptr};  // in_ stands once out_ does
    std::atomic<jack_port_t*> out_{nullptr};
    std::atomic<jack_port_t*> left_{nullptr};
    std::atomic<jack_port_t*> right_{nullptr};
    std::atomic<bool> dead_{false};
    std::atomic<uint32_t> sampleRate_{48000};

    // Process thread only.
    uint64_t firstFrame_ = 0;
    uint32_t lastFrameTime_ = 0;
    MidiOut midiOut_;
    static constexpr std::size_t kMaxCycleInputs = 4096;
    CycleEvent inputs_[kMaxCycleInputs];

    std::atomic<uint64_t> cycles_{0};
    std::atomic<CycleProcessor*> processor_{nullptr};
    std::atomic<bool> inProcessor_{false};
    std::atomic<uint64_t> processorCycles_{0};
    std::atomic<CycleRenderer*> renderer_{nullptr};
    std::atomic<bool> inRenderer_{false};

    // Sends: the program's threads push (one at a time), the process thread drains.
    std::mutex sendMutex_;
    rt::MessageRing sends_;

    // Input for the listeners: the process thread pushes, the reader thread drains.
    rt::MessageRing heard_;
    std::atomic<uint64_t> heardCount_{0};
    std::atomic<uint64_t> deliveredCount_{0};
    std::atomic<int> listenerCount_{0};
    std::mutex listenerMutex_;  // held while listeners are called
    std::vector<InputSink*> listeners_;
    sem_t readerWake_{};  // set up by start
    std::atomic<bool> readerQuit_{false};
    std::thread reader_;
};

// The client on the server now named, opened if need be; none when no server runs there or
// the name is taken. A client whose server has gone, or that belongs to another server than
// the one now named, is closed here first. Any thread but the process thread.
std::shared_ptr<JackClient> jackClient();
// Whether a JACK server (or PipeWire through its JACK library) answers: our client is open, or
// a client of another name could connect (ours may be refused while another takes the name).
bool jackServerRunning();
// Closes the client now, when its server has gone: libjack keeps process-wide state of the
// server a client belongs to, and a client opened while a dead one stays open finds that old
// state. True when a client was closed. Any thread but the process thread.
bool closeDeadJackClient();

}  // namespace tembrix::midisys
