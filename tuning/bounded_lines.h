#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace tembrix {

// Reads text one line at a time from a stream, never holding more than maxLength characters of
// a line: a longer line stops the reading there, so a file of any size costs bounded memory. A
// line ends at a line feed; carriage returns are dropped wherever they stand, as in tuning files.
class BoundedLines {
public:
    enum Result { kLine, kEnd, kTooLong };

    BoundedLines(std::istream& in, std::size_t maxLength) : in_(in), maxLength_(maxLength) {}

    // kLine with the next line (without its line end) in line; kEnd when nothing is left;
    // kTooLong when the line runs past maxLength (then every later call answers kTooLong too).
    Result next(std::string& line);

    // The number of the line last handed out, or being read when it was too long (1-based).
    int lineNumber() const { return lineNumber_; }

private:
    std::istream& in_;
    std::size_t maxLength_;
    int lineNumber_ = 0;
    bool tooLong_ = false;
};

}  // namespace tembrix
