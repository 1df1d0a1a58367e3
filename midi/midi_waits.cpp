/*
 * Waits for a moment on the millisecond clock that is fixed before the coarse sleep starts, so a
 * sleep that runs long shortens the yielding and not the accuracy.
 */
#include "midi/midi_waits.h"

#include "platform/midi_services/clock.h"

namespace tembrix {
namespace {

constexpr int32_t kYieldMarginMs = 3;

void yieldUntil(uint32_t t) {
    while (msDiff(msClock(), t) < 0) yieldThread();
}

}  // namespace

int sleepFor(int32_t ms) {
    if (ms < 0) return -1;
    const uint32_t wake = msClock() + static_cast<uint32_t>(ms);
    // A wait of 10 ms sleeps 7 and yields through the rest; 3 ms or less only yields.
    if (ms - kYieldMarginMs > 0) sleepMs(static_cast<uint32_t>(ms - kYieldMarginMs));
    yieldUntil(wake);
    return 0;
}

int sleepUntil(uint32_t t) {
    const uint32_t now = msClock();
    if (msDiff(now, t) > 0) return -1;
    const int32_t coarse = msDiff(t, now) - kYieldMarginMs;
    if (coarse > 0) sleepMs(static_cast<uint32_t>(coarse));
    yieldUntil(t);
    return 0;
}

}  // namespace tembrix
