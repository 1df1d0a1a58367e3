#pragma once

#include <array>
#include <string>
#include <vector>

#include "tuning/tuning.h"

namespace tembrix {

class LineReader;

// Something wrong or odd in a tuning file, at a line (1-based; 0 for the file as a whole).
struct TuxFault {
    int line = 0;
    std::string what;
};

// Reads the 12 bend lines and the 7 interval lines of a tuning file, skipping its comments, into
// file: its bends and, as the key of the file (C), its weights. The one reader of tuning files:
// addTunFile and the tools read through it. 0, or -1 with fault naming the line when there are
// fewer than 19 data lines, when a field holds no number where one belongs (tun_check.h: text,
// a fraction, a tab, blank columns before more of the line), or when the reader failed (fault
// then holds its error, which names the file). With notes, every interval line that ends before
// its last field is noted (those fields read 0). bendLines, when given, gets the line of each
// bend. A title given gets the file's first line when it is a comment, without its "#" and the
// spaces after it.
int readTuxData(LineReader& reader, Tuning& file, TuxFault* fault = nullptr, std::vector<TuxFault>* notes = nullptr,
                std::string* title = nullptr, std::array<int, kPitchClasses>* bendLines = nullptr);

// The same for the file at path, read once (a pipe will do) within the text file limits; it may
// also be missing, unreadable, of another kind or empty (fault.line 0 then).
int readTuxFile(const std::string& path, Tuning& file, TuxFault& fault, std::vector<TuxFault>* notes = nullptr,
                std::string* title = nullptr);

}  // namespace tembrix
