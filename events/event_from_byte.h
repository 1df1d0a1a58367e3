#pragma once

#include <memory>

#include "mev_base.h"

namespace tembrix {

// The status byte of the most recently constructed channel event (0x80-0xEF), or -1. One value
// per thread, so that each byte source (the input callback's thread, the dialog's thread) has
// its own running status.
int& runningStatus();

// The event for a first byte: a status byte chooses the class; a data byte (0x00-0x7F) uses the
// running status and is fed to the new event (with none, an empty MetaEvent is made and the byte
// is lost). None only for b below 0.
std::unique_ptr<MevBase> eventFromByte(int b);

}  // namespace tembrix
