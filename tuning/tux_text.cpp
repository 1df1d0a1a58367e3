/*
 * Writes a tuning as text in the layout that readTuxData takes in. tuxText checks every bend and
 * weight against its column width before it touches text, so a failure leaves text as it was; then
 * it appends the header pieces in a fixed order, the bend lines and the weight lines. The recipe's
 * name and description go through commentLines, so that none of their lines can pass for a bend.
 * nameInTitle undoes what the title line adds to the name.
 */
#include "tuning/tux_text.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tuning/decimal_text.h"
#include "tuning/note_names.h"

namespace tembrix {

namespace {

// Ends in a colon because the output of ratioLines follows directly. The 81.92 repeats
// kBendsPerCent by hand, so the two have to change together.
constexpr const char* kFormat =
    "#\n"
    "# Format: lines starting with \"#\", empty lines and lines of spaces are comments; the first 12\n"
    "# other lines are the bends, the next 7 the interval weights, and nothing after them is read.\n"
    "# Bends: one per pitch class of the key (C = 0), columns 1-8, in 1/8192 of a semitone away from\n"
    "# equal temperament (value = round(cents x 81.92); at the +-2 semitone bend range the channel's\n"
    "# pitch bend becomes 8192 + value / 2). Anything after column 8 is a comment.\n"
    "#\n"
    "# Interval weights: line j (j = 0 unison ... 6 tritone), field f (columns 6f+1 to 6f+6) is the\n"
    "# weight of pitch classes f and f + j (mod 12). The score of a key for the notes sounding is\n"
    "#   sum over pairs i <= j of weight[i][j] x volume[i] x volume[j] / sum of volumes,\n"
    "# and the highest score wins (ties go to the earlier file, then the lower key). Every shipped\n"
    "# file derives its weights from its own bends with one rule:\n"
    "#   d      = cents between the pair's interval (j semitones, plus the upper note's bend minus\n"
    "#            the lower note's) and the nearest simple just ratio of that interval size:\n";

// The 12 cents and the importances are those of ruleWeight and kIntervalImportance written out
// again; keep the text in step with them.
constexpr const char* kRule =
    "#   weight = round(I x (1 - (d / 12)^2))\n"
    "#            with the importance I = 0 unison, 50 second (1), 100 second (2), 400 minor third,\n"
    "#            500 major third, 1000 fifth, 30 tritone.\n"
    "# So a pure interval earns its full importance, one 12 cents off earns 0, and a wolf (20 to 40\n"
    "# cents off) costs several times its importance. tembrix-tune makes such a file from ratios,\n"
    "# cents or a Scala scale (tembrix-tune --help); weights of your own work too: larger = sounds\n"
    "# better together.\n"
    "#\n";

// nameInTitle compares these two endings to the letter, so after a rewording, titles written
// earlier would keep the old ending as part of the name.
constexpr const char* kKeyedTitle = " (key C as written; loaded in all 12 keys).";
constexpr const char* kKeylessTitle = ": every bend 0, so this file loads as one tuning without a key.";

constexpr const char* kIntervalNames[7] = {
    "j=0 unison",
    "j=1 minor second / major seventh",
    "j=2 major second / minor seventh",
    "j=3 minor third / major sixth",
    "j=4 major third / minor sixth",
    "j=5 fourth / fifth",
    "j=6 tritone",
};

// Words joined by sep into lines that start with first (then with next) and keep within the
// header's width.
std::string wrapped(const std::vector<std::string>& items, const std::string& sep, const std::string& first,
                    const std::string& next) {
    std::string out, line = first;
    bool empty = true;
    for (const std::string& item : items) {
        // A break comes only when the line already holds an item, so one wider than the header
        // gets an over-long line to itself. With 90 characters and a separator of 1, an item of 7
        // fits (98) and one of 8 does not.
        if (!empty && line.size() + sep.size() + item.size() > kHeaderWidth) {
            out += line + "\n";
            line = next;
            empty = true;
        }
        line += (empty ? "" : sep) + item;
        empty = false;
    }
    return out + line + "\n";
}

// Runs of spaces count as one break and are lost, so a rewrapped line comes out with single
// spaces.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string ratioLines(const JustRatios& ratios) {
    // Sizes 1 to 5 must hold at least one ratio between them, as front() below needs an element.
    std::vector<std::string> sizes, inverses;
    for (int j = 1; j <= 6; ++j) {
        std::string item = "j=" + std::to_string(j) + " ";
        const std::vector<JustRatio>& list = ratios.ofSize(j);
        for (std::size_t i = 0; i < list.size(); ++i) {
            item += (i == 0 ? "" : ", ") + list[i].text;
            // Each inversion carries its own comma, since wrapped puts only a space between items;
            // the last of j = 5 has none. The shipped ratios give "(the inversions 15/8, 16/9,
            // 9/5, 5/3, 8/5, 3/2 have the same d)".
            if (j < 6) inverses.push_back(list[i].inverse + (j == 5 && i + 1 == list.size() ? "" : ","));
        }
        sizes.push_back(item);
    }
    // The tritones are their own inversions; every other size names its inversions after them.
    inverses.front() = "(the inversions " + inverses.front();
    inverses.push_back("have the same d)");
    return wrapped(sizes, "   ", "#              ", "#              ") +
           wrapped(inverses, " ", "#            ", "#             ");
}

const char* bendRule(TuningRecipe::Source source) {
    switch (source) {
    case TuningRecipe::Source::kRatios:
        return "Bend = cents of the ratio minus the equal-tempered cents, times 81.92, rounded.";
    case TuningRecipe::Source::kCents:
        return "Bend = the cents given minus the equal-tempered cents, times 81.92, rounded.";
    case TuningRecipe::Source::kScale:
        return "Bend = cents of the scale's pitch minus the equal-tempered cents, times 81.92, rounded.";
    }
    return "";
}

std::string bendLines(const TuningRecipe& recipe, const Tuning& t, bool allZero) {
    std::size_t width = 0;
    for (const std::string& term : recipe.terms) width = std::max(width, term.size());
    width += 4;
    std::string out = "#   bend    note\n";
    char line[64];
    for (int p = 0; p < kPitchClasses; ++p) {
        // The number fills columns 1-8, which is all that the reader takes; the note, term and
        // cents behind it are comment.
        std::snprintf(line, sizeof line, "%8d    ", t.bends[static_cast<std::size_t>(p)]);
        out += line;
        if (allZero) {
            out += std::string(pitchClassName(p)) + "\n";
            continue;
        }
        std::string note = pitchClassName(p), term = recipe.terms[static_cast<std::size_t>(p)];
        note.resize(4, ' ');
        term.resize(width, ' ');
        // For a G given as 3/2 this is 701.955 - 700, shown as +1.96 beside a bend of 160.
        std::snprintf(line, sizeof line, "%7s",
                      decimalText(recipe.cents[static_cast<std::size_t>(p)] - 100.0 * p, 2, true).c_str());
        out += note + term + line + "\n";
    }
    return out;
}

}  // namespace

std::string nameInTitle(const std::string& title) {
    for (const std::string added : {kKeyedTitle, kKeylessTitle}) {
        // The length is compared first, because the unsigned subtraction would wrap on a title
        // shorter than the ending.
        if (title.size() >= added.size() && title.compare(title.size() - added.size(), added.size(), added) == 0)
            return title.substr(0, title.size() - added.size());
    }
    return title;
}

std::string commentLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // Runs once more after the last line break, so empty text still gives one "#"; tuxText
    // therefore leaves out an empty description.
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.empty())
            out += "#\n";
        else if (line.size() + 2 <= kHeaderWidth)
            out += "# " + line + "\n";
        else
            out += wrapped(splitWords(line), " ", "# ", "# ");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

int tuxText(const TuningRecipe& recipe, const Tuning& t, std::string& text, std::string& what) {
    for (int p = 0; p < kPitchClasses; ++p) {
        const int32_t b = t.bends[static_cast<std::size_t>(p)];
        // The minus sign takes a column, so -9999999 and 99999999 are both 8 wide. A bend printed
        // wider would lose its last digits to the reader.
        if (b < -9999999 || b > 99999999) {
            what =
                std::string("the bend ") + std::to_string(b) + " of " + pitchClassName(p) + " does not fit 8 columns";
            return -1;
        }
        for (int q = 0; q < kPitchClasses; ++q) {
            const int32_t w = t.weight(p, q);
            // A weight printed wider would shift the fields after it on its line.
            if (w < -99999 || w > 999999) {
                what = "the weight " + std::to_string(w) + " of " + pitchClassName(p) + "-" + pitchClassName(q) +
                       " does not fit 6 columns";
                return -1;
            }
        }
    }
    bool allZero = true;
    for (int32_t b : t.bends) allZero = allZero && b == 0;

    text = commentLines(recipe.name + (allZero ? kKeylessTitle : kKeyedTitle));
    if (!recipe.about.empty()) text += commentLines(recipe.about);
    if (!allZero) text += commentLines(bendRule(recipe.source));
    text += kFormat;
    text += ratioLines(recipe.just);
    text += kRule;
    text += bendLines(recipe, t, allZero);
    text += "#\n# Interval weights, fields for pitch classes f = C, C#, D, ... B and f + j:\n";
    char field[16];
    for (int j = 0; j <= 6; ++j) {
        for (int f = 0; f < kPitchClasses; ++f) {
            std::snprintf(field, sizeof field, "%6d", t.weight(f, f + j));
            text += field;
        }
        text += std::string("  ") + kIntervalNames[j] + "\n";
    }
    return 0;
}

}  // namespace tembrix
