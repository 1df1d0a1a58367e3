/*
 * Builds the three ready-made text layouts, each returned by value, so a caller can change its
 * copy freely; writer() starts from hexReader() and only moves columns.
 */
#include "events/text_settings.h"

#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "events/text_classes.h"  // checks the numbering against the type codes

namespace tembrix {

TextSettings TextSettings::raw() {
    TextSettings s{};
    for (int i = 0; i < kTextClasses; ++i) {
        s.column[i] = -1;
        s.flags[i] = 0;
    }
    // Must agree with the hex flag of MevDT: its writeMe fails when just one of the two is set.
    s.useF1 = false;
    return s;
}

TextSettings TextSettings::hexReader() {
    TextSettings s{};
    for (int i = 0; i < kTextClasses; ++i) {
        s.column[i] = 0;
        s.flags[i] = kTextHex;
    }
    s.flags[MevNoteOff::kTextIndex] = kTextHex | kTextOctave;
    s.flags[MevNoteOn::kTextIndex] = kTextHex | kTextOctave;
    s.useF1 = true;
    return s;
}

TextSettings TextSettings::writer() {
    TextSettings s = hexReader();
    // Moving to a lower column starts a new line.
    s.column[MevNoteOff::kTextIndex] = 30;
    s.column[MevNoteOn::kTextIndex] = 0;
    s.column[MevDT::kTextIndex] = 15;
    for (int i : {MevAftTch::kTextIndex, MevControl::kTextIndex, MevChnPres::kTextIndex, MevPchBend::kTextIndex})
        s.column[i] = 45;
    return s;
}

}  // namespace tembrix
