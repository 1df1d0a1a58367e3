// The application icon, drawn by code at the sizes a desktop asks for: a keyboard octave under
// a bending arc, on a dark blue tile.
#include "platform/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/ui/resources.h"

namespace tembrix {
namespace {

void drawKeys(QPainter& p, const QRectF& keys) {
    const double white = keys.width() / 7.0;
    p.setPen(QPen(QColor(0x1B, 0x2A, 0x41), std::max(1.0, keys.width() / 48.0)));
    p.setBrush(Qt::white);
    for (int i = 0; i < 7; ++i)
        p.drawRect(QRectF(keys.left() + i * white, keys.top(), white, keys.height()));
    p.setBrush(QColor(0x1B, 0x2A, 0x41));
    for (int i : {1, 2, 4, 5, 6}) {  // black keys stand on the left edge of these white keys
        QRectF black(keys.left() + i * white - white * 0.3, keys.top(), white * 0.6, keys.height() * 0.6);
        p.drawRect(black);
    }
}

QPixmap drawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C));
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);

    drawKeys(p, QRectF(s * 0.14, s * 0.50, s * 0.72, s * 0.36));

    QPainterPath arc;  // the glide of a bend
    arc.moveTo(s * 0.14, s * 0.40);
    arc.cubicTo(s * 0.35, s * 0.08, s * 0.62, s * 0.08, s * 0.86, s * 0.30);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xF5, 0xC2, 0x42), std::max(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);
    return pixmap;
}

}  // namespace

QIcon loadIcon(int id) {
    if (id != kIdrMainFrame) return QIcon();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(drawAppIcon(size));
    return icon;
}

}  // namespace tembrix
