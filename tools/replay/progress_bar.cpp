/*
 * Draws a replay's progress over a single terminal line: update() turns the milliseconds done into
 * a percentage and redraws when it changes, and the destructor overwrites what was drawn with
 * spaces.
 */
#include "tools/replay/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace tembrix {

ProgressBar::ProgressBar(uint32_t totalMs)
    : ProgressBar(totalMs, stderr, isatty(STDERR_FILENO) == 1, [] { return std::chrono::steady_clock::now(); }) {}

ProgressBar::ProgressBar(uint32_t totalMs, std::FILE* out, bool terminal, Clock now)
    : totalMs_(totalMs), out_(out), terminal_(terminal), now_(std::move(now)), start_(now_()) {}

ProgressBar::~ProgressBar() {
    if (shown_ && drawn_ > 0) {
        std::fprintf(out_, "\r%*s\r", drawn_, "");
        std::fflush(out_);
    }
}

void ProgressBar::update(uint32_t doneMs) {
    if (!terminal_) return;
    // The product is taken in 64 bits: doneMs * 100 would overflow 32 bits beyond about 42.9
    // million ms, some 12 hours.
    const int percent = totalMs_ == 0 ? 100 : static_cast<int>(std::min<uint64_t>(doneMs, totalMs_) * 100 / totalMs_);
    if (percent == percent_) return;
    // Kept even when the bar is still too early to show, so the first drawing waits for the next
    // change.
    percent_ = percent;
    if (!shown_ && now_() - start_ < kWorthShowing) return;
    shown_ = true;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '=' : ' ';
    bar[40] = '\0';
    char line[96];
    drawn_ = std::snprintf(line, sizeof line, "[%s] %3d%%  %u of %u s", bar, percent, doneMs / 1000, totalMs_ / 1000);
    std::fprintf(out_, "\r%s", line);
    std::fflush(out_);
}

}  // namespace tembrix
