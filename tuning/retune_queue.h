#pragma once

#include "tuning/pitch_state.h"

namespace tembrix {

// The retune steps still to be sent, oldest first. The anchor's bends are the targets of the
// retune in progress, its delta is the relay loop's usedUp counter (ms of step delays already
// recorded since the last input event), and lastSend the clock ms at which the last step fell
// due. TuningEngine::planRetune refills it; the relay loop sends and drops its steps.
using RetuneQueue = PitchStateAnch;

}  // namespace tembrix
