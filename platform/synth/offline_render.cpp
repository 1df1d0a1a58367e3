#include "platform/synth/offline_render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/synth/gm_synth.h"

namespace tembrix::synth {
namespace {

constexpr std::size_t kBlockFrames = 64;
// The most frames a 16-bit stereo WAV file holds (a RIFF size is 32 bits); about 6 h 45 min at
// 44.1 kHz. A longer length comes from a damaged recording, and its buffers would not fit.
constexpr double kMaxFrames = (4294967295.0 - 44) / 4;

std::size_t frameOf(uint32_t atMs, double sampleRate) {
    return static_cast<std::size_t>(std::llround(atMs * sampleRate / 1000.0));
}

}  // namespace

midisys::Result renderOffline(const std::vector<TimedMidi>& messages, double seconds, const SynthOptions& options,
                              RenderedAudio& audio, std::string& why) {
    GmSynth synth;
    if (const midisys::Result opened = synth.open(options, why); opened != midisys::kOk) return opened;
    std::vector<const TimedMidi*> order;
    order.reserve(messages.size());
    for (const TimedMidi& m : messages) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(),
                     [](const TimedMidi* a, const TimedMidi* b) { return a->atMs < b->atMs; });

    const double rate = synth.sampleRate();
    if (!(seconds * rate <= kMaxFrames)) {  // also NaN and infinity
        char length[32];
        std::snprintf(length, sizeof length, "%g", seconds);
        why = std::string(length) + " seconds of audio are more than a WAV file can hold";
        return midisys::kError;
    }
    const std::size_t total = seconds > 0 ? static_cast<std::size_t>(std::llround(seconds * rate)) : 0;
    audio.sampleRate = rate;
    audio.left.assign(total, 0.0f);
    audio.right.assign(total, 0.0f);

    std::size_t next = 0;  // the first message not yet posted
    for (std::size_t at = 0; at < total;) {
        while (next < order.size() && frameOf(order[next]->atMs, rate) <= at) {
            const std::vector<uint8_t>& bytes = order[next]->bytes;
            if (!bytes.empty() && !synth.post(bytes.data(), bytes.size())) {
                synth.applyQueued();  // the queue is full: play what it holds and try again
                if (!synth.post(bytes.data(), bytes.size())) {
                    why = "a message of " + std::to_string(bytes.size()) + " bytes is too long";
                    return midisys::kError;
                }
            }
            ++next;
        }
        // Render up to the next message's frame, in blocks, so that every message starts on
        // its own frame.
        std::size_t until = std::min(total, at + kBlockFrames);
        if (next < order.size()) until = std::min(until, std::max(at + 1, frameOf(order[next]->atMs, rate)));
        const int frames = static_cast<int>(until - at);
        synth.render(frames, audio.left.data() + at, audio.right.data() + at);
        at = until;
    }
    return midisys::kOk;
}

midisys::Result writeWav(const std::string& path, const RenderedAudio& audio, std::string& why) {
    if (audio.left.size() != audio.right.size() || audio.sampleRate <= 0) {
        why = "the audio has no rate or its channels differ in length";
        return midisys::kError;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        why = "cannot write " + path + ": " + sf_strerror(nullptr);
        return midisys::kError;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> interleaved(audio.left.size() * 2);
    for (std::size_t i = 0; i < audio.left.size(); ++i) {
        interleaved[2 * i] = audio.left[i];
        interleaved[2 * i + 1] = audio.right[i];
    }
    const sf_count_t frames = static_cast<sf_count_t>(audio.left.size());
    const sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
    const int closed = sf_close(file);
    if (written != frames || closed != 0) {
        why = "writing " + path + " failed";
        return midisys::kError;
    }
    return midisys::kOk;
}

}  // namespace tembrix::synth
