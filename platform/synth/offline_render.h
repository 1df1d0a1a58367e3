#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi_services/midi_types.h"
#include "platform/synth/synth_options.h"

// The built-in synth without an audio device: timed MIDI messages in, stereo audio out, to a
// buffer or a WAV file. Runs wholly on the caller's thread.
namespace tembrix::synth {

struct TimedMidi {
    uint32_t atMs = 0;           // from the start of the rendering
    std::vector<uint8_t> bytes;  // one whole message: a short message or a system exclusive
};

struct RenderedAudio {
    double sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// Plays messages (in any order; equal times keep their order) and renders seconds of audio
// from time 0. options.drivers is not used. kOk, or with why set the result of GmSynth::open
// or kError (a message too long to play, or a length that is no number or longer than a 16-bit
// stereo WAV file holds).
[[nodiscard]] midisys::Result renderOffline(const std::vector<TimedMidi>& messages, double seconds,
                                            const SynthOptions& options, RenderedAudio& audio, std::string& why);

// Writes audio as a 16-bit stereo WAV file. kOk, or kError with why set.
[[nodiscard]] midisys::Result writeWav(const std::string& path, const RenderedAudio& audio, std::string& why);

}  // namespace tembrix::synth
