#pragma once

#include <cstdint>

namespace tembrix {

// Write the text of a MIDI input / output result code to the debug log. Any int may be passed
// (the relay passes -1): unknown codes get a line of their own.
void reportInError(int32_t code);
void reportOutError(int32_t code);

}  // namespace tembrix
