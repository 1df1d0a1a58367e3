// JACK through our own client (jack_client.h): the MIDI ports of other clients, listed by their
// full JACK names, and Tembrix's own ports "Tembrix:in" and "Tembrix:out". Opening another
// client's port connects our port to it (and closing takes that connection away again); our
// own ports are left to the connections the user makes.
#include <chrono>
#include <mutex>

#include "log/debug_log.h"
#include "platform/midi_services/builtin_backends.h"
#include "platform/midi_services/jack_client.h"

namespace tembrix::midisys {
namespace {

constexpr auto kCloseDrainTime = std::chrono::milliseconds(200);

// Our port to another client's, or none: the connection made at open and taken away at close
// (one that was there before is left).
class PortLink {
public:
    PortLink(JackClient& client, std::string source, std::string sink)
        : client_(client), source_(std::move(source)), sink_(std::move(sink)) {}
    bool make() {
        const JackClient::Link link = client_.connect(source_, sink_);
        made_ = link == JackClient::Link::kMade;
        return link != JackClient::Link::kFailed;
    }
    ~PortLink() {
        if (made_) client_.disconnect(source_, sink_);
    }

private:
    JackClient& client_;
    std::string source_, sink_;
    bool made_ = false;
};

class JackInputPort final : public InputPort {
public:
    // systemPort: another client's output to read, or empty for our own port alone.
    JackInputPort(std::shared_ptr<JackClient> client, InputSink& sink, std::string systemPort)
        : client_(std::move(client)), sink_(sink), systemPort_(std::move(systemPort)) {}
    ~JackInputPort() override {
        client_->removeListener(sink_);  // no sink call after this
        link_.reset();
    }

    bool open() {
        if (!client_->registerMidiPorts()) return false;
        if (!systemPort_.empty()) {
            link_ = std::make_unique<PortLink>(*client_, systemPort_, client_->inPortName());
            if (!link_->make()) return false;
        }
        client_->addListener(sink_);
        return true;
    }
    bool alive() override { return !client_->dead() && (systemPort_.empty() || client_->portExists(systemPort_)); }
    CycleHost* cycleHost() override { return client_.get(); }

private:
    std::shared_ptr<JackClient> client_;
    InputSink& sink_;
    std::string systemPort_;
    std::unique_ptr<PortLink> link_;
};

class JackOutputPort final : public OutputPort {
public:
    // systemPort: another client's input to play to, or empty for our own port alone.
    JackOutputPort(std::shared_ptr<JackClient> client, std::string systemPort)
        : client_(std::move(client)), systemPort_(std::move(systemPort)) {}
    ~JackOutputPort() override {
        client_->waitSent(kCloseDrainTime);  // the last notes-off reach the port before the link goes
        link_.reset();
    }

    bool open() {
        if (!client_->registerMidiPorts()) return false;
        if (systemPort_.empty()) return true;
        link_ = std::make_unique<PortLink>(*client_, client_->outPortName(), systemPort_);
        return link_->make();
    }
    bool send(const uint8_t* bytes, std::size_t n) override { return client_->send(bytes, n); }
    bool alive() override { return !client_->dead() && (systemPort_.empty() || client_->portExists(systemPort_)); }
    CycleOutput* cycleOutput(CycleHost& host) override {
        return &host == client_.get() ? &client_->midiOutput() : nullptr;
    }

private:
    std::shared_ptr<JackClient> client_;
    std::string systemPort_;
    std::unique_ptr<PortLink> link_;
};

class JackPortsBackend final : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { list(true, names); }
    void listOutputs(std::vector<std::string>& names) override { list(false, names); }

    std::unique_ptr<InputPort> openInput(int local, const std::string& name, InputSink& sink, Result& error) override {
        std::shared_ptr<JackClient> client = listed(true, local, name);
        if (!client) {
            error = kBadDeviceId;
            return nullptr;
        }
        auto in = std::make_unique<JackInputPort>(std::move(client), sink, name);
        if (!in->open()) {
            error = kNotReady;
            return nullptr;
        }
        return in;
    }

    std::unique_ptr<OutputPort> openOutput(int local, const std::string& name, Result& error) override {
        std::shared_ptr<JackClient> client = listed(false, local, name);
        if (!client) {
            error = kBadDeviceId;
            return nullptr;
        }
        auto out = std::make_unique<JackOutputPort>(std::move(client), name);
        if (!out->open()) {
            error = kNotReady;
            return nullptr;
        }
        return out;
    }

private:
    void list(bool input, std::vector<std::string>& names) {
        std::vector<std::string> ports;
        if (std::shared_ptr<JackClient> client = jackClient()) ports = client->otherMidiPorts(input);
        names.insert(names.end(), ports.begin(), ports.end());
        std::lock_guard<std::mutex> lock(mutex_);
        (input ? inputs_ : outputs_) = std::move(ports);
    }

    // The client, when local names this port in the last listing and the port is still there.
    std::shared_ptr<JackClient> listed(bool input, int local, const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::vector<std::string>& ports = input ? inputs_ : outputs_;
            if (local < 0 || static_cast<std::size_t>(local) >= ports.size()) return nullptr;
            if (ports[static_cast<std::size_t>(local)] != name) return nullptr;
        }
        std::shared_ptr<JackClient> client = jackClient();
        return client && client->portExists(name) ? client : nullptr;
    }

    std::mutex mutex_;
    std::vector<std::string> inputs_;  // the last listing, guarded by mutex_
    std::vector<std::string> outputs_;
};

}  // namespace

std::unique_ptr<MidiBackend> makeJackPortsBackend() { return std::make_unique<JackPortsBackend>(); }

std::unique_ptr<InputPort> openJackOwnInput(InputSink& sink) {
    std::shared_ptr<JackClient> client = jackClient();
    if (!client) return nullptr;
    auto in = std::make_unique<JackInputPort>(std::move(client), sink, "");
    if (!in->open()) return nullptr;
    return in;
}

std::unique_ptr<OutputPort> openJackOwnOutput() {
    std::shared_ptr<JackClient> client = jackClient();
    if (!client) return nullptr;
    auto out = std::make_unique<JackOutputPort>(std::move(client), "");
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace tembrix::midisys
