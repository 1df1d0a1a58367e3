#pragma once

// Waiting in real time for what another thread or process does: for tests and benchmarks that
// drive a live relay, a JACK server or a program of ours. Header-only, below every layer.
#include <chrono>
#include <thread>

namespace tembrix::test {

// Looks at condition every poll until it holds (true) or timeout has passed (false).
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10),
             std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace tembrix::test
