#pragma once

namespace tembrix::synth {

// The last stage of the synth's output: keeps every sample of a stereo pair at or below
// kCeiling (-1 dBFS), so that loud playing (ten fingers at full velocity, far above the level of
// ordinary playing) never clips. A sample that would pass the ceiling lowers the gain of both
// channels at once, to exactly what it allows; the gain then recovers towards 1 with a time
// constant of kReleaseSeconds. Below the ceiling it changes nothing.
//
// Threads: the rendering thread only (the audio driver's callback, the offline renderer); bounded
// work and no allocation.
class PeakLimiter {
public:
    static constexpr float kCeiling = 0.891251f;  // -1 dBFS
    static constexpr double kReleaseSeconds = 0.15;

    explicit PeakLimiter(double sampleRate = 44100.0) { reset(sampleRate); }
    void reset(double sampleRate);  // gain 1, at this rate

    // In place; right may be null for a single channel.
    void process(int frames, float* left, float* right);
    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
    float keep_ = 0.0f;  // how much of the gain's distance below 1 remains after one frame
};

}  // namespace tembrix::synth
