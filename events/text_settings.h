#pragma once

namespace tembrix {

// The process-wide event text settings: per event class (by textIndex) a column and flags.
constexpr int kTextClasses = 29;
constexpr int kTextHex = 1;     // iExp: write as spaced hex pairs at the class's column
constexpr int kTextOctave = 2;  // write byte 1 (the note number) as octave:pitch class

struct TextSettings {
    int column[kTextClasses];
    int flags[kTextClasses];
    bool useF1;
};

TextSettings& textSettings();
void resetTextSettings();  // columns -1, flags 0, F1 off, running status none
void setAllColumns(int v);
void setAllFlags(int v);
bool GetUseF1();

}  // namespace tembrix
