#include "platform/synth/block_render.h"

#include <algorithm>
#include <cmath>

namespace tembrix::synth {
namespace {

constexpr std::size_t kBlockFrames = 64;

}  // namespace

midisys::Result BlockRender::open(const SynthOptions& options, Output output, std::string& why) {
    output_ = std::move(output);
    at_ = 0;
    return synth_.open(options, why);
}

std::size_t BlockRender::frameOf(uint32_t atMs) const {
    return static_cast<std::size_t>(std::llround(atMs * synth_.sampleRate() / 1000.0));
}

// In blocks, so that nothing renders further ahead than a block.
void BlockRender::renderUpTo(std::size_t frame) {
    float left[kBlockFrames], right[kBlockFrames];
    while (at_ < frame) {
        const std::size_t frames = std::min(kBlockFrames, frame - at_);
        synth_.render(static_cast<int>(frames), left, right);
        output_(left, right, frames);
        at_ += frames;
    }
}

bool BlockRender::play(uint32_t atMs, const uint8_t* bytes, std::size_t n, std::size_t limit, std::string& why) {
    const std::size_t frame = frameOf(atMs);
    if (frame > limit) {  // past the end: never heard
        renderUpTo(limit);
        return true;
    }
    renderUpTo(frame);
    if (n == 0 || synth_.post(bytes, n)) return true;
    synth_.applyQueued();  // the queue is full: play what it holds and try again
    if (synth_.post(bytes, n)) return true;
    why = "a message of " + std::to_string(n) + " bytes is too long";
    return false;
}

void BlockRender::finish(std::size_t total) { renderUpTo(total); }

}  // namespace tembrix::synth
