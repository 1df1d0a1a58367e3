/*
 * Runs a thread that renders one period after another into buffers nobody reads, sleeping between
 * them to keep real time, until the destructor stops and joins it.
 */
#include "platform/synth/silent_audio.h"

#include <chrono>
#include <vector>

#include "platform/synth/gm_synth.h"

namespace tembrix::synth {

SilentAudio::SilentAudio(GmSynth& synth, int periodFrames)
    : synth_(synth), periodFrames_(periodFrames > 0 ? periodFrames : 64), thread_([this] { run(); }) {}

SilentAudio::~SilentAudio() {
    quit_.store(true);
    thread_.join();
}

void SilentAudio::run() {
    std::vector<float> left(static_cast<std::size_t>(periodFrames_));
    std::vector<float> right(left.size());
    const double rate = synth_.sampleRate() > 0 ? synth_.sampleRate() : 44100.0;
    const auto period = std::chrono::duration<double>(periodFrames_ / rate);
    auto due = std::chrono::steady_clock::now();
    while (!quit_.load()) {
        synth_.render(periodFrames_, left.data(), right.data());
        // Advances from the previous deadline, not from now, so delays do not add up; after a late
        // period the sleep is shorter or none.
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(due);
    }
}

}  // namespace tembrix::synth
