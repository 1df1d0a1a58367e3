/*
 * Renders a list of timed messages into memory and writes stereo audio to 16-bit WAV files.
 * renderOffline sorts the messages by time and feeds them to a BlockRender, whose blocks are
 * appended to the caller's buffers. WavWriter takes audio in pieces of any size, interleaves them
 * and writes in larger batches; a failed write is remembered and reported by its close.
 * wavFramesFault bounds the length before memory is set aside for it.
 */
#include "platform/synth/offline_render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/synth/block_render.h"

namespace tembrix::synth {
namespace {

// The most frames a 16-bit stereo WAV file holds (a RIFF size is 32 bits); about 6 h 45 min at
// 44.1 kHz. A longer length comes from a damaged recording, and its buffers would not fit.
constexpr double kMaxFrames = (4294967295.0 - 44) / 4;

}  // namespace

midisys::Result renderOffline(const std::vector<TimedMidi>& messages, double seconds, const SynthOptions& options,
                              RenderedAudio& audio, std::string& why) {
    BlockRender render;
    const auto keep = [&audio](const float* left, const float* right, std::size_t frames) {
        audio.left.insert(audio.left.end(), left, left + frames);
        audio.right.insert(audio.right.end(), right, right + frames);
    };
    if (const midisys::Result opened = render.open(options, keep, why); opened != midisys::kOk) return opened;
    // Sorts pointers, so the messages and their byte vectors are neither copied nor moved; they
    // must stay alive until the rendering ends.
    std::vector<const TimedMidi*> order;
    order.reserve(messages.size());
    for (const TimedMidi& m : messages) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(),
                     [](const TimedMidi* a, const TimedMidi* b) { return a->atMs < b->atMs; });

    const double rate = render.sampleRate();
    std::size_t total = 0;
    // Comes after open, because the frame count depends on the rate the synth runs at, and before
    // the reserves, so that an absurd length is refused rather than allocated.
    if (wavFramesFault(seconds, rate, total, why)) return midisys::kError;
    audio.sampleRate = rate;
    audio.left.clear();
    audio.right.clear();
    audio.left.reserve(total);
    audio.right.reserve(total);
    for (const TimedMidi* m : order)
        if (!render.play(m->atMs, m->bytes.data(), m->bytes.size(), total, why)) return midisys::kError;
    render.finish(total);
    return midisys::kOk;
}

bool wavFramesFault(double seconds, double sampleRate, std::size_t& frames, std::string& why) {
    // For example, 2.5 seconds at 44100 Hz give 110250 frames, while 25000 seconds would need
    // 1102500000, above the limit of about 1073741812. On refusal frames is left as it was; a
    // negative length gives 0 frames.
    if (!(seconds * sampleRate <= kMaxFrames)) {  // also NaN and infinity
        char length[32];
        std::snprintf(length, sizeof length, "%g", seconds);
        why = std::string(length) + " seconds of audio are more than a WAV file can hold";
        return true;
    }
    frames = seconds > 0 ? static_cast<std::size_t>(std::llround(seconds * sampleRate)) : 0;
    return false;
}

midisys::Result WavWriter::open(const std::string& path, double sampleRate, std::string& why) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    path_ = path;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        why = "cannot write " + path + ": " + sf_strerror(nullptr);
        return midisys::kError;
    }
    // Makes libsndfile hold samples beyond full scale at the 16-bit limits; without it they would
    // wrap round to the opposite sign.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    failed_ = false;
    interleaved_.clear();
    // Room for 9216 frames: a flush comes at 8192, so writes of up to 1024 frames at a time never
    // make the buffer grow.
    interleaved_.reserve(2 * (kWriteFrames + 1024));
    return midisys::kOk;
}

// Gathered into a buffer of its own and written a few thousand frames at a time.
void WavWriter::write(const float* left, const float* right, std::size_t frames) {
    if (file_ == nullptr) return;
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved_.push_back(left[i]);
        interleaved_.push_back(right[i]);
    }
    if (interleaved_.size() >= 2 * kWriteFrames) flush();
}

void WavWriter::flush() {
    const auto n = static_cast<sf_count_t>(interleaved_.size() / 2);
    // A short write only sets failed_, which stays set through later good writes until close
    // reports it.
    if (n > 0 && sf_writef_float(file_, interleaved_.data(), n) != n) failed_ = true;
    interleaved_.clear();
}

midisys::Result WavWriter::close(std::string& why) {
    if (file_ == nullptr) return midisys::kError;
    flush();
    // The result counts as well, since closing can still fail after every write went through.
    // file_ is cleared either way, so the destructor does not close it again.
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (failed_ || closed != 0) {
        why = "writing " + path_ + " failed";
        return midisys::kError;
    }
    return midisys::kOk;
}

// Frames still in interleaved_ are not written here; a complete file needs close.
WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(file_);
}

midisys::Result writeWav(const std::string& path, const RenderedAudio& audio, std::string& why) {
    // write reads the same number of frames from both channels, so a shorter right one would be
    // read past its end.
    if (audio.left.size() != audio.right.size() || audio.sampleRate <= 0) {
        why = "the audio has no rate or its channels differ in length";
        return midisys::kError;
    }
    WavWriter wav;
    if (wav.open(path, audio.sampleRate, why) != midisys::kOk) return midisys::kError;
    wav.write(audio.left.data(), audio.right.data(), audio.left.size());
    return wav.close(why);
}

}  // namespace tembrix::synth
