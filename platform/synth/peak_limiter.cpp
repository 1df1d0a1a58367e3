/*
 * Limits a buffer in place, frame by frame and without look-ahead; the gain carries over between
 * calls, so consecutive blocks act as one stream.
 */
#include "platform/synth/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace tembrix::synth {

void PeakLimiter::reset(double sampleRate) {
    gain_ = 1.0f;
    keep_ = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * (sampleRate > 0 ? sampleRate : 44100.0))));
}

void PeakLimiter::process(int frames, float* left, float* right) {
    for (int i = 0; i < frames; ++i) {
        gain_ = 1.0f - (1.0f - gain_) * keep_;
        const float peak = std::max(std::fabs(left[i]), right != nullptr ? std::fabs(right[i]) : 0.0f);
        // A peak of 2.0 at gain 1 lowers the gain to about 0.446, effective from this very frame.
        if (peak * gain_ > kCeiling) gain_ = kCeiling / peak;
        // The clamp only takes off the rounding of peak * (kCeiling / peak).
        left[i] = std::clamp(left[i] * gain_, -kCeiling, kCeiling);
        if (right != nullptr) right[i] = std::clamp(right[i] * gain_, -kCeiling, kCeiling);
    }
}

}  // namespace tembrix::synth
