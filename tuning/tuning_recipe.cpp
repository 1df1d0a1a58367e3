/*
 * Turns twelve pitches written as text into a tuning. The text is split into words, each word is
 * converted to cents and kept in a recipe, the cents become bends measured from equal temperament,
 * and the bends go into a Tuning whose weights the weight rule then sets. Each stage returns -1
 * with a message in what on failure, and leaves what alone on success.
 */
#include "tuning/tuning_recipe.h"

#include <cmath>
#include <vector>

#include "tuning/decimal_text.h"
#include "tuning/note_names.h"
#include "tuning/pitch_term.h"

namespace tembrix {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The views point into list's own characters, so they are good only while those live. Runs of
// white space give no empty words, and an empty list gives none at all.
std::vector<std::string_view> words(std::string_view list) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isSpace(list[i])) ++i;
        const std::size_t start = i;
        while (i < list.size() && !isSpace(list[i])) ++i;
        // After trailing white space start is already the end of the list, and nothing is added.
        if (i > start) out.push_back(list.substr(start, i - start));
    }
    return out;
}

std::string cents2(double cents) { return decimalText(cents, 2, true); }

// -1, with what: pitch class p of recipe lies offset cents from its equal-tempered pitch, beyond
// what the pitch bend reaches.
int outOfBendRange(const TuningRecipe& recipe, int p, double offset, std::string& what) {
    const std::string& term = recipe.terms[static_cast<std::size_t>(p)];
    what = std::string(pitchClassName(p)) + " (" + term + ") lies " + cents2(offset) +
           " cents from its equal-tempered pitch; the pitch bend reaches " + cents2(kLowestBend / kBendsPerCent) +
           " to " + cents2(kHighestBend / kBendsPerCent);
    // A whole number given as a ratio that was meant as cents.
    if (recipe.source == TuningRecipe::Source::kRatios && !term.empty() &&
        term.find_first_not_of("0123456789") == std::string::npos)
        what +=
            " (\"" + term + "\" is the ratio " + term + "/1; for cents above C give --cents \"... " + term + " ...\")";
    return -1;
}

}  // namespace

int readPitchTerms(std::string_view list, TuningRecipe::Source source, TuningRecipe& recipe, std::string& what) {
    const bool ratios = source == TuningRecipe::Source::kRatios;
    const std::vector<std::string_view> terms = words(list);
    if (terms.size() != kPitchClasses) {
        what = std::to_string(terms.size()) + (terms.size() == 1 ? " pitch" : " pitches") +
               " given; 12 are needed, one for each pitch class from C to B" +
               (terms.size() == 13 ? " (leave out the octave)" : "");
        return -1;
    }
    // The count is checked before recipe is touched; from here on a bad term returns -1 with the
    // source and the earlier terms already replaced.
    recipe.source = source;
    for (int p = 0; p < kPitchClasses; ++p) {
        const std::string_view term = terms[static_cast<std::size_t>(p)];
        std::string why;
        double cents = 0;
        if ((ratios ? ratioCents(term, cents, why) : decimalCents(term, cents, why)) != 0) {
            what = "pitch " + std::to_string(p + 1) + " (" + pitchClassName(p) + "), \"" + std::string(term) +
                   "\": " + why;
            return -1;
        }
        // Copies the characters, so recipe doesn't depend on list afterwards.
        recipe.terms[static_cast<std::size_t>(p)] = term;
        recipe.cents[static_cast<std::size_t>(p)] = cents;
    }
    return 0;
}

int recipeBends(const TuningRecipe& recipe, std::array<int32_t, kPitchClasses>& bends, std::string& what) {
    for (int p = 0; p < kPitchClasses; ++p) {
        const double offset = recipe.cents[static_cast<std::size_t>(p)] - 100.0 * p;
        // For p = 7 at 701.955 cents the offset is 1.955, times 81.92 is 160.15, so the bend is
        // 160.
        const double bend = std::round(offset * kBendsPerCent);
        // Tested as a double, because casting an out-of-range value to int32_t is undefined; the
        // negated form also refuses NaN. An offset of -200 cents gives -16384 and passes, +200
        // gives 16384 and is refused.
        if (!(bend >= kLowestBend && bend <= kHighestBend)) return outOfBendRange(recipe, p, offset, what);
        bends[static_cast<std::size_t>(p)] = static_cast<int32_t>(bend);
    }
    return 0;
}

int makeTuning(const TuningRecipe& recipe, Tuning& out, std::string& what) {
    // Filled apart from out, so that a refused recipe leaves out unchanged.
    std::array<int32_t, kPitchClasses> bends{};
    if (recipeBends(recipe, bends, what) != 0) return -1;
    out.bends = bends;
    applyWeightRule(out, recipe.just);
    return 0;
}

}  // namespace tembrix
