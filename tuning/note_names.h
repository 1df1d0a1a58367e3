#pragma once

#include <string_view>

namespace tembrix {

// The pitch classes 0-11 by the names the tuning files give them: C C# D Eb E F F# G Ab A Bb B.
const char* pitchClassName(int pc);

// The pitch class of a note name (a letter A-G in either case, then any number of "#" or "b":
// "C#", "Db", "cb", "B#") or of a number 0-11; -1 for anything else.
int parsePitchClass(std::string_view text);

}  // namespace tembrix
