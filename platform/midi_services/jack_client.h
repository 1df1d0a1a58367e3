#pragma once

#include <jack/types.h>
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
#include "platform/midi_services/cycle_timing.h"
#include "rt/message_ring.h"
#include "rt/nonblocking.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// Our one JACK client, "Tembrix" unless another name is set (setJackClientName), on the server
// that JACK_DEFAULT_SERVER names (the default server when it is unset): the MIDI ports "in" and
// "out" once a device uses them, and the audio ports "left" and "right" once the built-in synth
// sounds through it, each with a pretty name in JACK's metadata ("Tembrix MIDI in", "Tembrix
// MIDI out", "Tembrix synth left", "Tembrix synth right": the client's name, then the port's),
// which patchbays show. It is opened on first use and kept for as long as its server runs, so
// the names, and the connections the user makes to them, stay from one relay run to the next.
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
    // The names the client opens under: name, exactly (a taken name is refused: that is logged
    // and shown on the standard error stream once, and nameTaken is set), or, when exact is
    // false, the name JACK makes of it when another client has it ("name-01"). The ports of the
    // client named ours (when it is another one) are ours too: they are left out of
    // otherMidiPorts, as our own ports are.
    struct Names {
        std::string name;
        std::string ours;
        bool exact = true;
    };

    // Opens the client on the server now named; none when there is none, or when the name is
    // taken (nameTaken is then set).
    static std::shared_ptr<JackClient> open(const std::string& server, const Names& names, bool* nameTaken = nullptr);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Closes the client; what still refers to it fails from then on.
    void close();
    // Lets go of a client whose server has gone without a libjack call; it fails from then on.
    void abandon();
    bool dead() const { return dead_.load(std::memory_order_acquire); }
    const std::string& server() const { return server_; }
    const Names& names() const { return names_; }  // as asked for, not as JACK may have changed it
    uint32_t sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    std::string inPortName() const;   // "Tembrix:in": the client's name as it opened, then the port's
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

    // For benchmarks: from the next cycle on, every cycle pushes its CycleTiming into ring (the
    // caller keeps it and pops it); a full ring drops the cycle's timing and counts it. nullptr
    // stops that; either way this returns once no cycle uses the ring set before (or the
    // server is gone). Off by default; what a cycle sends stays the same either way.
    void timeCycles(CycleTimingRing* ring);
    uint64_t cycleTimingsDropped() const { return timingsDropped_.load(std::memory_order_relaxed); }

private:
    JackClient() = default;
    bool start(const std::string& server, const Names& names, bool* nameTaken);
    bool registerAudioPorts();
    // Gives port its pretty name in JACK's metadata: our client's name, then what (apiMutex_ held).
    void setPrettyName(jack_port_t* port, const char* what);

    // On the process thread. The callback is marked nonblocking, so that the RealtimeSanitizer
    // checks all that a cycle runs (the relay's passes, the synth's render).
    static int processCallback(uint32_t frames, void* self) TEMBRIX_NONBLOCKING;
    int process(uint32_t frames) TEMBRIX_NONBLOCKING;
    void writeQueuedSends();
    std::size_t collectInputs(void* buffer);
    void queueInputs(std::size_t count);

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
    Names names_;
    std::string openedAs_;  // the client's name on the server
    std::mutex apiMutex_;   // libjack calls of the program's threads, and close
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
    std::atomic<CycleTimingRing*> timings_{nullptr};
    std::atomic<bool> inTiming_{false};
    std::atomic<uint64_t> timingsDropped_{0};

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

// The name our client opens under, exactly: "Tembrix" (kDefaultJackClientName) unless set. The
// program sets it before it lists any port (tembrix --name NAME, jack_name in settings.txt);
// the ports are then NAME:in, NAME:out, NAME:left and NAME:right. A client of another name is
// closed at the next jackClient() call. Any thread but the process thread.
inline constexpr const char* kDefaultJackClientName = "Tembrix";
void setJackClientName(const std::string& name);
std::string jackClientName();
// For a tool that lists the ports beside a running Tembrix (tembrix-ports): our client opens
// under name, or the name JACK makes of it when that is taken, and leaves the ports of the
// client relayName (the Tembrix whose list it shows) out of the other clients' ports, so that
// it lists what that Tembrix's dialog lists, in the same order.
void setJackToolClient(const std::string& name, const std::string& relayName);
// Why name cannot be our client's name ("" when it can): it is empty, longer than a JACK client
// name may be, holds a ":" (which ends the client's part of a port name) or a control character.
std::string jackClientNameProblem(const std::string& name);

// The client on the server now named, opened if need be; none when no server runs there or
// the name is taken. A client whose server has gone is put aside first (never closed: see
// leaveBehind); one that belongs to another server than the one now named, or that has other
// names than the ones now set, is closed. Any
// thread but the process thread.
std::shared_ptr<JackClient> jackClient();
// Whether the last jackClient() call found our client's name taken by another client.
bool jackClientNameTaken();
// Whether a JACK server (or PipeWire through its JACK library) answers: our client is open, or
// a client of another name could connect (ours may be refused while another takes the name).
bool jackServerRunning();
// Whether libjack keeps a lock of its own after an open failed under it (a fault of libjack's,
// met when a stopping server vanishes under an open): it said so, or an open did not answer
// within its wait. Every later open or close would wait for ever, so none is made, and
// jackClient() and jackServerRunning() answer none until the program restarts. Any thread.
bool jackLibraryLocked();
// What to tell the user then, in plain words, ending in a newline.
const char* jackLibraryLockedText();
// For tests: the function that opens a libjack client (none: jack_client_open) and how long an
// open is waited for before libjack counts as locked (10 s). Before any client opens.
using JackOpenFunction = jack_client_t* (*)(const char* name, jack_options_t options, jack_status_t* status, ...);
void setJackOpenForTests(JackOpenFunction open, std::chrono::milliseconds wait);
// Puts the client aside now, when its server has gone, so that the next jackClient() opens a
// new one on a server that is back. True when a client was put aside. Any thread but the process
// thread.
bool closeDeadJackClient();

}  // namespace tembrix::midisys
