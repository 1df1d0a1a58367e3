#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi_services/midi_types.h"
#include "platform/synth/synth_options.h"

// The built-in synth without an audio device: timed MIDI messages in, stereo audio out, to a
// buffer or a WAV file. Runs wholly on the caller's thread.
struct sf_private_tag;  // libsndfile's SNDFILE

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

// The frames of seconds of audio at sampleRate; true, with why set, when a 16-bit stereo WAV
// file cannot hold them (or seconds is no number).
bool wavFramesFault(double seconds, double sampleRate, std::size_t& frames, std::string& why);

// A 16-bit stereo WAV file written a block at a time, as a rendering makes it.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    [[nodiscard]] midisys::Result open(const std::string& path, double sampleRate, std::string& why);
    void write(const float* left, const float* right, std::size_t frames);
    // kOk, or kError with why set when a write or the close failed.
    [[nodiscard]] midisys::Result close(std::string& why);

private:
    static constexpr std::size_t kWriteFrames = 8192;
    void flush();

    sf_private_tag* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
    std::vector<float> interleaved_;
};

}  // namespace tembrix::synth
