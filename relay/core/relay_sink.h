#pragma once

#include <cstdint>

namespace tembrix {

class MevBase;

// Where a relay's messages go: its driver's output (the MIDI output device, the JACK cycle's
// port or synth, tembrix-replay's outputs, a plugin's output sequence). Called by the thread
// that owns the relay, in the order the messages are sent.
class RelaySink {
public:
    // One message to send: a MIDI message event (its bytes). ms: the relay clock's millisecond
    // of the pass that sends it. offset: the frame of the driver's present cycle where it
    // belongs (0 for a driver without frames); never lower than the one before in a pass. True
    // when it went out; a note-on that did not is not counted as sounding.
    virtual bool send(const MevBase& message, uint32_t ms, uint32_t offset) = 0;

protected:
    ~RelaySink() = default;
};

}  // namespace tembrix
