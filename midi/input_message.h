#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "events/mev_base.h"

// What the input makes of one whole incoming message: the event the relay takes, and its time
// since the message before. The device callbacks build the input list with these, and the
// drivers that hand messages straight to the relay (the JACK cycle, the replay, the plugin) use
// them the same way, so every driver takes the same messages as the same events. No device, no
// lock, no wait: real-time safe (the events come from the block pools).
namespace tembrix {

// The input's filters, as "Filter out ChnPres" and "Pitch wheel" set them.
struct InputFilter {
    bool eatChannelPressure = true;  // channel pressure and pitch bend are dropped...
    bool keepPitchBends = false;     // ... but pitch bend passes while this is set
};

// The event a short message with this status byte begins, data bytes still to feed; none for
// what the input drops: active sensing, a time code quarter frame (whose time the next event's
// delta covers) and what filter drops.
std::unique_ptr<MevBase> startInputEvent(int status, InputFilter filter);
// A short message (status byte first, at most 4 bytes read, those missing read as 0, as the
// devices pack it) as its complete event: a velocity-0 note-on already turned into a note-off with
// velocity 64. None for what startInputEvent drops and for a message that stops short (logged).
std::unique_ptr<MevBase> shortInputEvent(const uint8_t* bytes, std::size_t n, InputFilter filter);
// A whole system exclusive message, as one receive buffer brings it.
std::unique_ptr<MevBase> sysexInputEvent(const uint8_t* bytes, std::size_t n);
// Any whole message as a JACK port or a host brings it: system exclusive whole, a short message
// checked first (a malformed one is logged and dropped).
std::unique_ptr<MevBase> inputEvent(const uint8_t* bytes, std::size_t n, InputFilter filter);

// The deltas of a run's input: each message's milliseconds since the one before, from their time
// stamps (any origin); 0 for the first. A stamp before the one before is logged and taken as 0 ms
// after it.
class InputStamps {
public:
    int32_t deltaFor(uint32_t stampMs);
    void reset() { known_ = false; }

private:
    uint32_t prev_ = 0;
    bool known_ = false;
};

}  // namespace tembrix
