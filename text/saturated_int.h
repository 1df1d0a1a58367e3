#pragma once

#include <cstdint>

namespace tembrix {

// A signed decimal integer at the start of text, as the settings, the edit boxes and the tuning
// files read it: leading white space skipped (space, tab, line feed, vertical tab, form feed,
// carriage return: the C locale's, whatever the locale is), an optional sign, digits up to the
// first other character; 0 without digits. Values beyond the int32 range saturate at its ends.
int32_t parseSaturated(const char* text);

// The same, with how it went: whether there were digits at all, whether the number was beyond
// the int32 range, and where the digits end (at the start of text when there were none).
struct SaturatedNumber {
    int32_t value = 0;
    bool hasDigits = false;
    bool saturated = false;
    const char* end = nullptr;
};
SaturatedNumber readSaturated(const char* text);

}  // namespace tembrix
