#pragma once

#include <cstdint>

namespace tembrix {

class LineReader;

// Line helpers of the tuning file loader, on zero-terminated texts.

// Characters of line other than the space (code 32); tabs count.
int countNonSpace(const char* line);

// A data line: not empty, not starting with '#' and not of spaces alone.
bool isDataLine(const char* line);

// The next data line of reader: lines that are empty, start with '#' or hold only spaces are
// skipped. None when the reader has no more lines. The text belongs to the reader. A lineNumber
// given counts every line read, so that it ends as the number of the line returned.
const char* nextDataLine(LineReader& reader, int* lineNumber = nullptr);

// Copies columns first..last (0-based, inclusive; stopping early at the end of line) into
// buffer, which must hold last - first + 2 bytes. Returns the count copied, or -1 (buffer then
// empty) when last < first - 1 or the line ends before column first.
int copyColumns(const char* line, int first, int last, char* buffer);

// The decimal integer in columns first..last (1-based, inclusive), read as parseSaturated reads
// it: leading white space, an optional sign, digits up to the first other character. No digits,
// or a field past the end of the line: 0. Saturates at the int32 limits; independent of the
// locale.
int32_t fieldInt(const char* line, int first, int last);

}  // namespace tembrix
