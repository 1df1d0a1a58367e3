#pragma once

#include <chrono>
#include <thread>

namespace tembrix::synth::testing {

// Polls done() until it holds or a generous real-time limit passes; false on timeout.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tembrix::synth::testing
