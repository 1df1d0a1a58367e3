#pragma once

#include "tuning/kbm_read.h"
#include "tuning/scl_read.h"
#include "tuning/tuning_recipe.h"

namespace tembrix {

// Why a scale (and mapping) gives no twelve pitch classes, and where.
struct ScalaMapFault {
    bool inMap = false;  // the mapping's line, else the scale's
    int line = 0;
    std::string what;
};

// The twelve pitch classes a scale gives, into recipe's terms and cents (source kScale). Without
// a map the scale must have 12 notes and repeat at the octave; its 1/1 sits on pitch class root.
// With a map, the map's 12 keys from its middle note give the pitch classes (or, for a map of
// size 0, 12 successive degrees do), and 12 keys up must be an octave up for every key. Pitches
// are placed so that the key of 1/1 (the middle note) stays at its equal-tempered pitch: the
// reference note and frequency do not enter. Each pitch class must lie within the pitch bend's
// reach of its equal-tempered pitch. 0, or -1 with the fault.
int scaleRecipe(const Scale& scale, const KeyboardMap* map, int root, TuningRecipe& recipe, ScalaMapFault& fault);

}  // namespace tembrix
