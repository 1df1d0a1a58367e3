#pragma once

#include <array>
#include <cstdint>

#include "tuning/tuning.h"

namespace tembrix {

// What the relay loop follows of the keyboard's own controls during one run of the relay: the
// registered parameter selected on each input channel, the sustain pedal with the volumes it
// holds, and the pitch wheel. Dialog's thread only (the relay loop and the dialog's handlers).
class KeyboardState {
public:
    KeyboardState() { reset(); }
    // As at each run start: no parameter selected, the pedal up holding nothing, the wheel centred.
    void reset();

    // Controllers 101 and 100 select the MSB and the LSB of the registered parameter of
    // channel0to15; 99 and 98 (a non-registered one) and 121 leave none selected. Other
    // controllers change nothing.
    void followSelection(int channel0to15, int controller, int value);
    // Registered parameter 0/0, the pitch-bend range, is selected on channel0to15.
    bool bendRangeSelected(int channel0to15) const;

    // The pedal goes down at a value of 64 or more and up below. Going up, every held amount is
    // taken off its pitch class's volume in vols (no volume below 0) and the held amounts are
    // cleared.
    void followPedal(int value, double (&vols)[kPitchClasses]);
    bool pedalDown() const { return pedalDown_; }
    // A note released while the pedal is down: its velocity stays in the volume, held.
    void hold(int pitchClass, double velocity) { held_[static_cast<std::size_t>(pitchClass)] += velocity; }

    // The latest input pitch bend's 14-bit value - 8192, so -8192..8191; 0 before the first.
    int32_t wheelOffset = 0;

private:
    static constexpr int kNone = -1;
    static constexpr std::size_t kChannels = 16;
    std::array<int, kChannels> rpnMsb_{};
    std::array<int, kChannels> rpnLsb_{};
    bool pedalDown_ = false;
    std::array<double, kPitchClasses> held_{};  // per pitch class, velocities the pedal holds
};

}  // namespace tembrix
