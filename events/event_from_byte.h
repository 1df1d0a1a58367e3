#pragma once

#include <memory>

#include "mev_base.h"

namespace tembrix {

// The running status of one source of bytes: the status byte (0x80-0xEF) of the channel message
// it made last, or -1 for none. Each reader holds its own (a hex text reader, a byte stream, a
// MIDI file's escaped bytes), so that readers on several threads never meet.
struct RunningStatus {
    int status = -1;
};

// The event for a first byte: a status byte chooses the class (a channel status byte becomes the
// running status); a data byte (0x00-0x7F) uses the running status and is fed to the new event
// (with none, an empty MetaEvent is made and the byte is lost). None for b below 0, and on the
// process thread when the block pools are dry or down to their reserve (rt::poolsAtReserve: the
// message is then dropped, and counted).
std::unique_ptr<MevBase> eventFromByte(int b, RunningStatus& running);
// The same for a message that brings its own status byte: no running status is kept (a data
// byte makes an empty MetaEvent, the byte lost).
std::unique_ptr<MevBase> eventFromByte(int b);

// True, counting it, on the process thread while the block pools are down to their reserve
// (rt::poolsAtReserve): no new input event is to be made then. eventFromByte asks it; so do the
// other makers of input events.
bool inputRefusedAtReserve();

}  // namespace tembrix
