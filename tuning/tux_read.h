#pragma once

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
// file: its bends and, as the key of the file (C), its weights. 0, or -1 with fault naming the
// last line when there are fewer than 19 data lines. With notes, every field whose columns hold
// more than a whole number, and every interval line that ends before its last field, is noted
// with what it reads as (numbers are read as addTunFile reads them: never a failure).
int readTuxData(LineReader& reader, Tuning& file, TuxFault* fault = nullptr, std::vector<TuxFault>* notes = nullptr);

// The same for the file at path, which may also be missing, unreadable or empty. A title given
// gets the file's first line when it is a comment, without its "#" and the spaces after it.
int readTuxFile(const std::string& path, Tuning& file, TuxFault& fault, std::vector<TuxFault>* notes = nullptr,
                std::string* title = nullptr);

}  // namespace tembrix
