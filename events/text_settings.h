#pragma once

namespace tembrix {

// How events are written as text: per event class (by textIndex) a column and flags. Each writer
// holds its own (HexTextStream, or a caller of writeMe), so that any number of threads may write
// at once; nothing is process-wide.
constexpr int kTextClasses = 29;
constexpr int kTextHex = 1;     // iExp: write as spaced hex pairs at the class's column
constexpr int kTextOctave = 2;  // write byte 1 (the note number) as octave:pitch class

struct TextSettings {
    int column[kTextClasses];  // -1: wherever the line stands
    int flags[kTextClasses];
    bool useF1;  // delta times as F1 records

    // Every event's bytes as they are: columns -1, flags 0, no F1 records.
    static TextSettings raw();
    // Hex pairs at column 0, a note's key as octave:pitch class, delta times as F1 records.
    static TextSettings hexReader();
    // The writer's layout, as every recording is written: note-ons at column 0, delta times at
    // 15, note-offs at 30, key pressure, controllers, channel pressure and pitch bends at 45.
    static TextSettings writer();
};

}  // namespace tembrix
