/*
 * Places the degrees of a Scala scale on the twelve pitch classes, as offsets from equal
 * temperament that the pitch bend can reach. scaleRecipe picks a degree for each key, checks that
 * 12 keys up is an octave up, and then turns the pitches into terms and cents. pitchOf serves both
 * later steps and needs at least one pitch, so an empty scale is refused first. A fault in the
 * last step leaves recipe partly filled: its contents count only after a return of 0.
 */
#include "tuning/scala_map.h"

#include <cmath>

#include "tuning/decimal_text.h"
#include "tuning/note_names.h"

namespace tembrix {

namespace {

// A pitch of digits alone is a ratio by the Scala rule ("300" is 300/1): what a pitch meant in
// cents needs, said where such a pitch lies out of reach.
std::string wholeNumberHint(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return "";
    return " (\"" + text + "\" has no dot, so it is the ratio " + text + "/1; for " + text + " cents write \"" + text +
           ".0\")";
}

constexpr double kOctaveSlack = 0.0005;  // cents: "2/1" and "1200.000" are both octaves

std::string cents2(double cents) { return decimalText(cents, 2); }

// Degree d's pitch above 1/1, and the line it comes from.
struct DegreePitch {
    double cents;
    std::string text;
    int line;
};

DegreePitch pitchOf(const Scale& scale, long long d) {
    const long long n = static_cast<long long>(scale.pitches.size());
    // Division rounded down, so that step stays within 0 to n - 1 below 1/1 too. With n = 12, d =
    // -1 gives periods -1 and step 11, d = -12 gives -1 and 0, and d = 14 gives 1 and 2.
    const long long periods = d >= 0 ? d / n : -((-d + n - 1) / n);
    const long long step = d - periods * n;
    // Step 0 is the unwritten 1/1, so step k stands at index k - 1, and a fault about 1/1 can only
    // point at the count's line.
    const ScalePitch* p = step == 0 ? nullptr : &scale.pitches[static_cast<std::size_t>(step - 1)];
    DegreePitch out{(p != nullptr ? p->cents : 0.0) + static_cast<double>(periods) * scale.pitches.back().cents,
                    p != nullptr ? p->text : "1/1", p != nullptr ? p->line : scale.countLine};
    if (periods != 0) out.text += " (" + std::string(periods > 0 ? "+" : "") + std::to_string(periods) + " periods)";
    return out;
}

int fail(ScalaMapFault& fault, bool inMap, int line, std::string what) {
    fault = {inMap, line, std::move(what)};
    return -1;
}

}  // namespace

int scaleRecipe(const Scale& scale, const KeyboardMap* map, int root, TuningRecipe& recipe, ScalaMapFault& fault) {
    const int notes = static_cast<int>(scale.pitches.size());
    if (notes == 0) return fail(fault, false, scale.countLine, "the scale has no notes");
    long long degrees[kPitchClasses + 1];  // of the 12 keys from the middle one, and the 13th
    int lines[kPitchClasses + 1];          // where each key's degree is set
    int rootPc = root;
    // A map of size 0 sets no degrees, which then simply follow the keys, but its middle note
    // still sets rootPc.
    bool inMap = map != nullptr && map->size != 0;
    if (map == nullptr) {
        if (notes != kPitchClasses)
            return fail(fault, false, scale.countLine,
                        "a scale of " + std::to_string(notes) +
                            " notes: without a keyboard mapping (--kbm) it must have 12, one per pitch class");
    } else {
        rootPc = map->middleNote % kPitchClasses;
        if (map->size != 0 && map->size != kPitchClasses)
            return fail(fault, true, map->sizeLine,
                        "a map of " + std::to_string(map->size) +
                            " keys: Tembrix needs one that repeats every 12 keys, a degree for each pitch class");
    }
    for (int i = 0; i <= kPitchClasses; ++i) {
        if (!inMap) {
            degrees[i] = i;
            lines[i] = 0;  // faults name the scale's lines
            continue;
        }
        const int key = i % kPitchClasses;
        // The map may list fewer degrees than it has keys; those past its end are unmapped as well
        // and are reported at its last line.
        const bool given = key < static_cast<int>(map->degrees.size());
        if (!given || map->degrees[static_cast<std::size_t>(key)] == KeyboardMap::kUnmapped)
            return fail(fault, true, given ? map->lines[static_cast<std::size_t>(key)] : map->lastLine,
                        "key " + std::to_string(key) + " of the map (pitch class " + pitchClassName(rootPc + key) +
                            ") is unmapped" + (given ? " (\"x\")" : " (the map ends before it)") +
                            ": every pitch class needs a degree");
        degrees[i] = map->degrees[static_cast<std::size_t>(key)] +
                     (i / kPitchClasses) * static_cast<long long>(map->octaveDegree);
        lines[i] = i == kPitchClasses ? map->octaveLine : map->lines[static_cast<std::size_t>(key)];
    }

    // Every key and the key 12 above it an octave apart: checked for each key, since a period of
    // degrees that is no whole number of scale periods moves each key by a different interval.
    for (int key = 0; key < kPitchClasses; ++key) {
        // With octaveDegree 7 on a 12-note scale, key 0 at degree 0 would rise to degree 7, about
        // 702 cents if that is 3/2, and be refused.
        const long long up = inMap ? degrees[key] + map->octaveDegree : degrees[key] + kPitchClasses;
        const double span = pitchOf(scale, up).cents - pitchOf(scale, degrees[key]).cents;
        if (std::fabs(span - 1200) > kOctaveSlack) {
            const ScalePitch& period = scale.pitches.back();
            if (!inMap && key == 0)
                return fail(fault, false, period.line,
                            "the period (the last pitch, " + period.text + ") is " + cents2(period.cents) +
                                " cents, not an octave (2/1): Tembrix's pitch classes repeat every octave");
            return fail(fault, inMap, inMap ? map->octaveLine : period.line,
                        "12 keys up from key " + std::to_string(key) + " the pitch rises " + cents2(span) +
                            " cents, not an octave: Tembrix's pitch classes repeat every octave");
        }
    }

    const double base = pitchOf(scale, degrees[0]).cents;
    recipe.source = TuningRecipe::Source::kScale;
    for (int key = 0; key < kPitchClasses; ++key) {
        const DegreePitch p = pitchOf(scale, degrees[key]);
        const int pc = (rootPc + key) % kPitchClasses;
        // Subtracting base puts key 0 at offset 0 whatever its degree. With 1/1 there, 5/4 on key
        // 4 gives 386.314 - 400 = -13.686 cents, a bend of -1121 at 81.92 to the cent.
        const double offset = p.cents - base - 100.0 * key;
        const double bend = std::round(offset * kBendsPerCent);
        // Written as a negation so that a NaN is refused too.
        if (!(bend >= kLowestBend && bend <= kHighestBend))
            return fail(fault, inMap, inMap ? lines[key] : p.line,
                        std::string(pitchClassName(pc)) + " (" + p.text + ") would lie " + cents2(offset) +
                            " cents from its equal-tempered pitch; the pitch bend reaches -200.00 to +199.98" +
                            wholeNumberHint(p.text));
        recipe.terms[static_cast<std::size_t>(pc)] = p.text;
        // Counted from pitch class 0, not from the root: with rootPc 5, 3/2 on key 7 lands on pc 0
        // and stores 1.955, not 701.955.
        recipe.cents[static_cast<std::size_t>(pc)] = 100.0 * pc + offset;
    }
    return 0;
}

}  // namespace tembrix
