#pragma once

// The plain choice of a tuning as a model, straight from its rule: the first in list order of
// the tunings whose goodness for s is the highest (none when no tuning is loaded).
#include "tuning/pitch_state.h"
#include "tuning/tuning_list.h"

namespace tembrix::test {

inline const Tuning* plainChoice(const TuningList& tunings, const PitchState& s) {
    const Tuning* chosen = nullptr;
    double best = -1e20;
    for (const Tuning& t : tunings) {
        if (t.goodness(s) > best) {
            best = t.goodness(s);
            chosen = &t;
        }
    }
    return chosen;
}

}  // namespace tembrix::test
