// The application icon, drawn by code at the sizes a desktop asks for: a keyboard octave under
// a bending arc, on a dark blue tile. One geometry serves the painter (the window's icon, the
// installed PNGs) and the SVG writer (the installed scalable icon).
#include "platform/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

#include "platform/ui/resources.h"

namespace tembrix {
namespace {

// The painter and the SVG writer share these colours, so a change here alters both drawings alike.
const QColor kTile(0x1F, 0x4E, 0x8C);
const QColor kInk(0x1B, 0x2A, 0x41);  // key outlines and black keys
const QColor kArc(0xF5, 0xC2, 0x42);
// Edge 3 lies between E and F, which have no black key between them, and edge 0 is the left end of
// the octave.
constexpr int kBlackKeys[] = {1, 2, 4, 5, 6};  // black keys stand on the left edge of these white keys

// Where everything lies for an icon of s pixels.
struct IconGeometry {
    // Everything is a fraction of s, with lower limits on the pens so lines stay visible when
    // small: at s = 16 the arc pen would be 1.33 and becomes 1.5, at s = 48 it is 4. keyPen is
    // computed from keys, so keys must stay declared before it.
    explicit IconGeometry(double s)
        : tile(0.5, 0.5, s - 1, s - 1),
          tileRadius(s * 0.18),
          keys(s * 0.14, s * 0.50, s * 0.72, s * 0.36),
          keyPen(std::max(1.0, keys.width() / 48.0)),
          arcPen(std::max(1.5, s / 12.0)) {
        arcFrom = {s * 0.14, s * 0.40};
        arcControl1 = {s * 0.35, s * 0.08};
        arcControl2 = {s * 0.62, s * 0.08};
        arcTo = {s * 0.86, s * 0.30};
    }
    double white() const { return keys.width() / 7.0; }
    QRectF whiteKey(int i) const { return {keys.left() + i * white(), keys.top(), white(), keys.height()}; }
    // Centred on the left edge of white key i, reaching 0.3 of a white key to each side. With
    // white keys 10 wide, key 1 spans 7 to 13 from the left of the keyboard.
    QRectF blackKey(int i) const {
        return {keys.left() + i * white() - white() * 0.3, keys.top(), white() * 0.6, keys.height() * 0.6};
    }

    QRectF tile;
    double tileRadius;
    QRectF keys;
    double keyPen;
    double arcPen;
    QPointF arcFrom, arcControl1, arcControl2, arcTo;  // the glide of a bend
};

// Paints from back to front: tile, white keys, black keys over their edges, then the arc.
// appIconSvg writes its elements in the same order, so a change to one belongs in the other too.
void paintAppIcon(QPainter& p, int size) {
    const IconGeometry g(size);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTile);
    p.drawRoundedRect(g.tile, g.tileRadius, g.tileRadius);

    p.setPen(QPen(kInk, g.keyPen));
    p.setBrush(Qt::white);
    for (int i = 0; i < 7; ++i) p.drawRect(g.whiteKey(i));
    p.setBrush(kInk);
    for (int i : kBlackKeys) p.drawRect(g.blackKey(i));

    QPainterPath arc;
    arc.moveTo(g.arcFrom);
    arc.cubicTo(g.arcControl1, g.arcControl2, g.arcTo);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kArc, g.arcPen, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);
}

// Three decimals are far finer than a pixel at icon sizes; 8.96 becomes "8.960".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string rectSvg(const QRectF& r, const char* fill, const QColor& stroke, double strokeWidth) {
    return "  <rect x=\"" + number(r.x()) + "\" y=\"" + number(r.y()) + "\" width=\"" + number(r.width()) +
           "\" height=\"" + number(r.height()) + "\" fill=\"" + fill + "\" stroke=\"" + stroke.name().toStdString() +
           "\" stroke-width=\"" + number(strokeWidth) + "\"/>\n";
}

}  // namespace

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded tile need this fill
    // to be transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintAppIcon(p, size);
    return image;
}

std::string appIconSvg(int size) {
    const IconGeometry g(size);
    const std::string s = std::to_string(size);
    // The viewBox matches the width and height, so one SVG unit is one pixel of IconGeometry and
    // its numbers go in unscaled.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        s + "\" height=\"" + s + "\" viewBox=\"0 0 " + s + " " + s + "\">\n";
    svg += "  <rect x=\"" + number(g.tile.x()) + "\" y=\"" + number(g.tile.y()) + "\" width=\"" +
           number(g.tile.width()) + "\" height=\"" + number(g.tile.height()) + "\" rx=\"" + number(g.tileRadius) +
           "\" fill=\"" + kTile.name().toStdString() + "\"/>\n";
    for (int i = 0; i < 7; ++i) svg += rectSvg(g.whiteKey(i), "#ffffff", kInk, g.keyPen);
    // Kept in a named string because rectSvg takes a plain pointer, which must stay valid through
    // the loop.
    const std::string ink = kInk.name().toStdString();
    for (int i : kBlackKeys) svg += rectSvg(g.blackKey(i), ink.c_str(), kInk, g.keyPen);
    svg += "  <path d=\"M " + number(g.arcFrom.x()) + " " + number(g.arcFrom.y()) + " C " + number(g.arcControl1.x()) +
           " " + number(g.arcControl1.y()) + " " + number(g.arcControl2.x()) + " " + number(g.arcControl2.y()) + " " +
           number(g.arcTo.x()) + " " + number(g.arcTo.y()) + "\" fill=\"none\" stroke=\"" + kArc.name().toStdString() +
           "\" stroke-width=\"" + number(g.arcPen) + "\" stroke-linecap=\"round\"/>\n";
    return svg + "</svg>\n";
}

QIcon loadIcon(int id) {
    if (id != kIdrMainFrame) return QIcon();
    QIcon icon;
    // Each size is drawn anew from the geometry, not scaled, so the pens' lower limits take effect
    // in the small ones.
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

}  // namespace tembrix
