#pragma once

#include <string_view>

namespace tembrix {

// How the black keys are named.
enum class Accidentals { kSharps, kFlats };

// The pitch classes 0-11 by one naming everywhere (the dialog's strip, tembrix-replay --report,
// tembrix-tune and the files it writes): C C# D D# E F F# G G# A A# B; with kFlats (tembrix-tune
// show --flats) C Db D Eb E F Gb G Ab A Bb B.
const char* pitchClassName(int pc, Accidentals accidentals = Accidentals::kSharps);

// The pitch class of a note name (a letter A-G in either case, then any number of "#" or "b":
// "C#", "Db", "cb", "B#") or of a number 0-11; -1 for anything else.
int parsePitchClass(std::string_view text);

}  // namespace tembrix
