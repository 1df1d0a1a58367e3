#pragma once

#include <cstddef>
#include <cstdint>

namespace tembrix {

class MidiIo;

// The device callbacks that MidiIo registers; instance is the MidiIo. They run on the device's
// callback thread only.

// Turns every incoming message into an event at the end of the MidiIo's inputList.
void midiInCallback(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);
// The input callback's work for one whole message that the JACK cycle took in place of the
// input device (MidiIo::enterCycle): checked and filtered as midiInCallback does, then appended
// to inputList with its delta from stampMs. True when an event was appended. On the thread that
// owns the input list; real-time safe.
bool takeCycleInput(MidiIo& io, const uint8_t* bytes, std::size_t n, uint32_t stampMs);
// Counts outWaiting down when a long message is done.
void midiOutCallback(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);

}  // namespace tembrix
