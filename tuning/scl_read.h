#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace tembrix {

// Something wrong in a Scala scale or keyboard mapping file, at a line (1-based; 0 for the file
// as a whole).
struct ScalaFault {
    int line = 0;
    std::string what;
};

// The longest line a Scala file may have, and the most notes its scale may hold: the reader's
// memory stays bounded whatever it is given.
inline constexpr std::size_t kScalaLineLength = 65536;
inline constexpr int kScalaMostNotes = 4096;

struct ScalePitch {
    std::string text;  // as written, "16/15" or "111.731"
    double cents;      // above 1/1
    int line;          // where it stands in the file
};

// A Scala scale (".scl"): a description, and the pitches of degrees 1 to N above 1/1 (which is
// degree 0 and not written); the last pitch is the period, usually 2/1.
struct Scale {
    std::string description;
    int countLine = 0;  // the line of the note count
    std::vector<ScalePitch> pitches;
};

// Reads a scale: lines starting with "!" are comments; the first other line is the
// description (it may be empty), the next the note count, then one pitch per line: a ratio
// ("5/4", or "3" for 3/1) or, with a decimal point, cents ("386.314"). Text after a count or a
// pitch, past white space, is ignored; so are empty lines after the count. A ratio must be
// positive; the count must agree with the pitches there are. 0, or -1 with what is wrong where.
int readScl(std::istream& in, Scale& scale, ScalaFault& fault);

// One Scala pitch token (no white space) into cents: a ratio, or cents when it holds a ".".
// 0, or -1 with what is wrong.
int scalaPitchCents(const std::string& token, double& cents, std::string& what);

}  // namespace tembrix
