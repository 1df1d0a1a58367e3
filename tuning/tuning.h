#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tuning/tun_base.h"

namespace tembrix {

class PitchState;

constexpr int kPitchClasses = 12;

// Tuning-file bend units to engine units: 100 / 8092 (8092, not 8192, cancelling the 80.92 of
// MevPchBend::setBend, so a file bend v reaches the wire as about 8192 + v / 2).
inline constexpr double kFileBendToEngine = 0.012357884330202669;

// One tuning in one key: per pitch class, its bend away from equal temperament, and per pair of
// pitch classes, how well they sound together. A free-standing Tuning is owned through
// std::unique_ptr; once appended to a TuningList the list owns it.
class Tuning : public TunBase {
public:
    Tuning() = default;           // bends and weights 0, no name, key -1
    Tuning(const Tuning& other);  // copies name, key, bends and weights; stands alone

    std::unique_ptr<TunBase> clone() const override;
    int isEntry() const override { return 1; }

    // weights[b mod 12][a mod 12]. The table is symmetric, so the order does not matter.
    int32_t weight(int32_t a, int32_t b) const { return weights[mod12(b)][mod12(a)]; }
    // Stores value at [a mod 12][b mod 12] and [b mod 12][a mod 12].
    void setWeight(int32_t a, int32_t b, int32_t value);

    // This tuning moved up by key semitones (0-11): what it gives pitch class l, the copy gives
    // pitch class (key + l) mod 12, in bends and weights alike. Name and key are copied as they are.
    Tuning transposed(int32_t key) const;

    // Score for the vols of s: the sum over pairs i <= j of weight(i, j) x vol i x vol j, over
    // the sum of the vols; 0 when nothing sounds.
    double goodness(const PitchState& s) const;
    // The vols-weighted mean of this tuning's bends over s's pitch classes, in engine units;
    // 0 when the vols add up to less than 1e-05.
    double meanBend(const PitchState& s) const;

    // Bend of each pitch class in tuning-file units (1/8192 semitone nominal; 0 = equal
    // temperament), indexed by pitch class 0-11.
    std::array<int32_t, kPitchClasses> bends{};
    int32_t bend(int pitchClass0to11) const { return bends[static_cast<std::size_t>(pitchClass0to11)]; }

private:
    // Pitch class of any index, negative ones included.
    static int mod12(int32_t i) { return static_cast<int>(((i % 12) + 12) % 12); }

    int32_t weights[kPitchClasses][kPitchClasses] = {};
};

}  // namespace tembrix
