/*
 * Writes a tuning as Scala text that readScl can take back, with C as 1/1 and twelve pitches up to
 * 2/1.
 */
#include "tuning/scl_text.h"

#include "tuning/decimal_text.h"
#include "tuning/note_names.h"
#include "tuning/weight_rule.h"

namespace tembrix {

std::string sclText(const Tuning& t, const std::string& description, const std::string& source) {
    std::string text = "! Made by tembrix-tune to-scl from " + source + ": its pitch classes C to B, C as 1/1.\n!\n";
    std::string line = description;
    // A line break would push the rest of the description into the note count's place.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    if (!line.empty() && line[0] == '!') line = " " + line;
    text += line + "\n 12\n!\n";
    for (int p = 1; p < kPitchClasses; ++p) {
        // Bends of 0 for C and -1121 for E give 400 - 13.68408 = 386.31592.
        const double cents =
            100.0 * p + (static_cast<double>(t.bends[static_cast<std::size_t>(p)]) - t.bends[0]) / kBendsPerCent;
        text += " " + decimalText(cents, 5) + " " + pitchClassName(p) + "\n";
    }
    return text + " 2/1 C\n";
}

}  // namespace tembrix
