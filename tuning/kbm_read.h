#pragma once

#include <istream>
#include <vector>

#include "tuning/scl_read.h"

namespace tembrix {

// A Scala keyboard mapping (".kbm"): which scale degree each key plays.
struct KeyboardMap {
    int size = 0;       // keys in one repetition of the mapping; 0: keys take successive degrees
    int firstNote = 0;  // the MIDI notes the mapping retunes
    int lastNote = 127;
    int middleNote = 60;  // the key of degree 0 (1/1)
    int referenceNote = 69;
    double referenceHz = 440;
    int octaveDegree = 12;                           // the degree one repetition of the mapping moves by
    std::vector<int> degrees;                        // per key from the middle note on; kUnmapped for "x"
    std::vector<int> lines;                          // the line of each entry
    int sizeLine = 0, octaveLine = 0, lastLine = 0;  // where those stand; lastLine: the file's last

    static constexpr int kUnmapped = -1 << 30;
};

// Reads a mapping: "!" lines are comments; then, one per line, the map size, first note, last
// note, middle note, reference note, reference frequency, octave degree, and the map's entries
// (a degree, or "x" for a key left unmapped; entries missing at the end are unmapped). Text after
// a number, past white space, is ignored. 0, or -1 with what is wrong where.
int readKbm(std::istream& in, KeyboardMap& map, ScalaFault& fault);

}  // namespace tembrix
