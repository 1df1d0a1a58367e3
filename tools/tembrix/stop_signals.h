#pragma once

// SIGINT, SIGTERM and SIGHUP, the signals that end Tembrix, handled by one handler while a
// StopSignals lives (system calls they interrupt restart); the earlier handlers come back after.
#include <csignal>
#include <iterator>

namespace tembrix {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

class StopSignals {
public:
    explicit StopSignals(void (*handler)(int)) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &action, &saved_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &saved_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction saved_[std::size(kStopSignals)];
};

}  // namespace tembrix
