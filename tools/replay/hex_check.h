#pragma once

#include <string>

namespace tembrix {

// The first fault of a hex event text, found by reading it as the hex reader does: where the
// reader would silently lose or garble something.
struct HexFault {
    int line = 0;    // 1-based; 0: no fault
    int column = 0;  // 1-based, counted in characters
    std::string what;
};

// Faults: a lone hex digit (the reader drops it), a comment never closed (the rest of the file
// would be comment), a data byte with no status byte before it, a status byte inside a message or
// a system exclusive, a message cut short by the end of the file, an F7 with no system exclusive
// before it, a system exclusive longer than the reader's buffer. True when there is none.
bool checkHexText(const std::string& text, HexFault& fault);

}  // namespace tembrix
