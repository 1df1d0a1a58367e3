#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace tembrix {

// A one-line progress bar, redrawn in place when the percentage changes; only on a terminal, and
// only once the run has taken kWorthShowing of wall time, so that a short replay shows nothing.
class ProgressBar {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kWorthShowing{1000};

    // On standard error, when it is a terminal.
    explicit ProgressBar(uint32_t totalMs);
    // On out, when terminal; now gives the wall time (tests give their own).
    ProgressBar(uint32_t totalMs, std::FILE* out, bool terminal, Clock now);
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(uint32_t doneMs);
    bool shown() const { return shown_; }

private:
    uint32_t totalMs_;
    std::FILE* out_;
    bool terminal_;
    Clock now_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
    int percent_ = -1;
    int drawn_ = 0;  // characters of the line last drawn, which the destructor clears
};

}  // namespace tembrix
