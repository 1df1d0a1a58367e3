#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/midi_services/backend.h"
#include "platform/synth/gm_synth.h"
#include "platform/synth/silent_audio.h"
#include "platform/synth/synth_options.h"

typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

// The synth as an open MIDI output: a GmSynth sounding through the first audio driver that
// opens. Sending only queues the message; the driver's audio thread plays it.
namespace tembrix::synth {

class SynthOutputPort final : public midisys::OutputPort {
public:
    // Opens the synth and its audio. On failure none comes back, error holds the result code
    // (kNoSoundfont, kNoDriver: no audio output, kError: no synth) and why the reason, which is
    // also logged. Not real-time safe.
    static std::unique_ptr<SynthOutputPort> open(const SynthOptions& options,
                                                 midisys::Result& error, std::string& why);
    // Releases every sounding note, stops the audio thread and frees the synth.
    ~SynthOutputPort() override;

    // Queues one whole message (a short message or a whole system exclusive): no waiting on the
    // synth. False when the audio thread has stopped taking messages.
    bool send(const uint8_t* bytes, std::size_t n) override;
    // False once the JACK server the synth sounds through has gone.
    bool alive() override;

    const GmSynth& synth() const { return synth_; }
    const std::string& driver() const { return driverName_; }

private:
    SynthOutputPort() = default;
    bool startAudio(const std::string& name);
    void stopAudio();
    void fadeOut();
    bool jackGone() const;  // the "jack" driver's server has gone

    GmSynth synth_;
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<SilentAudio> silent_;
    std::string driverName_;
    uint64_t jackGeneration_ = 0;  // the JACK server the "jack" driver's client belongs to
};

}  // namespace tembrix::synth
