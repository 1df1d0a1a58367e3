#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/midi_services/backend.h"
#include "platform/midi_services/cycle.h"
#include "platform/synth/gm_synth.h"
#include "platform/synth/silent_audio.h"
#include "platform/synth/synth_options.h"
#include "rt/nonblocking.h"

typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace tembrix::midisys {
class JackClient;
}

// The synth as an open MIDI output: a GmSynth sounding in Tembrix's own JACK client while a
// JACK server runs, else through the first FluidSynth audio driver that opens. Sending only
// queues the message; the audio thread plays it. On JACK, a processor in the client's cycle
// (the relay) may instead write its messages into the cycle (cycleOutput): they sound at their
// offsets in the audio of that very cycle.
//
// Threads: open, send and the destructor on the program's threads; beginCycle, render and the
// cycle output's write on the JACK process thread (real-time safe).
namespace tembrix::synth {

class SynthOutputPort final : public midisys::OutputPort, private midisys::CycleRenderer, private midisys::CycleOutput {
public:
    // Opens the synth and its audio. On failure none comes back, error holds the result code
    // (kNoSoundfont, kNoDriver: no audio output, kError: no synth) and why the reason, which is
    // also logged. Not real-time safe.
    static std::unique_ptr<SynthOutputPort> open(const SynthOptions& options, midisys::Result& error, std::string& why);
    // Releases every sounding note, stops the audio and frees the synth.
    ~SynthOutputPort() override;

    // Queues one whole message (a short message or a whole system exclusive): no waiting on the
    // synth. False when the audio thread has stopped taking messages.
    bool send(const uint8_t* bytes, std::size_t n) override;
    bool alive() override;
    midisys::CycleOutput* cycleOutput(midisys::CycleHost& host) override;

    const GmSynth& synth() const { return synth_; }
    const std::string& driver() const { return driverName_; }

private:
    SynthOutputPort() = default;
    midisys::Result startJack(const SynthOptions& options, std::string& why);
    bool startAudio(const std::string& name);
    void stopAudio();
    void fadeOut();

    // --- On the JACK process thread ---
    void beginCycle(uint32_t frames) TEMBRIX_NONBLOCKING override;
    void render(uint32_t frames, float* left, float* right) TEMBRIX_NONBLOCKING override;
    bool write(uint32_t offset, const uint8_t* bytes, std::size_t size) TEMBRIX_NONBLOCKING override;

    GmSynth synth_;
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<SilentAudio> silent_;
    std::shared_ptr<midisys::JackClient> jack_;
    std::string driverName_;

    // The messages of the present cycle (process thread only): room for what the relay sends
    // for a cycle's whole input (at most 4096 events), a keyboard's panic of 2048 note-offs and
    // the bends of its retunes included, with short messages' bytes to spare.
    static constexpr std::size_t kCycleMessages = 8192;
    static constexpr std::size_t kCycleBytes = 1 << 17;
    CycleMessage cycleMessages_[kCycleMessages];
    std::size_t cycleCount_ = 0;
    uint8_t cycleBytes_[kCycleBytes];
    std::size_t cycleBytesUsed_ = 0;
    uint32_t cycleFrames_ = 0;
    uint32_t lastOffset_ = 0;
};

}  // namespace tembrix::synth
