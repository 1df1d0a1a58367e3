#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/line_reader.h"
#include "tuning/scl_read.h"

namespace tembrix::scala {

// What the .scl and .kbm readers share: the lines that are not comments, and their first word.

// The lines of a Scala file: the program's line reader, a line at most kScalaLineLength long,
// the file itself of any length.
inline constexpr LineLimits kLineLimits{SIZE_MAX, kScalaLineLength, InputKind::kRegularFileOrPipe};

enum class Line { kLine, kEnd, kTooLong };

// The next line that is no "!" comment (nor, with skipBlank, blank) into line. kLine, kEnd, or
// kTooLong with fault set.
Line nextLine(LineReader& lines, std::string& line, bool skipBlank, ScalaFault& fault);

// The first run of characters other than white space, or "".
std::string_view firstWord(std::string_view line);

// "the 13th" and so on.
std::string ordinal(int n);

// A word for a message: cut short and with control characters shown as "?".
std::string shown(std::string_view word);

// A whole number of at most 9 digits with an optional sign; false for anything else.
bool wholeNumber(std::string_view word, int& n);

}  // namespace tembrix::scala
