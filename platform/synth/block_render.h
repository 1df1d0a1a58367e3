#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/midi_services/midi_types.h"
#include "platform/synth/gm_synth.h"
#include "platform/synth/synth_options.h"

// The built-in synth rendering a timed performance a block at a time, on the caller's thread, as
// its messages come in time order: every message starts on its own frame, and each block of
// audio goes to the caller as it is made, so a rendering of any length holds one block.
namespace tembrix::synth {

class BlockRender {
public:
    // Where the audio goes: frames of left and right, in order from frame 0.
    using Output = std::function<void(const float* left, const float* right, std::size_t frames)>;

    // kOk, or GmSynth::open's result with why set.
    [[nodiscard]] midisys::Result open(const SynthOptions& options, Output output, std::string& why);
    double sampleRate() const { return synth_.sampleRate(); }
    // The frame of a time from the start of the rendering.
    std::size_t frameOf(uint32_t atMs) const;

    // Renders up to the frame of atMs (no further than limit frames), then plays the message
    // there: false, with why set, for one too long to play.
    bool play(uint32_t atMs, const uint8_t* bytes, std::size_t n, std::size_t limit, std::string& why);
    // Renders on up to frame total.
    void finish(std::size_t total);

private:
    void renderUpTo(std::size_t frame);

    GmSynth synth_;
    Output output_;
    std::size_t at_ = 0;  // the frames rendered
};

}  // namespace tembrix::synth
