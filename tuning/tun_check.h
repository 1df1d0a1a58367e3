#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tembrix {

// The bend range of the output channels, in semitones either way: the relay sends every bend for
// this range today.
inline constexpr int kDefaultBendRangeSemitones = 2;

// What loading a tuning file found: why it did not load, or what is odd about a file that did.
struct TunFileReport {
    std::string error;                  // empty when the file loaded
    std::vector<std::string> warnings;  // each "path: line N: ..."
};

// The checks that keep a tuning file from loading as something it does not say. Every number of
// a tuning file stands in columns of its own (a bend in columns 1-8, each weight in 6), where it
// is written as an optional sign and digits with spaces around them and nothing else: blank
// columns with more of the line after them, text, a fraction, a tab (which lines numbers up only
// on screen), or a number running on past the last number column of its line into the comment
// (whose end would be cut off) is no number there. Numbers may fill their columns and so touch
// the next field's. A field that the line does not reach (the line ends before it, or holds only
// spaces from its first column on) reads 0, as the loading rules have it.

// Empty when columns first..last (1-based, inclusive) of line hold one number as above; else
// why not, naming the columns. lastOfLine: the field is the last number of its line (the bend,
// the twelfth weight), after which only comment text may stand.
std::string numberFieldFault(const char* line, int first, int last, bool lastOfLine = true);

// True when the bend fileBend (tuning-file units) reaches its channel as it stands with a pitch
// bend range of rangeSemitones: beyond it, the pitch bend sent stops at the end of its range.
bool tuningBendWithinRange(int32_t fileBend, int rangeSemitones);

}  // namespace tembrix
