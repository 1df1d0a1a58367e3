/*
 * Converts engine bends to 14-bit values and those to cents: amount 100 at range 2 gives 12238,
 * about 98.8 cents.
 */
#include "events/bend_cents.h"

#include <algorithm>
#include <cmath>

namespace tembrix {

int bend14OfEngineBend(double amount, int bendRangeSemitones) {
    double offset = amount / bendRangeSemitones * 80.92;
    // fmax would turn NaN into -8192, a full downward bend.
    if (std::isnan(offset)) offset = 0.0;
    offset = std::fmin(std::fmax(offset, -8192.0), 8191.0);
    return std::clamp(8192 + static_cast<int>(std::trunc(offset)), 0, 16383);
}

double centsOfBend14(int bend14, int bendRangeSemitones) {
    return (bend14 - 8192) * 100.0 * bendRangeSemitones / 8192.0;
}

}  // namespace tembrix
