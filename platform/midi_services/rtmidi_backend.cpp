// The only file that sees RtMidi: ports of the ALSA sequencer and of JACK, and Tembrix's own
// virtual ports on whichever of them works here.
#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/midi_services/builtin_backends.h"
#include "platform/midi_services/jack_watch.h"
#include "platform/midi_services/midi_services.h"
#include "log/debug_log.h"

namespace tembrix::midisys {
namespace {

// The client name of every RtMidi object; ports of clients so named are ours and not listed.
constexpr const char* kClientName = "Tembrix";
constexpr unsigned kInputQueueSize = 1024;

bool isOwnPort(const std::string& name) { return name.rfind(kClientName, 0) == 0; }

// The JACK server generation an RtMidi object was made under (0 for ALSA).
uint64_t generationFor(RtMidi::Api api) { return api == RtMidi::UNIX_JACK ? jackServerGeneration() : 0; }

// RtMidi objects whose JACK server has gone: closing such a client crashes inside libjack, so
// they are kept here, never destroyed (a few hundred bytes each, once per lost server).
std::mutex graveyardMutex;
std::vector<void*>& graveyard() {
    static auto* objects = new std::vector<void*>;
    return *objects;
}

// RtMidi keeps its JACK client out of reach; these reach it through the protected members.
struct RtMidiAccess : RtMidi {
    static MidiApi* api(RtMidi& rt) { return rt.*&RtMidiAccess::rtapi_; }
};
struct MidiApiAccess : MidiApi {
    static void* data(MidiApi& api) { return api.*&MidiApiAccess::apiData_; }
};
// How RtMidi 5's JACK data begins; another version may differ, so it is checked here.
static_assert(std::string_view(RTMIDI_VERSION).substr(0, 2) == "5.", "check JackDataHead against this RtMidi");
struct JackDataHead {
    jack_client_t* client;
};

// RtMidi's JACK input unregisters its port while its client is still active, and libjack's
// process thread walks the client's port list every period without a lock: now and then it
// follows a node just freed and the program dies. A deactivated client has no period to run.
// (The output is left alone: its close waits for the process thread to send what is queued.)
void deactivateJackInput(RtMidiIn& in) {
    MidiApi* api = RtMidiAccess::api(in);
    auto* data = api != nullptr ? static_cast<JackDataHead*>(MidiApiAccess::data(*api)) : nullptr;
    if (data == nullptr || data->client == nullptr) return;
    if (jack_deactivate(data->client) != 0) logPrintf("GLITCH: a closing JACK input would not deactivate.\n");
}

// Destroys an RtMidi object, unless its JACK server has gone.
template <class Rt>
void dispose(std::unique_ptr<Rt>& rt, RtMidi::Api api, uint64_t generation) {
    if (!rt) return;
    if (api == RtMidi::UNIX_JACK) {
        if (jackServerGeneration() != generation) {
            logPrintf("GLITCH: the JACK server of a closed port has gone; its client is left behind.\n");
            std::lock_guard<std::mutex> lock(graveyardMutex);
            graveyard().push_back(rt.release());
            return;
        }
        if constexpr (std::is_same_v<Rt, RtMidiIn>) deactivateJackInput(*rt);
    }
    rt.reset();
}

// The APIs that can work right now, ALSA first. RtMidi's constructors throw (and print) when
// the ALSA sequencer is missing, and crash opening a port with no JACK server, so ask first.
std::vector<RtMidi::Api> usableApis() {
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    std::vector<RtMidi::Api> usable;
    for (RtMidi::Api api : compiled) {
        if (api == RtMidi::LINUX_ALSA && ::access("/dev/snd/seq", R_OK | W_OK) == 0) usable.push_back(api);
        if (api == RtMidi::UNIX_JACK && jackServerRunning()) usable.push_back(api);
    }
    return usable;
}

void logOnlyError(RtMidiError::Type, const std::string& text, void*) {
    logPrintf("RtMidi: %s\n", text.c_str());
}

// What one RtMidi object reports: errors before the port is up make the open fail; later ones
// mean the device has gone.
class ErrorWatch {
public:
    static void onError(RtMidiError::Type type, const std::string& text, void* user) {
        logPrintf("RtMidi: %s\n", text.c_str());
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
        static_cast<ErrorWatch*>(user)->fail(text);
    }
    void fail(const std::string& text) {
        failed_.store(true);
        std::lock_guard<std::mutex> lock(mutex_);
        if (sink_ != nullptr) sink_->onVanished(text.c_str());
    }
    void forwardTo(InputSink* sink) {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = sink;
    }
    bool failed() const { return failed_.load(); }

private:
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    InputSink* sink_ = nullptr;
};

// Whether a port's MIDI system still offers it: JACK is asked; ALSA reports through errors.
bool portStillThere(RtMidi::Api api, const ErrorWatch& watch, const std::string& jackPort) {
    if (watch.failed()) return false;
    if (api != RtMidi::UNIX_JACK) return true;
    return jackPort.empty() ? jackServerRunning() : jackPortExists(jackPort);
}

class RtInputPort : public InputPort {
public:
    RtInputPort(RtMidi::Api api, InputSink& sink, std::string systemPort)
        : api_(api), sink_(sink), systemPort_(std::move(systemPort)) {}
    ~RtInputPort() override {
        watch_.forwardTo(nullptr);
        dispose(in_, api_, generation_);  // closes the client: its thread stops calling us
    }

    // systemPort empty: a virtual port named portName for other programs to connect to.
    bool open(int number, const std::string& portName) {
        try {
            generation_ = generationFor(api_);
            in_ = std::make_unique<RtMidiIn>(api_, kClientName, kInputQueueSize);
            in_->setErrorCallback(&ErrorWatch::onError, &watch_);
            in_->ignoreTypes(false, false, false);
            in_->setCallback(&RtInputPort::onMessage, this);
            if (systemPort_.empty()) {
                in_->openVirtualPort(portName);
            } else {
                if (in_->getPortName(static_cast<unsigned>(number)) != systemPort_) return false;
                in_->openPort(static_cast<unsigned>(number), portName);
            }
        } catch (const RtMidiError& e) {
            logPrintf("RtMidi: %s\n", e.what());
            return false;
        }
        if (watch_.failed()) return false;
        watch_.forwardTo(&sink_);
        return true;
    }
    bool alive() override { return portStillThere(api_, watch_, systemPort_); }

private:
    static void onMessage(double, std::vector<unsigned char>* message, void* user) {
        if (message == nullptr || message->empty()) return;
        static_cast<RtInputPort*>(user)->sink_.onMessage(message->data(), message->size());
    }

    RtMidi::Api api_;
    InputSink& sink_;
    std::string systemPort_;
    ErrorWatch watch_;
    uint64_t generation_ = 0;
    std::unique_ptr<RtMidiIn> in_;
};

class RtOutputPort : public OutputPort {
public:
    RtOutputPort(RtMidi::Api api, std::string systemPort) : api_(api), systemPort_(std::move(systemPort)) {}
    ~RtOutputPort() override { dispose(out_, api_, generation_); }

    bool open(int number, const std::string& portName) {
        try {
            generation_ = generationFor(api_);
            out_ = std::make_unique<RtMidiOut>(api_, kClientName);
            out_->setErrorCallback(&ErrorWatch::onError, &watch_);
            if (systemPort_.empty()) {
                out_->openVirtualPort(portName);
            } else {
                if (out_->getPortName(static_cast<unsigned>(number)) != systemPort_) return false;
                out_->openPort(static_cast<unsigned>(number), portName);
            }
        } catch (const RtMidiError& e) {
            logPrintf("RtMidi: %s\n", e.what());
            return false;
        }
        return !watch_.failed();
    }
    bool send(const uint8_t* bytes, std::size_t n) override {
        if (watch_.failed()) return false;
        try {
            out_->sendMessage(bytes, n);
        } catch (const RtMidiError& e) {
            logPrintf("RtMidi: %s\n", e.what());
            return false;
        }
        return !watch_.failed();
    }
    bool alive() override { return portStillThere(api_, watch_, systemPort_); }

private:
    RtMidi::Api api_;
    std::string systemPort_;
    ErrorWatch watch_;
    uint64_t generation_ = 0;
    std::unique_ptr<RtMidiOut> out_;
};

struct SystemPort {
    RtMidi::Api api;
    int number;  // within its API
    std::string name;
};

template <class Rt>
void listApi(RtMidi::Api api, std::vector<SystemPort>& ports) {
    try {
        Rt probe(api, kClientName);
        probe.setErrorCallback(&logOnlyError, nullptr);
        unsigned count = probe.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = probe.getPortName(i);
            if (!name.empty() && !isOwnPort(name)) ports.push_back({api, static_cast<int>(i), name});
        }
    } catch (const RtMidiError& e) {
        logPrintf("RtMidi: %s\n", e.what());
    }
}

class SystemPortsBackend : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { list(true, names); }
    void listOutputs(std::vector<std::string>& names) override { list(false, names); }

    std::unique_ptr<InputPort> openInput(int local, const std::string& name, InputSink& sink,
                                         Result& error) override {
        SystemPort port;
        if (!find(true, local, name, port)) {
            error = kBadDeviceId;
            return nullptr;
        }
        auto in = std::make_unique<RtInputPort>(port.api, sink, port.name);
        if (!in->open(port.number, kOwnInputName)) {
            error = kNotReady;
            return nullptr;
        }
        return in;
    }

    std::unique_ptr<OutputPort> openOutput(int local, const std::string& name, Result& error) override {
        SystemPort port;
        if (!find(false, local, name, port)) {
            error = kBadDeviceId;
            return nullptr;
        }
        auto out = std::make_unique<RtOutputPort>(port.api, port.name);
        if (!out->open(port.number, kOwnOutputName)) {
            error = kNotReady;
            return nullptr;
        }
        return out;
    }

private:
    void list(bool input, std::vector<std::string>& names) {
        std::vector<SystemPort> ports;
        for (RtMidi::Api api : usableApis()) {
            if (input)
                listApi<RtMidiIn>(api, ports);
            else
                listApi<RtMidiOut>(api, ports);
        }
        for (const SystemPort& port : ports) names.push_back(port.name);
        std::lock_guard<std::mutex> lock(mutex_);
        (input ? inputs_ : outputs_) = std::move(ports);
    }

    bool find(bool input, int local, const std::string& name, SystemPort& port) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::vector<SystemPort>& ports = input ? inputs_ : outputs_;
        if (local < 0 || static_cast<std::size_t>(local) >= ports.size()) return false;
        port = ports[static_cast<std::size_t>(local)];
        return port.name == name;
    }

    std::mutex mutex_;
    std::vector<SystemPort> inputs_;   // the last listing, guarded by mutex_
    std::vector<SystemPort> outputs_;
};

class TembrixPortsBackend : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { names.push_back(kOwnInputName); }
    void listOutputs(std::vector<std::string>& names) override { names.push_back(kOwnOutputName); }

    std::unique_ptr<InputPort> openInput(int, const std::string& name, InputSink& sink,
                                         Result& error) override {
        for (RtMidi::Api api : usableApis()) {
            auto in = std::make_unique<RtInputPort>(api, sink, "");
            if (in->open(0, name)) return in;
        }
        logPrintf("ERROR: no MIDI system here offers the virtual port \"%s\".\n", name.c_str());
        error = kNotReady;
        return nullptr;
    }

    std::unique_ptr<OutputPort> openOutput(int, const std::string& name, Result& error) override {
        for (RtMidi::Api api : usableApis()) {
            auto out = std::make_unique<RtOutputPort>(api, "");
            if (out->open(0, name)) return out;
        }
        logPrintf("ERROR: no MIDI system here offers the virtual port \"%s\".\n", name.c_str());
        error = kNotReady;
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<MidiBackend> makeSystemPortsBackend() { return std::make_unique<SystemPortsBackend>(); }
std::unique_ptr<MidiBackend> makeTembrixPortsBackend() { return std::make_unique<TembrixPortsBackend>(); }

}  // namespace tembrix::midisys
