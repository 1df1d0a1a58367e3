#include "platform/ui/live_strip.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tembrix {
namespace {

// As tembrix-replay --report names them.
constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
// The black keys and the white key boundary (1 to 6, counted from C's left edge) they sit on.
constexpr int kBlackKeys[5][2] = {{1, 1}, {3, 2}, {6, 4}, {8, 5}, {10, 6}};
constexpr double kBarFullCents = 30;  // a bar reaches the key's edge at 30 cents
// Lights that read on light and dark palettes alike.
const QColor kOnGreen(0x2E, 0xA0, 0x43);
const QColor kOffGrey(0x80, 0x80, 0x80);

// Black or white, whichever stands out on the background.
QColor textOn(const QColor& background) { return background.lightness() < 128 ? Qt::white : Qt::black; }

void paintLight(QPainter& p, QPoint centre, int radius, bool on) {
    p.setPen(QPen(on ? kOnGreen.darker(130) : kOffGrey, 1));
    p.setBrush(on ? QBrush(kOnGreen) : Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
}

}  // namespace

LiveStripWidget::LiveStripWidget(QWidget* parent) : QWidget(parent) {}

void LiveStripWidget::setValues(const LiveStripValues& values) {
    if (values == values_) return;
    values_ = values;
    update();
}

std::string LiveStripWidget::centsText(double cents) {
    char text[32];
    const double shown = std::round(cents * 10) / 10;
    std::snprintf(text, sizeof text, "%.1f", std::fabs(shown));
    if (shown > 0) return std::string("+") + text;
    if (shown < 0) return std::string("\u2212") + text;
    return text;
}

void LiveStripWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QFontMetrics fm(font());
    const int line = fm.height();
    const int radius = std::max(3, line / 3);

    // The top line: running, input, output, the tuning.
    int x = radius + 1;
    const int y = line / 2 + 1;
    paintLight(p, QPoint(x, y), radius, values_.running);
    p.setPen(pal.color(QPalette::WindowText));
    x += radius + 4;
    const QString state = values_.running ? QStringLiteral("Relaying") : QStringLiteral("Stopped");
    p.drawText(QPoint(x, y + fm.ascent() / 2 - 1), state);
    x += fm.horizontalAdvance(QStringLiteral("Relaying")) + 3 * radius;
    for (const auto& [label, active] : {std::pair{QStringLiteral("In"), values_.inputActive},
                                        std::pair{QStringLiteral("Out"), values_.outputActive}}) {
        paintLight(p, QPoint(x + radius, y), radius, active);
        x += 2 * radius + 4;
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QPoint(x, y + fm.ascent() / 2 - 1), label);
        x += fm.horizontalAdvance(label) + 3 * radius;
    }
    const QString tuning = values_.tuning.empty() ? QStringLiteral("no tuning chosen yet")
                                                  : QString::fromStdString(values_.tuning);
    const QRect tuningRect(x, 0, width() - x, line + 2);
    p.drawText(tuningRect, Qt::AlignRight | Qt::AlignVCenter,
               fm.elidedText(tuning, Qt::ElideMiddle, tuningRect.width()));

    // The keyboard: the black keys in a row above the white ones, each between its neighbours.
    const int top = line + 6;
    const int rowHeight = (height() - top - 2) / 2;
    const double whiteWidth = (width() - 1) / 7.0;
    for (int i = 0; i < 7; ++i) {
        const QRect r(static_cast<int>(i * whiteWidth) + 1, top + rowHeight + 2, static_cast<int>(whiteWidth) - 2,
                      rowHeight - 1);
        paintKey(p, r, kWhiteKeys[i], false);
    }
    const int blackWidth = static_cast<int>(whiteWidth * 0.8);
    for (const auto& [pc, boundary] : kBlackKeys) {
        const QRect r(static_cast<int>(boundary * whiteWidth) - blackWidth / 2, top, blackWidth, rowHeight);
        paintKey(p, r, pc, true);
    }
}

void LiveStripWidget::paintKey(QPainter& p, const QRect& r, int pitchClass, bool black) const {
    const QPalette& pal = palette();
    const LiveStripValues::Pitch& pitch = values_.pitches[static_cast<std::size_t>(pitchClass)];
    QColor face = black ? pal.color(QPalette::Dark) : pal.color(QPalette::Base);
    if (pitch.sounding) face = pal.color(QPalette::Highlight);
    const QColor ink = pitch.sounding ? pal.color(QPalette::HighlightedText) : textOn(face);
    p.setPen(QPen(pal.color(QPalette::Mid), 1));
    p.setBrush(face);
    p.drawRoundedRect(r, 3, 3);

    const QFontMetrics fm(p.font());
    const int barHeight = 3;
    QRect text = r.adjusted(2, 1, -2, -(barHeight + 3));
    p.setPen(ink);
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(kNames[pitchClass]));
    p.setFont(font());
    p.drawText(text, Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(centsText(pitch.cents)));

    // The bar: from the key's middle towards its left edge when flat, its right edge when sharp.
    const int middle = r.center().x();
    const int barY = r.bottom() - barHeight - 1;
    const int half = r.width() / 2 - 3;
    const int length = static_cast<int>(std::lround(std::clamp(pitch.cents / kBarFullCents, -1.0, 1.0) * half));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(QRect(QPoint(std::min(middle, middle + length), barY), QSize(std::abs(length) + 1, barHeight)));
    p.drawRect(QRect(middle, barY - 2, 1, barHeight + 4));  // where equal temperament stands
}

bool CLiveStrip::attach(QWidget* w, int id) {
    return bind(w, id, dynamic_cast<LiveStripWidget*>(w) != nullptr, "live strip");
}

LiveStripWidget* CLiveStrip::strip() const { return static_cast<LiveStripWidget*>(widget_.data()); }

void CLiveStrip::SetValues(const LiveStripValues& values) {
    if (widget_) strip()->setValues(values);
}

LiveStripValues CLiveStrip::GetValues() const { return widget_ ? strip()->values() : LiveStripValues{}; }

}  // namespace tembrix
