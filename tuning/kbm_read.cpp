/*
 * Reads a keyboard mapping strictly in file order: the header fields, then the entries until the
 * file ends. Both parts draw on one line reader and put the first problem into fault with its
 * line, then stop. The line numbers of some fields are kept in the map, so that later messages can
 * point back at them. A failed read leaves the map partly filled, so use it only after a 0.
 */
#include "tuning/kbm_read.h"

#include "tuning/pitch_term.h"
#include "tuning/scala_lines.h"

namespace tembrix {

namespace {

using scala::firstWord;
using scala::shown;

// One whole-number header field: value points into the map being filled, and least and most are
// both allowed.
struct Field {
    const char* name;
    int* value;
    int least, most;
};

}  // namespace

int readKbm(std::istream& in, KeyboardMap& map, ScalaFault& fault) {
    map = KeyboardMap{};
    LineReader lines(in, "", scala::kLineLimits);
    std::string line;
    int fieldLine = 0;
    // Used for the required fields, where the end of the file is a fault; the loop over the
    // entries calls nextLine itself because there it is the normal finish. The word belongs to the
    // current line and must be used before the next read.
    const auto nextWord = [&](const char* what, std::string_view& word) {
        const scala::Line r = scala::nextLine(lines, line, true, fault);
        if (r == scala::Line::kTooLong) return -1;
        if (r == scala::Line::kEnd) {
            fault = {static_cast<int>(lines.lineNumber()), std::string("the file ends before the ") + what};
            return -1;
        }
        fieldLine = static_cast<int>(lines.lineNumber());
        word = firstWord(line);
        return 0;
    };

    const Field header[] = {
        {"map size", &map.size, 0, kScalaMostNotes},    {"first note", &map.firstNote, 0, 127},
        {"last note", &map.lastNote, 0, 127},           {"middle note", &map.middleNote, 0, 127},
        {"reference note", &map.referenceNote, 0, 127},
    };
    std::string_view word;
    for (const Field& f : header) {
        if (nextWord(f.name, word) != 0) return -1;
        // The range is tested only after the number has parsed. A first note of 127 passes, 128 is
        // refused.
        if (!scala::wholeNumber(word, *f.value) || *f.value < f.least || *f.value > f.most) {
            fault = {fieldLine, std::string("the ") + f.name + " (a whole number from " + std::to_string(f.least) +
                                    " to " + std::to_string(f.most) + ") expected, found " + shown(word)};
            return -1;
        }
        if (f.value == &map.size) map.sizeLine = fieldLine;
    }
    if (nextWord("reference frequency", word) != 0) return -1;
    std::string what;
    // decimalCents serves here as a reader of decimals; the value is in Hz. Writing the test as
    // !(x > 0) refuses NaN as well as zero and negatives.
    if (decimalCents(word, map.referenceHz, what) != 0 || !(map.referenceHz > 0)) {
        fault = {fieldLine, "the reference frequency (Hz, above 0) expected, found " + shown(word)};
        return -1;
    }
    if (nextWord("octave degree", word) != 0) return -1;
    if (!scala::wholeNumber(word, map.octaveDegree) || map.octaveDegree < 0) {
        fault = {fieldLine, "the octave degree (a whole number, 0 or more) expected, found " + shown(word)};
        return -1;
    }
    map.octaveLine = fieldLine;

    for (;;) {
        const scala::Line r = scala::nextLine(lines, line, true, fault);
        if (r == scala::Line::kTooLong) return -1;
        if (r == scala::Line::kEnd) break;
        word = firstWord(line);
        // Tested before the entry is parsed: with a map size of 12 the thirteenth entry is refused
        // whatever it says, and with size 0 the first one is.
        if (static_cast<int>(map.degrees.size()) == map.size) {
            fault = {static_cast<int>(lines.lineNumber()),
                     scala::ordinal(map.size + 1) + " entry, but the map size on line " + std::to_string(map.sizeLine) +
                         " says " + std::to_string(map.size)};
            return -1;
        }
        // An "x" skips the number test and keeps kUnmapped. A written "-1" is refused, so no
        // number in the file can pass for an unmapped key.
        int degree = KeyboardMap::kUnmapped;
        if (word != "x" && word != "X" && (!scala::wholeNumber(word, degree) || degree < 0)) {
            fault = {static_cast<int>(lines.lineNumber()),
                     "a scale degree (0 or more) or \"x\" expected, found " + shown(word)};
            return -1;
        }
        map.degrees.push_back(degree);
        map.lines.push_back(static_cast<int>(lines.lineNumber()));
    }
    map.lastLine = static_cast<int>(lines.lineNumber());
    return 0;
}

}  // namespace tembrix
