#include "platform/ui/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cstring>

namespace tembrix {
namespace {

// a * b / c rounded to nearest, halves away from zero.
int mulDivRound(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

struct FaceMapping {
    const char* from;
    const char* to;
    int letterSpacingPercent;  // the stand-in runs a little wider than the face it replaces
};
// Faces of dialog templates and the free faces that stand in for them.
constexpr FaceMapping kFaces[] = {
    {"MS Sans Serif", "DejaVu Sans", 96},
    {"MS Shell Dlg", "DejaVu Sans", 96},
};

}  // namespace

QFont dialogFont(const char* face, int points) {
    QString family = QString::fromUtf8(face);
    int spacing = 100;
    for (const FaceMapping& m : kFaces) {
        if (std::strcmp(m.from, face) == 0) {
            family = QString::fromUtf8(m.to);
            spacing = m.letterSpacingPercent;
        }
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(mulDivRound(points, 96, 72));
    if (spacing != 100) font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    return font;
}

int DialogUnits::toPixelsX(int x) const { return mulDivRound(x, avgCharWidth, 4); }
int DialogUnits::toPixelsY(int y) const { return mulDivRound(y, charHeight, 8); }

QRect DialogUnits::toPixels(int x, int y, int cx, int cy) const {
    // Edges are converted, not sizes, so controls that meet in dialog units meet on screen.
    const int left = toPixelsX(x);
    const int top = toPixelsY(y);
    return QRect(left, top, toPixelsX(x + cx) - left, toPixelsY(y + cy) - top);
}

DialogUnits measureDialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits units;
    units.avgCharWidth = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    units.charHeight = std::max(1, metrics.height());
    return units;
}

}  // namespace tembrix
