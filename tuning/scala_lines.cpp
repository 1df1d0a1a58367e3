/*
 * Turns a LineReader's raw lines into the ones that matter in a Scala file, and takes words and
 * numbers out of them. A caller asks nextLine for a line and hands it to firstWord, whose view
 * points into that same string and so lasts only until the string is filled again.
 */
#include "tuning/scala_lines.h"

namespace tembrix::scala {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

Line nextLine(LineReader& lines, std::string& line, bool skipBlank, ScalaFault& fault) {
    for (;;) {
        const char* text = lines.readLine();
        if (text == nullptr) {
            line.clear();
            // A null text stands for the end and for a failure alike, so failed() decides.
            // kTooLong then covers a lack of memory too; only the fault's text tells the two
            // apart.
            if (!lines.failed()) return Line::kEnd;
            // The reader's limits leave it one way to fail but memory.
            const bool tooLong = lines.error().find(": a line longer than ") != std::string::npos;
            fault = {static_cast<int>(lines.failedLine()), tooLong ? "the line is longer than " +
                                                                         std::to_string(kScalaLineLength) +
                                                                         " characters: no Scala file has such lines"
                                                                   : "out of memory"};
            return Line::kTooLong;
        }
        line.assign(text, lines.lineLength());  // a UTF-8 mark at the start the reader skipped
        // Only a "!" in the first column makes a comment; after a space it is ordinary text.
        if (!line.empty() && line[0] == '!') continue;
        if (skipBlank && firstWord(line).empty()) continue;
        return Line::kLine;
    }
}

std::string_view firstWord(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isSpace(line[i])) ++i;
    std::size_t end = i;
    while (end < line.size() && !isSpace(line[end])) ++end;
    return line.substr(i, end - i);
}

std::string ordinal(int n) {
    const int tens = n % 100, ones = n % 10;
    // 11 to 13 take "th" before the last digit counts: 113 has tens 13 and gives "the 113th",
    // while 21 gives "the 21st".
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : ones == 1                ? "st"
                         : ones == 2                ? "nd"
                         : ones == 3                ? "rd"
                                                    : "th";
    return "the " + std::to_string(n) + suffix;
}

std::string shown(std::string_view word) {
    constexpr std::size_t kLongest = 40;
    std::string out;
    for (std::size_t i = 0; i < word.size() && i < kLongest; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        out += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
    }
    if (word.size() > kLongest) out += "...";
    return "\"" + out + "\"";
}

bool wholeNumber(std::string_view word, int& n) {
    std::size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
    // Nine digits at most keep n within int, 999999999 being the largest; a bare sign or an empty
    // word ends here too.
    if (i == word.size() || word.size() - i > 9) return false;
    n = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        n = n * 10 + (word[i] - '0');
    }
    if (negative) n = -n;
    return true;
}

}  // namespace tembrix::scala
