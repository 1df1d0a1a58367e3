#pragma once

#include <cstdint>

namespace tembrix {

// Precise waits on the millisecond clock: a coarse sleep that ends 3 ms early, then yields
// until the wanted millisecond. Comparisons are wrap-safe.

// Waits ms milliseconds; -1 at once for a negative count, else 0.
int sleepFor(int32_t ms);
// Waits until clock time t; -1 at once when the clock has already passed t, else 0.
int sleepUntil(uint32_t t);

}  // namespace tembrix
