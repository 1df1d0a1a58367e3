#pragma once

#include "tuning/pitch_state.h"

namespace tembrix {

// The retune steps still to be sent, oldest first. The anchor's bends are the targets of the
// retune in progress and lastSend the clock ms at which the last step fell due; its delta, the
// usedUp counter of old, stays 0 (the recording's times come from RunRecorder).
// TuningEngine::planRetune refills it; the relay's passes send and drop its steps.
using RetuneQueue = PitchStateAnch;

}  // namespace tembrix
