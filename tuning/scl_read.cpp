/*
 * Parses a Scala scale in one pass over its non-comment lines: description, note count, pitches.
 * readScl holds the count against the pitches as they come and again at the end, and gives each
 * pitch's first word to scalaPitchCents, which goes by the dot to tell cents from a ratio. The
 * first thing wrong ends the reading, and scale may by then be partly filled.
 */
#include "tuning/scl_read.h"

#include <cmath>
#include <cstdint>

#include "tuning/pitch_term.h"
#include "tuning/scala_lines.h"

namespace tembrix {

namespace {

using scala::firstWord;
using scala::shown;

// The description as header text: control characters become "?" (a tab a space).
std::string cleanText(const std::string& line) {
    std::string out;
    for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += c == '\t' ? ' ' : (u < 32 || u == 127) ? '?' : c;
    }
    return out;
}

bool digitsOf(std::string_view text, uint64_t& n, bool& tooLarge) {
    if (text.empty()) return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests whether n * 10 + digit would pass UINT64_MAX, without computing it. The loop still
        // runs on, so that a stray character further along makes the text no number at all.
        if (n > (UINT64_MAX - digit) / 10) tooLarge = true;
        n = n * 10 + digit;
    }
    return true;
}

}  // namespace

int scalaPitchCents(const std::string& token, double& cents, std::string& what) {
    if (token.find('.') != std::string::npos) {
        if (decimalCents(token, cents, what) != 0) {
            what = shown(token) + " is no number of cents: " + what;
            return -1;
        }
        return 0;
    }
    // Only a token without a dot gets here: "-5.0" goes to decimalCents, "-5" is a negative ratio.
    if (!token.empty() && token[0] == '-') {
        what = shown(token) + " is a negative ratio";
        return -1;
    }
    // Without a slash, npos makes substr take the whole token and bottom stays 1. "5/" fails for
    // its empty second part, "5/4/3" for the slash inside it.
    const auto slash = token.find('/');
    uint64_t top = 0, bottom = 1;
    bool tooLarge = false;
    if (!digitsOf(std::string_view(token).substr(0, slash), top, tooLarge) ||
        (slash != std::string::npos && !digitsOf(std::string_view(token).substr(slash + 1), bottom, tooLarge))) {
        what = shown(token) + " is neither a ratio (\"5/4\", \"3\") nor cents (\"386.314\")";
        return -1;
    }
    // Comes before the zero tests, since a number too large has wrapped: 18446744073709551616
    // leaves top at 0 and would be called a zero ratio.
    if (tooLarge) {
        what = shown(token) + " holds a number too large";
        return -1;
    }
    if (top == 0) {
        what = shown(token) + " is a zero ratio";
        return -1;
    }
    if (bottom == 0) {
        what = shown(token) + " divides by zero";
        return -1;
    }
    cents = 1200.0 * (std::log2(static_cast<double>(top)) - std::log2(static_cast<double>(bottom)));
    return 0;
}

int readScl(std::istream& in, Scale& scale, ScalaFault& fault) {
    scale = Scale{};
    LineReader lines(in, "", scala::kLineLimits);
    std::string line;

    // Blank lines count here, as the description may be empty; skipping them would take the note
    // count for the description.
    scala::Line r = scala::nextLine(lines, line, false, fault);
    if (r == scala::Line::kTooLong) return -1;
    if (r == scala::Line::kEnd) {
        fault = {static_cast<int>(lines.lineNumber()), "no description line: the file holds no scale"};
        return -1;
    }
    scale.description = cleanText(line);
    const int descriptionLine = static_cast<int>(lines.lineNumber());

    r = scala::nextLine(lines, line, true, fault);
    if (r == scala::Line::kTooLong) return -1;
    if (r == scala::Line::kEnd) {
        fault = {descriptionLine, "the file ends after the description: the note count is missing"};
        return -1;
    }
    scale.countLine = static_cast<int>(lines.lineNumber());
    int count = 0;
    const std::string_view countWord = firstWord(line);
    // wholeNumber takes a sign, which a count may not have; it refuses an empty word, so
    // countWord[0] is there to read.
    if (!scala::wholeNumber(countWord, count) || countWord[0] == '-' || countWord[0] == '+') {
        fault = {scale.countLine, "the note count expected, found " + shown(countWord)};
        return -1;
    }
    if (count < 1 || count > kScalaMostNotes) {
        fault = {scale.countLine, "a scale of " + std::to_string(count) + " notes: from 1 to " +
                                      std::to_string(kScalaMostNotes) + " are taken"};
        return -1;
    }

    for (;;) {
        r = scala::nextLine(lines, line, true, fault);
        if (r == scala::Line::kTooLong) return -1;
        if (r == scala::Line::kEnd) break;
        // Reading goes on past the count, so that a surplus pitch is reported at its own line:
        // with a count of 12, the 13th.
        if (static_cast<int>(scale.pitches.size()) == count) {
            fault = {static_cast<int>(lines.lineNumber()),
                     scala::ordinal(count + 1) + " pitch, but the count on line " + std::to_string(scale.countLine) +
                         " says " + std::to_string(count)};
            return -1;
        }
        ScalePitch pitch{std::string(firstWord(line)), 0, static_cast<int>(lines.lineNumber())};
        std::string what;
        if (scalaPitchCents(pitch.text, pitch.cents, what) != 0) {
            fault = {pitch.line, what};
            return -1;
        }
        scale.pitches.push_back(std::move(pitch));
    }
    // Only too few pitches are left to find here.
    if (static_cast<int>(scale.pitches.size()) != count) {
        fault = {scale.countLine, "the count says " + std::to_string(count) + " notes, but the file holds " +
                                      std::to_string(scale.pitches.size()) + " pitches"};
        return -1;
    }
    return 0;
}

}  // namespace tembrix
