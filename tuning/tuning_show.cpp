/*
 * Builds the report on one tuning in a single string, from top to bottom. showText first settles
 * which bends to show, the file's own or those moved to the key, then prints the pitch classes,
 * then walks kClasses and measures each pair with the functions of the weight rule, so its figures
 * can be set against the file's weights. Wolves are gathered during that walk and printed last,
 * because their count opens the closing lines.
 */
#include "tuning/tuning_show.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "tuning/decimal_text.h"
#include "tuning/note_names.h"

namespace tembrix {

namespace {

constexpr std::size_t kShowWidth = 96;  // the longest line of the list of wolves

struct IntervalClass {
    const char* title;
    int semitones;  // from the lower pitch class shown to the upper
    int pairs;      // 12, or 6 for the tritones, whose pairs would come round again
    bool wolves;    // a wolf is a fifth or a third
};

// Together these give 5 x 12 + 6 = 66 rows, one for each pair among 12 pitch classes: fourths,
// sixths and sevenths are the same pairs turned over. The 36 in the closing line is the three wolf
// classes times 12, so it has to change with this table.
constexpr IntervalClass kClasses[] = {
    {"minor seconds", 1, 12, false}, {"major seconds", 2, 12, false}, {"minor thirds", 3, 12, true},
    {"major thirds", 4, 12, true},   {"fifths", 7, 12, true},         {"tritones", 6, 6, false},
};

// Cents to 2 decimals, signed or not.
std::string c2(double x) { return decimalText(x, 2); }
std::string s2(double x) { return decimalText(x, 2, true); }

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // Longer text is cut at 255 characters; the tuning's name, which may have any length, is
    // joined with + and does not pass through here.
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

}  // namespace

std::string showText(const Tuning& file, int key, const JustRatios& ratios, const std::string& name,
                     Accidentals accidentals) {
    // Qualified, since the plain name would mean the lambda itself here.
    const auto pitchClassName = [accidentals](int pc) { return tembrix::pitchClassName(pc, accidentals); };
    bool allZero = true;
    for (int32_t b : file.bends) allZero = allZero && b == 0;
    // A tuning without bends is shown as it stands, whatever key was asked for.
    const Tuning t = allZero ? file : file.transposed(key);

    std::string out = name;
    if (allZero)
        out += ": every bend 0, equal temperament; it loads as one tuning without a key\n";
    else if (key == 0)
        out += ": the key of C as written; it loads in all 12 keys (--key 0-11 shows each)\n";
    else
        out += std::string(": key ") + pitchClassName(key) + ", the file's C moved up to " + pitchClassName(key) + "\n";

    out += "\nnote     bend  vs equal   above C\n";
    for (int p = 0; p < kPitchClasses; ++p) {
        const double vsEqual = t.bends[static_cast<std::size_t>(p)] / kBendsPerCent;
        // Measured from C's own bend, so C reads 0 even when it is bent: with C at 82 and G at
        // 246, G lies 700 + 164 / 81.92 = 702.00 above it.
        const double aboveC =
            100.0 * p + (static_cast<double>(t.bends[static_cast<std::size_t>(p)]) - t.bends[0]) / kBendsPerCent;
        out += format("%-4s %8d  %8s  %8s\n", pitchClassName(p), t.bends[static_cast<std::size_t>(p)],
                      s2(vsEqual).c_str(), c2(aboveC).c_str());
    }

    out += format("\n%-10s %8s  %-8s %7s  %-5s %7s\n", "interval", "cents", "just", "off", "", "weight");
    std::vector<std::string> wolves;
    for (const IntervalClass& c : kClasses) {
        out += std::string(c.title) + "\n";
        for (int lower = 0; lower < c.pairs; ++lower) {
            const int upper = (lower + c.semitones) % kPitchClasses;
            // The rule judges sizes up to the tritone; a fifth is judged as the fourth above it.
            const bool inverted = c.semitones > 6;
            const int j = inverted ? kPitchClasses - c.semitones : c.semitones;
            const double cents = intervalCents(t.bends, lower, c.semitones);
            const double judged = inverted ? 1200 - cents : cents;
            const JustRatio& just = nearestJust(ratios, j, judged);
            // A narrow fifth makes a wide fourth, so the sign is turned back: 696 cents is judged
            // as 504, 5.96 above 4/3, and shown as -5.96 from 3/2.
            const double off = inverted ? -(judged - just.cents) : judged - just.cents;
            const bool wolf = c.wolves && std::fabs(off) > kWolfCents;
            const std::string pair = std::string(pitchClassName(lower)) + "-" + pitchClassName(upper);
            const int32_t weight = t.weight(lower, upper);
            const int32_t rule = ruleWeight(j, std::fabs(off));
            out += format("  %-8s %8s  %-8s %7s  %-5s %7d", pair.c_str(), c2(cents).c_str(),
                          (inverted ? just.inverse : just.text).c_str(), s2(off).c_str(), wolf ? "wolf" : "", weight);
            if (rule != weight) out += format("  (the rule gives %d)", rule);
            out += "\n";
            if (wolf) wolves.push_back(pair + " " + s2(off));
        }
    }
    std::string line = format("\n%zu %s of the 36 fifths and thirds more than %d cents from just", wolves.size(),
                              wolves.size() == 1 ? "wolf" : "wolves", static_cast<int>(kWolfCents));
    for (std::size_t i = 0; i < wolves.size(); ++i) {
        const std::string item = (i == 0 ? ": " : ", ") + wolves[i];
        // Each item carries its separator in front. On a break the mark goes to the end of the
        // finished line, and substr(2) drops it from the item that starts the next one.
        if (line.size() + item.size() > kShowWidth) {
            out += line + (i == 0 ? ":" : ",") + "\n";
            line = "  " + item.substr(2);
        } else {
            line += item;
        }
    }
    return out + line + "\n";
}

}  // namespace tembrix
