#include "platform/midi_services/jack_client.h"

#include "platform/midi_services/midi_services.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "log/debug_log.h"
#include "platform/midi_services/jack_cycle_order.h"
#include "rt/overload.h"
#include "rt/process_thread.h"

namespace tembrix::midisys {
namespace {

// How long send() keeps trying when its queue is full.
constexpr auto kSendRoomWait = std::chrono::milliseconds(20);
// After this long detachProcessor() logs a line, once, and goes on waiting.
constexpr auto kDetachWarning = std::chrono::seconds(2);

// Kept per thread, so opening on one thread does not mute what libjack reports on another.
thread_local bool probing = false;  // opening: a missing server is no news

// libjack can keep one of its own locks after an open fails under it: its jack_client_open
// catches what its work throws and returns without releasing its lock of opening and closing
// (it then says "Unknown error..." or "Memory allocation error..."), and a client whose stopping
// server vanished under it can leave another held. Every later jack_client_open (and close) in
// this process then waits for ever. Once seen, no client is opened or closed any more.
std::atomic<bool> libraryLocked{false};
std::chrono::milliseconds openWait{10000};  // longer than any open that answers takes
JackOpenFunction openFunction = &jack_client_open;

void markLocked(const char* why) {
    if (libraryLocked.exchange(true)) return;
    logPrintf("ERROR: JACK: %s: libjack keeps a lock of its own, so no JACK client opens again in this process.\n",
              why);
    errPrintf("tembrix: %s", jackLibraryLockedText());
}

bool keepsOpenLock(const char* text) {
    return std::strcmp(text, "Unknown error...") == 0 || std::strcmp(text, "Memory allocation error...") == 0;
}

// libjack's own messages go to the debug log instead of the standard error stream.
void jackError(const char* text) {
    if (text == nullptr) return;
    if (keepsOpenLock(text)) markLocked(text);
    if (!probing) logPrintf("JACK: %s\n", text);
}

// jack_client_open on a thread of its own, waited for at most openWait: an open that does not
// answer is libjack waiting on a lock it keeps, and the thread that asked goes on without a
// client. The opening thread is left to wait; a client it opens after all is never used.
jack_client_t* openClient(const char* name, jack_options_t options, jack_status_t* status) {
    if (libraryLocked.load()) return nullptr;
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        jack_client_t* client = nullptr;
        jack_status_t status{};
    };
    auto call = std::make_shared<Call>();
    const JackOpenFunction open = openFunction;
    std::thread([call, open, name = std::string(name), options] {
        probing = true;
        jack_status_t opened{};
        jack_client_t* client = open(name.c_str(), options, &opened);
        std::lock_guard<std::mutex> lock(call->mutex);
        call->client = client;
        call->status = opened;
        call->answered = true;
        call->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(call->mutex);
    if (!call->done.wait_for(lock, openWait, [&] { return call->answered; })) {
        lock.unlock();
        markLocked("jack_client_open did not answer");
        return nullptr;
    }
    if (status != nullptr) *status = call->status;
    return call->client;
}

void jackInfo(const char*) {}

void onShutdown(jack_status_t, const char*, void* self);
void onXrun();

// jackd refuses a second client of the same name with a server error rather than
// JackNameNotUnique; a short-lived probe client asks whether the name is in use.
bool nameTaken(const std::string& name) {
    jack_status_t status{};
    jack_client_t* probe = openClient("Tembrix name check", JackNoStartServer, &status);
    if (probe == nullptr) return false;
    char* uuid = jack_get_uuid_for_client_name(probe, name.c_str());
    const bool taken = uuid != nullptr;
    if (uuid != nullptr) jack_free(uuid);
    jack_client_close(probe);
    return taken;
}

// Once per server and name: the user must learn why Tembrix's JACK ports are missing, and what
// to do. The server runs, so nothing is said about starting one.
void reportNameTaken(const std::string& server, const std::string& name) {
    static std::mutex reportMutex;
    static std::vector<std::string> reported;
    std::lock_guard<std::mutex> lock(reportMutex);
    const std::string key = server + '\n' + name;
    if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
    reported.push_back(key);
    const char* text = "ERROR: JACK: another JACK client is already named %s; start this one with --name NAME.\n";
    logPrintf(text, name.c_str());
    errPrintf(text, name.c_str());
}

}  // namespace

// --- Opening and closing ---

std::shared_ptr<JackClient> JackClient::open(const std::string& server, const Names& names, bool* nameTaken) {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(jackError);
        jack_set_info_function(jackInfo);
    });
    if (nameTaken != nullptr) *nameTaken = false;
    std::shared_ptr<JackClient> client(new JackClient);
    if (!client->start(server, names, nameTaken)) return nullptr;
    return client;
}

bool JackClient::start(const std::string& server, const Names& names, bool* taken) {
    server_ = server;
    names_ = names;
    jack_status_t status{};
    const int exact = names.exact ? JackUseExactName : 0;
    client_ = openClient(names.name.c_str(), static_cast<jack_options_t>(JackNoStartServer | exact), &status);
    if (client_ == nullptr) {
        if ((status & (JackNameNotUnique | JackServerError)) != 0 && nameTaken(names.name)) {
            if (taken != nullptr) *taken = true;
            reportNameTaken(server, names.name);
        }
        return false;
    }
    openedAs_ = jack_get_client_name(client_);
    sampleRate_.store(jack_get_sample_rate(client_));
    jack_set_process_callback(client_, &JackClient::processCallback, this);
    jack_set_sample_rate_callback(
        client_,
        [](jack_nframes_t rate, void* self) {
            static_cast<JackClient*>(self)->sampleRate_.store(rate);
            return 0;
        },
        this);
    jack_set_xrun_callback(
        client_,
        [](void*) {
            onXrun();
            return 0;
        },
        nullptr);
    jack_on_info_shutdown(client_, onShutdown, &dead_);
    // On libjack's notification thread: other clients' ports came, went or were renamed.
    jack_set_port_registration_callback(
        client_, [](jack_port_id_t, int, void*) { notifyDevicesChanged(); }, nullptr);
    jack_set_port_rename_callback(
        client_, [](jack_port_id_t, const char*, const char*, void*) { notifyDevicesChanged(); }, nullptr);
    sem_init(&readerWake_, 0, 0);
    reader_ = std::thread([this] { readInput(); });
    if (jack_activate(client_) != 0) {
        logPrintf("ERROR: JACK: client \"%s\" could not be activated.\n", openedAs_.c_str());
        close();
        return false;
    }
    logPrintf("JACK: client \"%s\" is open: %u Hz, %u frames a period.\n", openedAs_.c_str(),
              jack_get_sample_rate(client_), jack_get_buffer_size(client_));
    return true;
}

JackClient::~JackClient() { close(); }

void JackClient::close() {
    {
        std::lock_guard<std::mutex> lock(apiMutex_);
        // With libjack locked a close would wait for ever: the client stays open, and its object
        // must live on for libjack's callbacks, as a client put aside does.
        if (client_ != nullptr && !abandoned_ && !libraryLocked.load()) {
            dead_.store(true, std::memory_order_release);
            jack_client_close(client_);  // deactivates first: no cycle runs after it
            client_ = nullptr;
        }
    }
    stopReader();
}

void JackClient::abandon() {
    {
        // client_ stays as it is (a last cycle of libjack's may still read it); every call
        // checks dead() first, and close() leaves it alone.
        std::lock_guard<std::mutex> lock(apiMutex_);
        abandoned_ = true;
    }
    stopReader();
}

// The quit flag is set before the post, so the woken reader sees it and leaves without draining;
// messages still queued then reach no listener. A joinable reader also marks that the semaphore
// was made, which covers a start() that failed early.
void JackClient::stopReader() {
    if (reader_.joinable()) {
        readerQuit_.store(true);
        sem_post(&readerWake_);
        reader_.join();
        sem_destroy(&readerWake_);
    }
}

namespace {

void onShutdown(jack_status_t, const char*, void* self) {
    // The server has gone. No libjack call here: the client is put aside later, on another thread.
    static_cast<std::atomic<bool>*>(self)->store(true, std::memory_order_release);
}

void onXrun() { rt::countOverload(rt::Overload::kCycleLate); }

}  // namespace

// --- Ports and connections ---

std::string JackClient::inPortName() const { return openedAs_ + ":in"; }
std::string JackClient::outPortName() const { return openedAs_ + ":out"; }

std::vector<std::string> JackClient::otherMidiPorts(bool sources) {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(apiMutex_);
    if (client_ == nullptr || dead()) return names;
    const char** ports =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, sources ? JackPortIsOutput : JackPortIsInput);
    if (ports == nullptr) return names;
    const std::string own = openedAs_ + ":";
    const std::string ours = names_.ours.empty() ? own : names_.ours + ":";
    const auto startsWith = [](std::string_view text, const std::string& start) {
        return text.substr(0, start.size()) == start;
    };
    for (const char** p = ports; *p != nullptr; ++p)
        if (!startsWith(*p, own) && !startsWith(*p, ours)) names.emplace_back(*p);
    jack_free(ports);
    return names;
}

bool JackClient::portExists(const std::string& fullName) {
    std::lock_guard<std::mutex> lock(apiMutex_);
    return client_ != nullptr && !dead() && jack_port_by_name(client_, fullName.c_str()) != nullptr;
}

JackClient::Link JackClient::connect(const std::string& source, const std::string& sink) {
    std::lock_guard<std::mutex> lock(apiMutex_);
    if (client_ == nullptr || dead()) return Link::kFailed;
    const int result = jack_connect(client_, source.c_str(), sink.c_str());
    if (result == 0) return Link::kMade;
    // The connection stood before. It is told apart from kMade because PortLink takes away only
    // what it made itself.
    if (result == EEXIST) return Link::kThere;
    logPrintf("ERROR: JACK: %s could not be connected to %s.\n", source.c_str(), sink.c_str());
    return Link::kFailed;
}

void JackClient::disconnect(const std::string& source, const std::string& sink) {
    std::lock_guard<std::mutex> lock(apiMutex_);
    if (client_ == nullptr || dead()) return;
    jack_disconnect(client_, source.c_str(), sink.c_str());
}

// An unknown port counts 0, just as an unconnected one does.
int JackClient::connectionCount(const std::string& fullName) {
    std::lock_guard<std::mutex> lock(apiMutex_);
    if (client_ == nullptr || dead()) return 0;
    jack_port_t* port = jack_port_by_name(client_, fullName.c_str());
    return port != nullptr ? jack_port_connected(port) : 0;
}

bool JackClient::registerMidiPorts() {
    std::lock_guard<std::mutex> lock(apiMutex_);
    if (out_.load() != nullptr) return true;
    if (client_ == nullptr || dead()) return false;
    jack_port_t* in = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_port_t* out = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (in == nullptr || out == nullptr) {
        logPrintf("ERROR: JACK: the MIDI ports of client \"%s\" could not be registered.\n", openedAs_.c_str());
        if (in != nullptr) jack_port_unregister(client_, in);
        if (out != nullptr) jack_port_unregister(client_, out);
        return false;
    }
    setPrettyName(in, "MIDI in");
    setPrettyName(out, "MIDI out");
    in_.store(in, std::memory_order_release);
    out_.store(out, std::memory_order_release);
    return true;
}

bool JackClient::registerAudioPorts() {
    std::lock_guard<std::mutex> lock(apiMutex_);
    if (left_.load() != nullptr) return true;
    if (client_ == nullptr || dead()) return false;
    jack_port_t* left = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_port_t* right = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (left == nullptr || right == nullptr) {
        logPrintf("ERROR: JACK: the audio ports of client \"%s\" could not be registered.\n", openedAs_.c_str());
        if (left != nullptr) jack_port_unregister(client_, left);
        if (right != nullptr) jack_port_unregister(client_, right);
        return false;
    }
    setPrettyName(left, "synth left");
    setPrettyName(right, "synth right");
    right_.store(right, std::memory_order_release);
    left_.store(left, std::memory_order_release);
    // The first time only, and only where nothing (a patchbay) connected them already.
    if (jack_port_connected(left) != 0 || jack_port_connected(right) != 0) return true;
    const char** playback =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (playback == nullptr || playback[0] == nullptr) {
        logPrintf("JACK: no system playback ports: %s:left and %s:right are left unconnected.\n", openedAs_.c_str(),
                  openedAs_.c_str());
    } else {
        const char* second = playback[1] != nullptr ? playback[1] : playback[0];
        jack_connect(client_, jack_port_name(left), playback[0]);
        jack_connect(client_, jack_port_name(right), second);
        logPrintf("JACK: %s:left and %s:right connected to %s and %s.\n", openedAs_.c_str(), openedAs_.c_str(),
                  playback[0], second);
    }
    if (playback != nullptr) jack_free(playback);
    return true;
}

void JackClient::setPrettyName(jack_port_t* port, const char* what) {
    const std::string pretty = openedAs_ + " " + what;
    if (jack_set_property(client_, jack_port_uuid(port), JACK_METADATA_PRETTY_NAME, pretty.c_str(), "text/plain") != 0)
        logPrintf("JACK: the port %s could not be given its pretty name \"%s\".\n", jack_port_name(port),
                  pretty.c_str());
}

// --- Listeners and sends ---

void JackClient::addListener(InputSink& listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listeners_.push_back(&listener);
    // A copy of the count for the process thread, which must not take listenerMutex_.
    listenerCount_.store(static_cast<int>(listeners_.size()));
}

// The reader holds this mutex while it calls the listeners, so once this returns no call to the
// listener is running or will come. A listener must therefore not remove itself from within
// onMessage(): it would wait for its own thread.
void JackClient::removeListener(InputSink& listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    std::erase(listeners_, &listener);
    listenerCount_.store(static_cast<int>(listeners_.size()));
}

// Senders take turns, and one that finds the queue full keeps the others waiting while it retries,
// which keeps messages in the order the lock was won. At 200 microseconds a try, 20 ms allow about
// 100 tries before it returns false.
bool JackClient::send(const uint8_t* bytes, std::size_t n) {
    if (dead()) return false;
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (sends_.push(bytes, n)) return true;
    const auto deadline = std::chrono::steady_clock::now() + kSendRoomWait;
    while (std::chrono::steady_clock::now() < deadline && !dead()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (sends_.push(bytes, n)) return true;
    }
    return false;
}

// One deadline covers both waits. Running out of time is not reported; the caller simply goes on.
void JackClient::waitSent(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!sends_.empty() && !dead() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The cycle that took the last ones has written them once it is over.
    const uint64_t next = cyclesRun() + 1;
    // An empty queue does not yet mean written messages. If the count reads 41 while the cycle
    // that took them is still running, the end of that cycle makes it 42 and ends the wait.
    while (cyclesRun() < next && !dead() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool JackClient::waitFor(const std::atomic<uint64_t>& counter, uint64_t target,
                         std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (counter.load(std::memory_order_acquire) < target) {
        if (dead() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void JackClient::readInput() {
    for (;;) {
        while (sem_wait(&readerWake_) != 0 && errno == EINTR) {}
        if (readerQuit_.load()) return;
        heard_.drain([this](const uint8_t* bytes, std::size_t n) {
            {
                std::lock_guard<std::mutex> lock(listenerMutex_);
                for (InputSink* listener : listeners_) listener->onMessage(bytes, n);
            }
            deliveredCount_.fetch_add(1, std::memory_order_release);
        });
    }
}

// --- The processor and the renderer ---

void JackClient::attachProcessor(CycleProcessor& processor) { processor_.store(&processor, std::memory_order_seq_cst); }

// Call after attachProcessor(), or the first wait runs out. It waits for one more finished
// processor cycle, then for the reader to catch up: with 57 messages queued and 55 delivered, two
// more must go out. Both waits share the timeout.
bool JackClient::waitTakenOver(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!waitFor(processorCycles_, processorCycles_.load() + 1, timeout)) return false;
    // Nothing is queued for the listeners any more: what was queued must reach them.
    const uint64_t heard = heardCount_.load(std::memory_order_acquire);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return waitFor(deliveredCount_, heard, std::max(left, std::chrono::milliseconds(0)));
}

// Clears the pointer, then waits for the process thread to leave the processor. process() raises
// inProcessor_ before it reads the pointer, and all four accesses are sequentially consistent, so
// either the cycle sees null or this loop sees the flag. There is no time limit, because the
// caller may destroy the processor afterwards. Calling this from within a cycle would wait for
// itself.
void JackClient::detachProcessor() {
    processor_.store(nullptr, std::memory_order_seq_cst);
    const auto warnAt = std::chrono::steady_clock::now() + kDetachWarning;
    bool warned = false;
    while (inProcessor_.load(std::memory_order_seq_cst)) {
        if (!warned && std::chrono::steady_clock::now() > warnAt) {
            logPrintf("GLITCH: JACK: the process thread has been in the relay's cycle for 2 s.\n");
            warned = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// When the audio ports cannot be had, no renderer is attached.
bool JackClient::attachRenderer(CycleRenderer& renderer) {
    if (!registerAudioPorts()) return false;
    renderer_.store(&renderer, std::memory_order_seq_cst);
    return true;
}

// The same handshake as in detachProcessor(). inRenderer_ stays up from before beginCycle() until
// after render(), so the wait covers both calls and the processor's run between them.
void JackClient::detachRenderer() {
    renderer_.store(nullptr, std::memory_order_seq_cst);
    while (inRenderer_.load(std::memory_order_seq_cst)) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void JackClient::timeCycles(CycleTimingRing* ring) {
    timings_.store(ring, std::memory_order_seq_cst);
    while (inTiming_.load(std::memory_order_seq_cst) && !dead())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// --- The process thread ---

int JackClient::processCallback(jack_nframes_t frames, void* self) TEMBRIX_NONBLOCKING {
    return static_cast<JackClient*>(self)->process(frames);
}

int JackClient::process(uint32_t frames) TEMBRIX_NONBLOCKING {
    // The benchmarks' timing (timeCycles); without a ring a cycle reads no clock.
    inTiming_.store(true, std::memory_order_seq_cst);
    CycleTimingRing* const timings = timings_.load(std::memory_order_seq_cst);
    CycleTiming timing;
    if (timings != nullptr) timing.startNs = monotonicNs();

    rt::ProcessThreadScope mark;
    const JackCycleOrder order;
    const jack_nframes_t frameTime = jack_last_frame_time(client_);
    if (cycles_.load(std::memory_order_relaxed) == 0)
        firstFrame_ = frameTime;
    else
        firstFrame_ += static_cast<uint32_t>(frameTime - lastFrameTime_);
    lastFrameTime_ = frameTime;

    // The MIDI ports come with the first device that uses them.
    jack_port_t* in = in_.load(std::memory_order_acquire);
    jack_port_t* out = out_.load(std::memory_order_acquire);
    std::size_t heard = 0;
    if (out != nullptr) {
        midiOut_.begin(jack_port_get_buffer(out, frames), frames);
        writeQueuedSends();
        heard = collectInputs(jack_port_get_buffer(in, frames));
    } else {
        midiOut_.begin(nullptr, frames);
    }

    inRenderer_.store(true, std::memory_order_seq_cst);
    CycleRenderer* renderer = renderer_.load(std::memory_order_seq_cst);
    if (renderer != nullptr) renderer->beginCycle(frames);

    inProcessor_.store(true, std::memory_order_seq_cst);
    CycleProcessor* processor = processor_.load(std::memory_order_seq_cst);
    if (timings != nullptr) timing.relayStartNs = monotonicNs();
    if (processor != nullptr) {
        Cycle cycle;
        cycle.firstFrame = firstFrame_;
        cycle.frames = frames;
        cycle.sampleRate = sampleRate_.load(std::memory_order_relaxed);
        cycle.inputs = inputs_;
        cycle.inputCount = heard;
        processor->process(cycle);
        processorCycles_.fetch_add(1, std::memory_order_release);
    } else {
        queueInputs(heard);
    }
    inProcessor_.store(false, std::memory_order_seq_cst);
    if (timings != nullptr) timing.relayEndNs = monotonicNs();

    jack_port_t* left = left_.load(std::memory_order_acquire);
    jack_port_t* right = right_.load(std::memory_order_acquire);
    if (left != nullptr && right != nullptr) {
        auto* l = static_cast<float*>(jack_port_get_buffer(left, frames));
        auto* r = static_cast<float*>(jack_port_get_buffer(right, frames));
        if (renderer != nullptr) {
            renderer->render(frames, l, r);
        } else {
            std::fill(l, l + frames, 0.0f);
            std::fill(r, r + frames, 0.0f);
        }
    }
    inRenderer_.store(false, std::memory_order_seq_cst);
    if (timings != nullptr) {
        timing.endNs = monotonicNs();
        timing.frameTime = frameTime;
        timing.inputs = static_cast<uint32_t>(heard);
        timing.flags = (processor != nullptr ? CycleTiming::kProcessor : 0u) |
                       (renderer != nullptr && left != nullptr && right != nullptr ? CycleTiming::kRenderer : 0u);
        if (!timings->push(timing)) timingsDropped_.fetch_add(1, std::memory_order_relaxed);
    }
    inTiming_.store(false, std::memory_order_seq_cst);
    cycles_.fetch_add(1, std::memory_order_release);
    return 0;
}

// When the port's buffer fills after some messages went in, the drain stops and the rest wait for
// the next cycle.
void JackClient::writeQueuedSends() {
    sends_.drainWhile([this](const uint8_t* bytes, std::size_t n) {
        if (midiOut_.write(0, bytes, n)) return true;
        return midiOut_.written() == 0;  // one that never fits an empty buffer is dropped
    });
}

std::size_t JackClient::collectInputs(void* buffer) {
    const uint32_t count = jack_midi_get_event_count(buffer);
    std::size_t n = 0;
    if (count > kMaxCycleInputs) rt::countOverload(rt::Overload::kInputDropped);
    for (uint32_t i = 0; i < count && n < kMaxCycleInputs; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        inputs_[n++] = CycleEvent{event.time, event.buffer, event.size};
    }
    return n;
}

void JackClient::queueInputs(std::size_t count) {
    if (count == 0 || listenerCount_.load(std::memory_order_relaxed) == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (heard_.push(inputs_[i].bytes, inputs_[i].size))
            heardCount_.fetch_add(1, std::memory_order_release);
        else
            rt::countOverload(rt::Overload::kInputDropped);
    }
    sem_post(&readerWake_);
}

// Must run at the start of each cycle: JACK wants a MIDI output buffer cleared before it is
// written, and the offset limit starts again from 0.
void JackClient::MidiOut::begin(void* buffer, uint32_t frames) {
    if (buffer != nullptr) jack_midi_clear_buffer(buffer);
    buffer_ = buffer;
    frames_ = frames;
    last_ = 0;
    written_ = 0;
}

bool JackClient::MidiOut::write(uint32_t offset, const uint8_t* bytes, std::size_t size) {
    if (buffer_ == nullptr || frames_ == 0) return false;
    // In a cycle of 256 frames whose last message went to frame 100, offset 40 becomes 100 and
    // offset 300 becomes 255. The check for zero frames above keeps frames_ - 1 from wrapping.
    offset = std::min(std::max(offset, last_), frames_ - 1);
    if (jack_midi_event_write(buffer_, offset, bytes, size) != 0) {
        rt::countOverload(rt::Overload::kOutputFull);
        return false;
    }
    last_ = offset;
    ++written_;
    return true;
}

// --- The client of the server now named ---

namespace {

struct Current {
    std::mutex mutex;  // guards everything below
    std::shared_ptr<JackClient> client;
    JackClient::Names names{kDefaultJackClientName, kDefaultJackClientName, true};
    bool nameTaken = false;  // at the last open
};

Current& current() {
    static auto* c = new Current;  // never destroyed: see JackClient
    return *c;
}

// A client whose server has gone is never closed: libjack's own threads are still tearing it
// down, and jack_client_close then can hang on libjack's lock or crash unregistering its ports.
// libjack frees what is left of it when a client next opens on a new server. The object stays
// too, for a callback of libjack's that may still come.
void leaveBehind(std::shared_ptr<JackClient> client) {
    // Guarded by the mutex of Current, which the callers of closeDeadLocked() hold.
    static auto* clients = new std::vector<std::shared_ptr<JackClient>>;  // never freed
    client->abandon();
    clients->push_back(std::move(client));
}

// Puts the present client aside when it is dead; true when it did.
bool closeDeadLocked(std::shared_ptr<JackClient>& client) {
    if (!client || !client->dead()) return false;
    logPrintf("JACK: the server of client \"%s\" has gone; the client is put aside.\n", client->names().name.c_str());
    leaveBehind(std::move(client));
    client.reset();
    return true;
}

bool sameNames(const JackClient::Names& a, const JackClient::Names& b) {
    return a.name == b.name && a.ours == b.ours && a.exact == b.exact;
}

void setNames(JackClient::Names names) {
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.names = std::move(names);
}

}  // namespace

void setJackClientName(const std::string& name) { setNames({name, name, true}); }

std::string jackClientName() {
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.names.name;
}

void setJackToolClient(const std::string& name, const std::string& relayName) { setNames({name, relayName, false}); }

std::string jackClientNameProblem(const std::string& name) {
    if (name.empty()) return "a JACK client name cannot be empty";
    // jack_client_name_size() counts the terminating zero; jackd 1.9 refuses a name of 64
    // characters although its jack_client_name_size() answers 65.
    constexpr std::size_t kLongestThatJackdTakes = 63;
    const std::size_t longest =
        std::min(kLongestThatJackdTakes, static_cast<std::size_t>(std::max(jack_client_name_size(), 1) - 1));
    if (name.size() > longest)
        return "a JACK client name has at most " + std::to_string(longest) + " bytes, and \"" + name + "\" has " +
               std::to_string(name.size());
    if (name.find(':') != std::string::npos)
        return "a JACK client name cannot hold a \":\" (it ends the client's part of a port name): \"" + name + "\"";
    if (std::any_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
        return "a JACK client name cannot hold a control character";
    return "";
}

std::shared_ptr<JackClient> jackClient() {
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = named != nullptr ? named : "";
    if (!closeDeadLocked(c.client) && c.client &&
        (c.client->server() != server || !sameNames(c.client->names(), c.names))) {
        c.client->close();
        c.client.reset();
    }
    if (!c.client) c.client = JackClient::open(server, c.names, &c.nameTaken);
    return c.client;
}

bool jackClientNameTaken() {
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    return !c.client && c.nameTaken;
}

bool jackServerRunning() {
    if (jackClient()) return true;
    jack_status_t status{};
    jack_client_t* probe = openClient("Tembrix server check", JackNoStartServer, &status);
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

bool jackLibraryLocked() { return libraryLocked.load(); }

void setJackOpenForTests(JackOpenFunction open, std::chrono::milliseconds wait) {
    openFunction = open != nullptr ? open : &jack_client_open;
    openWait = wait;
}

const char* jackLibraryLockedText() {
    return "JACK's library stopped working when the server went away (it keeps a lock of its own for good), "
           "so Tembrix cannot open JACK again while it runs. What was recorded is kept: restart Tembrix to relay on "
           "JACK again.\n";
}

// Unlike jackClient(), this does not open a new client in place of the dead one.
bool closeDeadJackClient() {
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    return closeDeadLocked(c.client);
}

}  // namespace tembrix::midisys
