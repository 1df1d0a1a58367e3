/*
 * Feeds sines through the limiter in place and checks the samples and the gain it reports. Quiet
 * input must come out bit for bit, loud input must stay at the ceiling with both channels turned
 * down, and the gain must recover afterwards.
 */
#include "platform/synth/peak_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tembrix::synth {
namespace {

constexpr double kRate = 48000.0;

std::vector<float> sine(double amplitude, int frames, double hz = 441.0) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / kRate));
    return samples;
}

float peakOf(const std::vector<float>& samples, std::size_t from = 0) {
    float peak = 0;
    for (std::size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

TEST(PeakLimiter, PlayingBelowTheCeilingPassesUnchanged) {
    PeakLimiter limiter(kRate);
    std::vector<float> left = sine(0.8, 4800), right = sine(0.5, 4800);
    const std::vector<float> leftIn = left, rightIn = right;
    limiter.process(4800, left.data(), right.data());
    EXPECT_EQ(left, leftIn);
    EXPECT_EQ(right, rightIn);
}

TEST(PeakLimiter, NoSampleOfEitherChannelPassesTheCeilingAndBothTakeTheSameGain) {
    PeakLimiter limiter(kRate);
    std::vector<float> left = sine(0.3, 4800), right = sine(2.5, 4800);  // +8 dBFS on the right
    const std::vector<float> leftIn = left;
    // 75 calls of 64 frames, so the gain has to carry over from one block to the next without a
    // peak slipping through.
    for (int at = 0; at < 4800; at += 64) limiter.process(64, left.data() + at, right.data() + at);
    EXPECT_LE(peakOf(right), PeakLimiter::kCeiling);
    EXPECT_GT(peakOf(right), PeakLimiter::kCeiling * 0.99f);  // held at the ceiling, not below
    EXPECT_LT(peakOf(left), peakOf(leftIn));                  // the quiet side follows, so the image stays
}

TEST(PeakLimiter, TheGainComesBackAfterTheLoudPartWithinAFewReleaseTimes) {
    PeakLimiter limiter(kRate);
    std::vector<float> loud = sine(4.0, 480);
    // A null right channel means mono. A peak of 4.0 needs a gain of kCeiling / 4.
    limiter.process(480, loud.data(), nullptr);
    EXPECT_LT(limiter.gain(), 0.25f);
    // After five time constants an exponential recovery has under 1% of its gap left, so a gain of
    // 0.25 would be back to about 0.995.
    const int frames = static_cast<int>(5 * PeakLimiter::kReleaseSeconds * kRate);
    std::vector<float> quiet = sine(0.1, frames);
    limiter.process(frames, quiet.data(), nullptr);
    EXPECT_GT(limiter.gain(), 0.99f);
    // The last 480 samples hold over four periods of 441 Hz, enough to meet a crest close to 0.1.
    EXPECT_NEAR(peakOf(quiet, quiet.size() - 480), 0.1f, 0.002f);
}

}  // namespace
}  // namespace tembrix::synth
