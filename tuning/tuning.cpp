/*
 * Copies, edits and transposes a tuning, keeping its weight table symmetric.
 */
#include "tuning/tuning.h"

#include <algorithm>

namespace tembrix {

Tuning::Tuning(const Tuning& other) : TunBase(other), bends(other.bends) {
    std::copy_n(&other.weights[0][0], kPitchClasses * kPitchClasses, &weights[0][0]);
}

std::unique_ptr<TunBase> Tuning::clone() const { return std::make_unique<Tuning>(*this); }

void Tuning::setWeight(int32_t a, int32_t b, int32_t value) {
    weights[mod12(a)][mod12(b)] = value;
    weights[mod12(b)][mod12(a)] = value;
    tellAnchor();  // a list's score table holds the weights
}

Tuning Tuning::transposed(int32_t key) const {
    Tuning t(*this);
    // Reads come from this object and writes go to the copy, so no value is overwritten before it
    // is read. With key 2, pitch class 11 lands on 13 mod 12 = 1.
    for (int l = 0; l < kPitchClasses; ++l) {
        t.bends[static_cast<std::size_t>(mod12(key + l))] = bends[static_cast<std::size_t>(l)];
        for (int m = 0; m < kPitchClasses; ++m) t.setWeight(key + l, key + m, weight(l, m));
    }
    return t;
}

}  // namespace tembrix
