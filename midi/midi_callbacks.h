#pragma once

#include <cstddef>
#include <cstdint>

namespace tembrix {

class MidiIo;

// The device callbacks that MidiIo registers; instance is the MidiIo. They run on the device's
// callback thread only.

// Turns every incoming message into an event at the end of the MidiIo's inputList.
void midiInCallback(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);
// Counts outWaiting down when a long message is done.
void midiOutCallback(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);

}  // namespace tembrix
