/*
 * Keeps one settings object, made on the first textSettings() call with the values that
 * resetTextSettings() restores later; callers share it by reference.
 */
#include "events/text_settings.h"

#include "events/event_from_byte.h"
#include "events/text_classes.h"  // checks the numbering against the type codes

namespace tembrix {

TextSettings& textSettings() {
    static TextSettings settings = [] {
        TextSettings s{};
        for (int i = 0; i < kTextClasses; ++i) {
            // Not 0, which is a real column: moveToColumn would break the line to get back to it.
            s.column[i] = -1;
            s.flags[i] = 0;
        }
        s.useF1 = false;
        return s;
    }();
    return settings;
}

void resetTextSettings() {
    setAllColumns(-1);
    setAllFlags(0);
    textSettings().useF1 = false;
    // Kept outside TextSettings, so it needs its own reset here.
    runningStatus() = -1;
}

void setAllColumns(int v) {
    for (int& c : textSettings().column) c = v;
}

void setAllFlags(int v) {
    for (int& f : textSettings().flags) f = v;
}

bool GetUseF1() { return textSettings().useF1; }

}  // namespace tembrix
