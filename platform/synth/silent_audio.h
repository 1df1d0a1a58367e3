#pragma once

#include <atomic>
#include <thread>

// Stands in for an audio device in tests and benchmarks: a thread that has the synth render
// one period at a time at the pace of real time and throws the sound away.
namespace tembrix::synth {

class GmSynth;

class SilentAudio {
public:
    // Starts rendering periods of periodFrames at once.
    SilentAudio(GmSynth& synth, int periodFrames);
    ~SilentAudio();  // stops and joins; no render runs after it
    SilentAudio(const SilentAudio&) = delete;
    SilentAudio& operator=(const SilentAudio&) = delete;

private:
    void run();

    GmSynth& synth_;
    int periodFrames_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace tembrix::synth
