#pragma once

#include <QFont>
#include <QRect>

namespace tembrix {

// The font a template names, mapped to a face this system has. Sizes are fixed in pixels as on a
// 96 dpi screen (8 pt = 11 px), so a dialog has the same layout on every display.
QFont dialogFont(const char* face, int points);

// Dialog units of one font: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its character height.
struct DialogUnits {
    int avgCharWidth = 1;  // pixels
    int charHeight = 1;    // pixels

    int toPixelsX(int x) const;  // rounded to the nearest pixel
    int toPixelsY(int y) const;
    // The rectangle whose edges are the converted edges of (x, y, cx, cy).
    QRect toPixels(int x, int y, int cx, int cy) const;
};

// The average width is that of the 52 Latin letters, rounded; the height the font's line height.
DialogUnits measureDialogUnits(const QFont& font);

}  // namespace tembrix
