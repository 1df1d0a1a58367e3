/*
 * Converts between pitch-class numbers and note names, wrapping round the octave both ways.
 */
#include "tuning/note_names.h"

namespace tembrix {

const char* pitchClassName(int pc, Accidentals accidentals) {
    static const char* const kNames[2][12] = {
        {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
        {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
    };
    // In C++ -1 % 12 is -1, so 12 is added before the second remainder: -1 gives 11, "B".
    return kNames[accidentals == Accidentals::kFlats ? 1 : 0][((pc % 12) + 12) % 12];
}

int parsePitchClass(std::string_view text) {
    if (text.empty()) return -1;
    // Numbers do not wrap: "11" and "07" are accepted, "12" is not.
    if (text[0] >= '0' && text[0] <= '9') {
        if (text.size() > 2) return -1;
        int n = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n < 12 ? n : -1;
    }
    static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(text[0] | 0x20);
    if (letter < 'a' || letter > 'g') return -1;
    int pc = kLetter[letter - 'a'];
    // Accidentals may leave 0-11 until the final wrap: "Cb" reaches -1 and gives 11, "B#" reaches
    // 12 and gives 0.
    for (char c : text.substr(1)) {
        if (c == '#')
            ++pc;
        else if (c == 'b')
            --pc;
        else
            return -1;
    }
    return ((pc % 12) + 12) % 12;
}

}  // namespace tembrix
