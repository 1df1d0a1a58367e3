#pragma once

namespace tembrix {

// Our look for every control of every dialog: the desktop's own, style and palette alike (light
// or dark), as Qt's platform theme finds them. Needs the QApplication; call once at start-up.
void applyDialogLook();

}  // namespace tembrix
