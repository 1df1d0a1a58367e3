/*
 * Keeps the parameter selected on each channel and the velocity the pedal holds, and on pedal
 * release takes that velocity off volumes the caller owns.
 */
#include "relay/core/keyboard_state.h"

#include <algorithm>

#include "events/controllers.h"

namespace tembrix {

void KeyboardState::reset() {
    rpnMsb_.fill(kNone);
    rpnLsb_.fill(kNone);
    pedalDown_ = false;
    held_.fill(0.0);
    wheelOffset = 0;
}

void KeyboardState::followSelection(int channel0to15, int number, int value) {
    const auto ch = static_cast<std::size_t>(channel0to15 & 0x0F);
    switch (number) {
    case controller::kRpnMsb: rpnMsb_[ch] = value; break;
    case controller::kRpnLsb: rpnLsb_[ch] = value; break;
    case controller::kNrpnMsb:
    case controller::kNrpnLsb:
    case controller::kResetAllControllers:
        rpnMsb_[ch] = kNone;
        rpnLsb_[ch] = kNone;
        break;
    default: break;
    }
}

bool KeyboardState::bendRangeSelected(int channel0to15) const {
    const auto ch = static_cast<std::size_t>(channel0to15 & 0x0F);
    // kNone is -1 and the parameter is 0/0, so after a reset both halves must arrive before this
    // holds.
    return rpnMsb_[ch] == controller::kRpnBendRange && rpnLsb_[ch] == controller::kRpnBendRange;
}

void KeyboardState::followPedal(int value, double (&vols)[kPitchClasses]) {
    const bool down = value >= 64;
    // Only the change from down to up releases: 127 then 64 keeps everything, and 63 then takes a
    // held 60 off a volume of 100, leaving 40.
    if (pedalDown_ && !down) {
        for (std::size_t p = 0; p < held_.size(); ++p) {
            vols[p] = std::max(0.0, vols[p] - held_[p]);
            held_[p] = 0.0;
        }
    }
    pedalDown_ = down;
}

}  // namespace tembrix
