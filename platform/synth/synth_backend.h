#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi_services/backend.h"
#include "platform/synth/synth_options.h"

// The synth as a source of MIDI ports: one output device, "Tembrix GM Synth", which is also what
// the MIDI mapper (output device -1) opens unless another backend prefers a device of its own.
namespace tembrix::synth {

class SynthBackend final : public midisys::MidiBackend {
public:
    explicit SynthBackend(SynthOptions options = {}) : options_(std::move(options)) {}

    // Any thread; takes effect at the next open. Empty: the Debian soundfonts only.
    void setSoundfont(const std::string& path);
    void setGain(double gain);  // 0 to kMaxGain; the same
    SynthOptions options() const;

    void listInputs(std::vector<std::string>&) override {}
    void listOutputs(std::vector<std::string>& names) override { names.push_back(kSynthDeviceName); }
    std::unique_ptr<midisys::InputPort> openInput(int local, const std::string& name, midisys::InputSink& sink,
                                                  midisys::Result& error) override;
    std::unique_ptr<midisys::OutputPort> openOutput(int local, const std::string& name,
                                                    midisys::Result& error) override;
    int mapperOutput(const std::vector<std::string>&) override { return 0; }

private:
    mutable std::mutex mutex_;  // guards options_
    SynthOptions options_;
};

// Adds the synth to our MIDI services (once per process; later calls only change the
// soundfont). The application calls it at start-up, before any device is listed or opened; a
// program that never calls it (the unit tests of other folders) has no synth.
void registerSynthBackend(const std::string& soundfont = {});

// The soundfont of the registered synth: the "soundfont" key of "settings.txt". Any thread;
// takes effect at the next open. Does nothing before registerSynthBackend.
void setSynthSoundfont(const std::string& path);
// The level of the registered synth in percent of FluidSynth's unit gain (the "synth_gain" key),
// clamped to 0-1000; the same threads and timing.
void setSynthGainPercent(int32_t percent);

}  // namespace tembrix::synth
