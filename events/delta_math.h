#pragma once

#include <cstdint>
#include <limits>

namespace tembrix {

// Sum of two deltas (ms), held at the int32 limits instead of overflowing.
inline int32_t addDeltas(int32_t a, int64_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

}  // namespace tembrix
