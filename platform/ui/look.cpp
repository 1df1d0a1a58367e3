#include "platform/ui/look.h"

#include <QApplication>

namespace tembrix {

// Nothing is set: the style and the palette stay those that Qt took from the desktop (its
// platform theme: a KDE colour scheme, GTK's settings, or Qt's own light default), so the dialog
// is light on a light desktop and dark on a dark one. Our own drawing (the live strip) takes its
// colours from that palette too.
void applyDialogLook() {
    if (QApplication::instance() == nullptr) return;
}

}  // namespace tembrix
