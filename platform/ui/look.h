#pragma once

namespace tembrix {

// Our one look for every control of every dialog: the Fusion style with a fixed light palette,
// whatever the desktop's theme. Needs the QApplication; call once at start-up.
void applyDialogLook();

}  // namespace tembrix
