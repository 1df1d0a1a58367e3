#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tuning/tuning.h"
#include "tuning/weight_rule.h"

namespace tembrix {

// The bends a channel can reach: at the +-2 semitone bend range a file bend v is sent as the
// pitch bend 8192 + v / 2, held within 0 to 16383.
inline constexpr int32_t kLowestBend = -16384;
inline constexpr int32_t kHighestBend = 16382;

// What a tuning file is made from: twelve pitches with the words they were given in, a title, a
// description, and the just ratios its weights are judged by.
struct TuningRecipe {
    enum class Source { kRatios, kCents, kScale };

    std::string name;   // the title, the header's first line
    std::string about;  // what the header says of the tuning; its line breaks are kept
    Source source = Source::kRatios;
    std::array<std::string, kPitchClasses> terms;  // each pitch class's pitch as it was given
    // Each pitch class's pitch in cents above the equal-tempered C: 100 p where the tuning
    // agrees with equal temperament.
    std::array<double, kPitchClasses> cents{};
    JustRatios just = JustRatios::shipped();
};

// Twelve ratios (Source::kRatios, see ratioCents) or numbers of cents (Source::kCents) for C to B,
// separated by white space, into recipe's terms and cents. 0, or -1 with what is wrong and which
// term.
int readPitchTerms(std::string_view list, TuningRecipe::Source source, TuningRecipe& recipe, std::string& what);

// Pitch class p's bend: round((cents - 100 p) x 81.92). 0, or -1 with what is wrong when a bend
// lies beyond kLowestBend to kHighestBend.
int recipeBends(const TuningRecipe& recipe, std::array<int32_t, kPitchClasses>& bends, std::string& what);

// The tuning of recipe for the key of C: its bends and the weights the rule gives them.
int makeTuning(const TuningRecipe& recipe, Tuning& out, std::string& what);

}  // namespace tembrix
