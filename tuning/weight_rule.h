#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tuning/tuning.h"

namespace tembrix {

// The rule by which every shipped tuning file's interval weights follow from its bends. For the
// pair of pitch classes f and f + j (j = 1 to 6 semitones apart), d is the distance in cents of
// its interval (100 j, plus the upper bend minus the lower, in cents) from the nearest just
// ratio of size j; the inversions have the same d. Then
//     weight = round(I(j) x (1 - (d / 12)^2)),
// I being the importance of the interval size. A pure interval earns its importance, one 12
// cents off earns 0, a wolf loses several times it.

// Cents per tuning-file bend unit: a bend v is v / 81.92 cents.
inline constexpr double kBendsPerCent = 81.92;
// The importance I of the interval sizes j = 0 (unison) to 6 (tritone).
inline constexpr std::array<int32_t, 7> kIntervalImportance = {0, 50, 100, 400, 500, 1000, 30};
// Weights are held at the least that the file's 6-column fields can hold.
inline constexpr int32_t kLeastWeight = -99999;

struct JustRatio {
    std::string text;     // as written, "9/8"
    double cents;         // above 1/1, within the interval size's reach
    std::string inverse;  // the inversion's text, "16/9"
};

// The just ratios of each interval size j = 1 to 6, each a list, in the order they are named.
class JustRatios {
public:
    // The ratios of the shipped files: 16/15; 9/8, 10/9; 6/5; 5/4; 4/3; 45/32, 64/45.
    static JustRatios shipped();

    // Counts one more ratio as just, filed under its interval size (a ratio beyond a tritone
    // under its inversion: 7/4 as 8/7; octaves are taken off first). A tritone's inversion is
    // added with it, so that both directions of a tritone stay alike. 0, or -1 with what is wrong
    // (not a ratio; within half a semitone of a unison or an octave).
    int add(std::string_view ratio, std::string& what);

    // j: the interval size, 1-6 semitones (0 holds none).
    const std::vector<JustRatio>& ofSize(int j) const { return bySize_[static_cast<std::size_t>(j)]; }
    bool operator==(const JustRatios& other) const;

private:
    std::array<std::vector<JustRatio>, 7> bySize_;  // [0] stays empty
};

// The cents of the interval from pitch class lower up by j semitones under bends.
double intervalCents(const std::array<int32_t, kPitchClasses>& bends, int lower, int j);

// The ratio of size j (1 to 6) nearest to cents.
const JustRatio& nearestJust(const JustRatios& ratios, int j, double cents);

// The rule's weight for an interval of size j (1 to 6) at d cents from just.
int32_t ruleWeight(int j, double d);

// The weight of the pair lower, lower + j (j = 1 to 6) under bends by the rule.
int32_t ruleWeightOf(const std::array<int32_t, kPitchClasses>& bends, int lower, int j, const JustRatios& ratios);

// Sets every weight of t from its bends by the rule (the unisons get 0).
void applyWeightRule(Tuning& t, const JustRatios& ratios);

}  // namespace tembrix
