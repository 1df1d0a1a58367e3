// The built-in sources of ports made of the per-system backends: the other programs' ports of
// every MIDI system in one list, and Tembrix's own ports on the system that works here.
#include <mutex>

#include "log/debug_log.h"
#include "platform/midi_services/builtin_backends.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

// The ALSA sequencer's ports, then JACK's; an index of the listing belongs to one of them.
class SystemPortsBackend final : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { list(true, names); }
    void listOutputs(std::vector<std::string>& names) override { list(false, names); }

    std::unique_ptr<InputPort> openInput(int local, const std::string& name, InputSink& sink, Result& error) override {
        const int alsa = alsaCount(true);
        if (local < alsa) return alsa_->openInput(local, name, sink, error);
        return jack_->openInput(local - alsa, name, sink, error);
    }
    std::unique_ptr<OutputPort> openOutput(int local, const std::string& name, Result& error) override {
        const int alsa = alsaCount(false);
        if (local < alsa) return alsa_->openOutput(local, name, error);
        return jack_->openOutput(local - alsa, name, error);
    }

private:
    void list(bool input, std::vector<std::string>& names) {
        const std::size_t before = names.size();
        if (input)
            alsa_->listInputs(names);
        else
            alsa_->listOutputs(names);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            (input ? alsaInputs_ : alsaOutputs_) = static_cast<int>(names.size() - before);
        }
        if (input)
            jack_->listInputs(names);
        else
            jack_->listOutputs(names);
    }
    int alsaCount(bool input) {
        std::lock_guard<std::mutex> lock(mutex_);
        return input ? alsaInputs_ : alsaOutputs_;
    }

    std::unique_ptr<MidiBackend> alsa_ = makeAlsaPortsBackend();
    std::unique_ptr<MidiBackend> jack_ = makeJackPortsBackend();
    std::mutex mutex_;
    int alsaInputs_ = 0;  // in the last listing, guarded by mutex_
    int alsaOutputs_ = 0;
};

// On JACK when a server runs (the zero-latency path), else on the ALSA sequencer. Listed as
// "Tembrix In" and "Tembrix Out" whatever our JACK client's name: settings keep these names.
class TembrixPortsBackend final : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override { names.push_back(kOwnInputName); }
    void listOutputs(std::vector<std::string>& names) override { names.push_back(kOwnOutputName); }

    std::unique_ptr<InputPort> openInput(int, const std::string& name, InputSink& sink, Result& error) override {
        if (auto in = openJackOwnInput(sink)) return in;
        if (auto in = openAlsaVirtualInput(name, sink)) return in;
        error = failure(name);
        return nullptr;
    }

    std::unique_ptr<OutputPort> openOutput(int, const std::string& name, Result& error) override {
        if (auto out = openJackOwnOutput()) return out;
        if (auto out = openAlsaVirtualOutput(name)) return out;
        error = failure(name);
        return nullptr;
    }

private:
    // A JACK server that refused our client's name runs: say that, not that none runs.
    static Result failure(const std::string& name) {
        if (jackClientNameTaken()) return kNameTaken;
        logPrintf("ERROR: no MIDI system here offers the virtual port \"%s\".\n", name.c_str());
        return kNotReady;
    }
};

}  // namespace

std::unique_ptr<MidiBackend> makeSystemPortsBackend() { return std::make_unique<SystemPortsBackend>(); }
std::unique_ptr<MidiBackend> makeTembrixPortsBackend() { return std::make_unique<TembrixPortsBackend>(); }

}  // namespace tembrix::midisys
