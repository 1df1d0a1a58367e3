#pragma once

#include <cstdint>

namespace tembrix {

// A one-line progress bar on standard error, redrawn in place when the percentage changes; only
// when standard error is a terminal and the run is long enough to be worth watching.
class ProgressBar {
public:
    static constexpr uint32_t kWorthShowingMs = 60000;  // of performance time

    explicit ProgressBar(uint32_t totalMs);
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(uint32_t doneMs);

private:
    uint32_t totalMs_;
    bool shown_;
    int percent_ = -1;
    int drawn_ = 0;  // characters of the line last drawn, which the destructor clears
};

}  // namespace tembrix
