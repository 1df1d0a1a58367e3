#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/mev_anch.h"

namespace tembrix {

// The Standard MIDI File writer's fixed timing: 500000 us per quarter note and 500 ticks per
// quarter note, so that one tick is one millisecond and every delta is written exactly.
inline constexpr uint32_t kSmfTempo = 500000;
inline constexpr int kSmfDivision = 500;

// The MIDI messages of list as a format-0 file, each at the sum of the deltas (ms) before it;
// events that are not messages (delta times, comments, empty meta events) only pass their time
// on, and time after the last message ends the track. System exclusive goes out in the F0 form
// (an unterminated one, and every other system message, as an F7 escape). Channel messages
// that are incomplete or hold a byte of 0x80 or more cannot be written and are left out
// (counted in skipped, when given).
std::vector<unsigned char> smfBytes(const MevAnch& list, int* skipped = nullptr);

// smfBytes written to fileName whole or not at all (a temporary file renamed over it, see
// replaceFile). 0, or -1 with an older file of that name left as it was and *error (when given)
// saying why.
int writeSmfFile(const char* fileName, const MevAnch& list, std::string* error = nullptr);

}  // namespace tembrix
