#pragma once

#include <cstdint>

namespace tembrix {

// A signed decimal integer at the start of text, as the settings, the edit boxes and the tuning
// files read it: leading white space skipped (space, tab, line feed, vertical tab, form feed,
// carriage return: the C locale's, whatever the locale is), an optional sign, digits up to the
// first other character; 0 without digits. Values beyond the int32 range saturate at its ends.
int32_t parseSaturated(const char* text);

}  // namespace tembrix
