// The only file that sees RtMidi: ports of the ALSA sequencer, and Tembrix's own virtual ports
// there. (JACK has a backend of its own: jack_backend.cpp.)
#include <RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/builtin_backends.h"

namespace tembrix::midisys {
namespace {

constexpr unsigned kInputQueueSize = 1024;

// The search can match only at position 0, so this is a prefix test: whatever follows our client
// name in a port's name does not matter, and listPorts leaves the port out.
bool isOwnPort(const std::string& name) { return name.rfind(kOwnClientName, 0) == 0; }

void logOnlyError(RtMidiError::Type, const std::string& text, void*) { logPrintf("RtMidi: %s\n", text.c_str()); }

// What one RtMidi object reports: errors before the port is up make the open fail; later ones
// mean the device has gone (ALSA reports a vanished port only this way).
class ErrorWatch {
public:
    // With an error callback set, RtMidi calls it instead of throwing, so the ports learn of a
    // failure from failed(), not only from a catch. Warnings are logged and change nothing; other
    // types mark the port as failed for good, since nothing resets the flag.
    static void onError(RtMidiError::Type type, const std::string& text, void* user) {
        logPrintf("RtMidi: %s\n", text.c_str());
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
        static_cast<ErrorWatch*>(user)->fail(text);
    }
    // The flag is set outside the lock, so alive() shows the failure even when no sink is
    // attached. onVanished runs with mutex_ held, so the sink must not destroy the port from
    // inside it: that would reach forwardTo and lock the same mutex again.
    void fail(const std::string& text) {
        failed_.store(true);
        std::lock_guard<std::mutex> lock(mutex_);
        if (sink_ != nullptr) sink_->onVanished(text.c_str());
    }
    // Waits for an onVanished that is running; once forwardTo(nullptr) has returned, the old sink
    // gets no further one.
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

class RtInputPort : public InputPort {
public:
    RtInputPort(InputSink& sink, std::string systemPort) : sink_(sink), systemPort_(std::move(systemPort)) {}
    ~RtInputPort() override {
        // The sink is cut off first, so an error reported while the client closes cannot reach it
        // as a vanished device.
        watch_.forwardTo(nullptr);
        in_.reset();  // closes the client: its thread stops calling us
    }

    // systemPort empty: a virtual port named portName for other programs to connect to.
    bool open(int number, const std::string& portName) {
        try {
            in_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kOwnClientName, kInputQueueSize);
            // Both callbacks are in place before the port opens, so an error during the opening is
            // recorded. The constructor runs earlier, and its errors arrive as exceptions.
            // Messages may reach the sink before open() returns.
            in_->setErrorCallback(&ErrorWatch::onError, &watch_);
            // RtMidi drops system exclusive, timing and active sensing messages by default; the
            // three false values let them through.
            in_->ignoreTypes(false, false, false);
            in_->setCallback(&RtInputPort::onMessage, this);
            if (systemPort_.empty()) {
                in_->openVirtualPort(portName);
            } else {
                // RtMidi's numbers shift as ports come and go, so the number from the last listing
                // counts only while it still carries the listed name.
                if (in_->getPortName(static_cast<unsigned>(number)) != systemPort_) return false;
                in_->openPort(static_cast<unsigned>(number), portName);
            }
        } catch (const RtMidiError& e) {
            logPrintf("RtMidi: %s\n", e.what());
            return false;
        }
        // Errors that went to the callback threw nothing, so success needs this check. The sink is
        // attached only after it: a failed opening is told by the return value, not by onVanished.
        if (watch_.failed()) return false;
        watch_.forwardTo(&sink_);
        return true;
    }
    bool alive() override { return !watch_.failed(); }

private:
    static void onMessage(double, std::vector<unsigned char>* message, void* user) {
        if (message == nullptr || message->empty()) return;
        static_cast<RtInputPort*>(user)->sink_.onMessage(message->data(), message->size());
    }

    InputSink& sink_;
    std::string systemPort_;
    ErrorWatch watch_;
    std::unique_ptr<RtMidiIn> in_;
};

class RtOutputPort : public OutputPort {
public:
    explicit RtOutputPort(std::string systemPort) : systemPort_(std::move(systemPort)) {}

    bool open(int number, const std::string& portName) {
        try {
            out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kOwnClientName);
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
        // A failed port refuses further sends. The check is repeated after sendMessage because an
        // error may go to the callback without a throw.
        if (watch_.failed()) return false;
        try {
            out_->sendMessage(bytes, n);
        } catch (const RtMidiError& e) {
            logPrintf("RtMidi: %s\n", e.what());
            return false;
        }
        return !watch_.failed();
    }
    bool alive() override { return !watch_.failed(); }

private:
    std::string systemPort_;
    ErrorWatch watch_;
    // Declared after watch_ and so destroyed before it: RtMidi holds the address of watch_, and no
    // destructor body here sets the order.
    std::unique_ptr<RtMidiOut> out_;
};

struct SystemPort {
    int number = 0;  // RtMidi's
    std::string name;
};

// Opens a client of its own for the time of the listing. An exception ends the listing early and
// keeps the ports found until then.
template <class Rt>
void listPorts(std::vector<SystemPort>& ports) {
    try {
        Rt probe(RtMidi::LINUX_ALSA, kOwnClientName);
        probe.setErrorCallback(&logOnlyError, nullptr);
        unsigned count = probe.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = probe.getPortName(i);
            // Skipped ports leave gaps in the numbering: with our own port at 0 and another
            // program's at 1, the first entry has index 0 but number 1. An empty name is what a
            // port gives that vanished after the count.
            if (!name.empty() && !isOwnPort(name)) ports.push_back({static_cast<int>(i), name});
        }
    } catch (const RtMidiError& e) {
        logPrintf("RtMidi: %s\n", e.what());
    }
}

bool alsaCompiled() {
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    for (RtMidi::Api api : compiled)
        if (api == RtMidi::LINUX_ALSA) return true;
    return false;
}

class AlsaPortsBackend : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { list(true, names); }
    void listOutputs(std::vector<std::string>& names) override { list(false, names); }

    std::unique_ptr<InputPort> openInput(int local, const std::string& name, InputSink& sink, Result& error) override {
        SystemPort port;
        // local is an index into the last listing. A stale index or name gives kBadDeviceId; a
        // listed port that cannot be opened now gives kNotReady.
        if (!find(true, local, name, port)) {
            error = kBadDeviceId;
            return nullptr;
        }
        auto in = std::make_unique<RtInputPort>(sink, port.name);
        if (!in->open(port.number, "Tembrix In")) {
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
        auto out = std::make_unique<RtOutputPort>(port.name);
        if (!out->open(port.number, "Tembrix Out")) {
            error = kNotReady;
            return nullptr;
        }
        return out;
    }

private:
    // Appends to names but replaces the stored listing whole. Without a sequencer that listing
    // becomes empty, so earlier indexes fail in find().
    void list(bool input, std::vector<std::string>& names) {
        std::vector<SystemPort> ports;
        if (alsaSequencerHere()) {
            if (input)
                listPorts<RtMidiIn>(ports);
            else
                listPorts<RtMidiOut>(ports);
        }
        // The names are copied before ports is moved away below. The ALSA calls are done by now,
        // so the lock covers only the swap.
        for (const SystemPort& port : ports) names.push_back(port.name);
        std::lock_guard<std::mutex> lock(mutex_);
        (input ? inputs_ : outputs_) = std::move(ports);
    }

    bool find(bool input, int local, const std::string& name, SystemPort& port) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::vector<SystemPort>& ports = input ? inputs_ : outputs_;
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (local < 0 || static_cast<std::size_t>(local) >= ports.size()) return false;
        port = ports[static_cast<std::size_t>(local)];
        // The caller's name must match too, since a newer listing may have put another port at
        // this index.
        return port.name == name;
    }

    std::mutex mutex_;
    std::vector<SystemPort> inputs_;  // the last listing, guarded by mutex_
    std::vector<SystemPort> outputs_;
};

}  // namespace

// RtMidi's constructors throw (and print) when the ALSA sequencer is missing, so ask first.
bool alsaSequencerHere() {
    // What RtMidi was built with cannot change while we run, so it is asked once; the device file
    // may appear or vanish, so it is tested on each call.
    static const bool compiled = alsaCompiled();
    return compiled && ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

std::unique_ptr<MidiBackend> makeAlsaPortsBackend() { return std::make_unique<AlsaPortsBackend>(); }

std::unique_ptr<InputPort> openAlsaVirtualInput(const std::string& name, InputSink& sink) {
    if (!alsaSequencerHere()) return nullptr;
    // The empty system port name selects the virtual port in open(), which then leaves the number
    // 0 unread.
    auto in = std::make_unique<RtInputPort>(sink, "");
    if (!in->open(0, name)) return nullptr;
    return in;
}

std::unique_ptr<OutputPort> openAlsaVirtualOutput(const std::string& name) {
    if (!alsaSequencerHere()) return nullptr;
    auto out = std::make_unique<RtOutputPort>("");
    if (!out->open(0, name)) return nullptr;
    return out;
}

}  // namespace tembrix::midisys
