/*
 * Draws a text bar over itself with carriage returns, which keep the cursor on one line, and
 * blanks it out at the end.
 */
#include "tools/replay/progress_bar.h"

#include <unistd.h>

#include <cstdio>

#include "log/debug_log.h"

namespace tembrix {

ProgressBar::ProgressBar(uint32_t totalMs)
    : totalMs_(totalMs), shown_(totalMs >= kWorthShowingMs && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    if (shown_ && drawn_ > 0) errPrintf("\r%*s\r", drawn_, "");
}

void ProgressBar::update(uint32_t doneMs) {
    if (!shown_) return;
    // In 64 bits, since doneMs * 100 passes 32 bits after about 12 hours. shown_ implies a
    // totalMs_ of at least 60000, so never zero.
    const int percent = static_cast<int>(static_cast<uint64_t>(doneMs) * 100 / totalMs_);
    if (percent == percent_) return;
    percent_ = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '=' : ' ';
    bar[40] = '\0';
    char line[96];
    drawn_ = std::snprintf(line, sizeof line, "[%s] %3d%%  %u of %u s", bar, percent, doneMs / 1000, totalMs_ / 1000);
    errPrintf("\r%s", line);
}

}  // namespace tembrix
