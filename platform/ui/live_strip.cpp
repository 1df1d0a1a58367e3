#include "platform/ui/live_strip.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "tuning/note_names.h"

namespace tembrix {
namespace {

// The index is the key's place from the left, the value its pitch class; keyRectIn needs both.
constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
// The black keys and the white key boundary (1 to 6, counted from C's left edge) they sit on.
constexpr int kBlackKeys[5][2] = {{1, 1}, {3, 2}, {6, 4}, {8, 5}, {10, 6}};
constexpr double kBarFullCents = 30;  // a bar reaches the key's edge at 30 cents
// How often the dialog's thread looks for a finished drawing while one is awaited: a drawing
// takes well under a millisecond, and the strip changes at most 30 times a second.
constexpr int kCollectEveryMs = 5;
// Lights that read on light and dark palettes alike.
const QColor kOnGreen(0x2E, 0xA0, 0x43);
const QColor kOffGrey(0x80, 0x80, 0x80);

// Black or white, whichever stands out on the background.
QColor textOn(const QColor& background) { return background.lightness() < 128 ? Qt::white : Qt::black; }

// Leaves its own pen and brush set on the painter, so callers set the text pen again before
// drawing a label.
void paintLight(QPainter& p, QPoint centre, int radius, bool on) {
    p.setPen(QPen(on ? kOnGreen.darker(130) : kOffGrey, 1));
    p.setBrush(on ? QBrush(kOnGreen) : Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
}

// Where things stand in a strip of this size: the top line and each pitch class's key.
QRect topLineIn(const QSize& size, const QFontMetrics& fm) { return QRect(0, 0, size.width(), fm.height() + 4); }

// Two separate rows, black keys above and white keys below, so no key covers another's text. At a
// width of 351 a white key's share is 50: E (index 2) starts at 101 and is 48 wide, and C# is 40
// wide, centred on boundary 1, starting at 50 - 20 = 30. A pitch class in neither table gives an
// empty rectangle.
QRect keyRectIn(const QSize& size, const QFontMetrics& fm, int pitchClass) {
    const int top = topLineIn(size, fm).height() + 2;
    const int rowHeight = (size.height() - top - 2) / 2;
    const double whiteWidth = (size.width() - 1) / 7.0;
    for (int i = 0; i < 7; ++i)
        if (kWhiteKeys[i] == pitchClass)
            return QRect(static_cast<int>(i * whiteWidth) + 1, top + rowHeight + 2, static_cast<int>(whiteWidth) - 2,
                         rowHeight - 1);
    const int blackWidth = static_cast<int>(whiteWidth * 0.8);
    for (const auto& [pc, boundary] : kBlackKeys)
        if (pc == pitchClass)
            return QRect(static_cast<int>(boundary * whiteWidth) - blackWidth / 2, top, blackWidth, rowHeight);
    return {};
}

bool isBlack(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

// Running, input, output, the tuning.
void paintTopLine(QPainter& p, const LiveStripValues& v, const QPalette& pal, const QSize& size) {
    const QFontMetrics fm(p.font());
    const QRect line = topLineIn(size, fm);
    const int radius = std::max(3, fm.height() / 3);
    p.setRenderHint(QPainter::Antialiasing, true);
    int x = radius + 1;
    const int y = line.center().y();
    const int baseline = y + fm.ascent() / 2 - 1;
    paintLight(p, QPoint(x, y), radius, v.running);
    p.setPen(pal.color(QPalette::WindowText));
    x += radius + 4;
    const QString status = v.running ? QStringLiteral("Relaying") : QString::fromStdString(v.stopped);
    p.drawText(QPoint(x, baseline), status);
    x += std::max(fm.horizontalAdvance(QStringLiteral("Relaying")), fm.horizontalAdvance(status)) + 3 * radius;
    for (const auto& [label, active] :
         {std::pair{QStringLiteral("In"), v.inputActive}, std::pair{QStringLiteral("Out"), v.outputActive}}) {
        paintLight(p, QPoint(x + radius, y), radius, active);
        x += 2 * radius + 4;
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QPoint(x, baseline), label);
        x += fm.horizontalAdvance(label) + 3 * radius;
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    const QString tuning = v.tuning.empty() ? QStringLiteral("no tuning chosen yet") : QString::fromStdString(v.tuning);
    const QRect tuningRect(x, 0, size.width() - x, line.height());
    p.drawText(tuningRect, Qt::AlignRight | Qt::AlignVCenter,
               fm.elidedText(tuning, Qt::ElideMiddle, tuningRect.width()));
}

// A key; `live` false (the relay stopped) draws it unlit with its cents greyed.
void paintKey(QPainter& p, const LiveStripValues::Pitch& pitch, bool live, const QPalette& pal, const QRect& r,
              int pitchClass, const QFont& bold, const QFont& plain) {
    const bool lit = live && pitch.sounding;
    QColor face = isBlack(pitchClass) ? pal.color(QPalette::Dark) : pal.color(QPalette::Base);
    if (lit) face = pal.color(QPalette::Highlight);
    const QColor ink = lit ? pal.color(QPalette::HighlightedText) : textOn(face);
    // Halfway between the ink and the face: readable, and plainly not live.
    const QColor stale((ink.red() + face.red()) / 2, (ink.green() + face.green()) / 2, (ink.blue() + face.blue()) / 2);
    const QColor cents = live ? ink : stale;
    p.setPen(QPen(pal.color(QPalette::Mid), 1));
    p.setBrush(face);
    p.drawRect(r);

    const int barHeight = 3;
    const QRect text = r.adjusted(3, 1, -3, -(barHeight + 3));
    p.setPen(ink);
    p.setFont(bold);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(pitchClassName(pitchClass)));
    p.setFont(plain);
    p.setPen(cents);
    p.drawText(text, Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(LiveStripWidget::centsText(pitch.cents)));

    // The bar: from the key's middle towards its left edge when flat, its right edge when sharp.
    const int middle = r.center().x();
    const int barY = r.bottom() - barHeight - 1;
    const int half = r.width() / 2 - 3;
    const int length = static_cast<int>(std::lround(std::clamp(pitch.cents / kBarFullCents, -1.0, 1.0) * half));
    p.fillRect(QRect(QPoint(std::min(middle, middle + length), barY), QSize(std::abs(length) + 1, barHeight)), cents);
    p.fillRect(QRect(middle, barY - 2, 1, barHeight + 4), cents);  // where equal temperament stands
}

// The whole strip, on whichever thread draws it.
QImage drawStrip(const LiveStripValues& v, const QSize& size, qreal pixelRatio, const QPalette& pal,
                 const QFont& font) {
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(pal.color(QPalette::Window));
    QPainter p(&image);
    p.setFont(font);
    paintTopLine(p, v, pal, size);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(font);
    for (int pc = 0; pc < 12; ++pc)
        paintKey(p, v.pitches[static_cast<std::size_t>(pc)], v.running, pal, keyRectIn(size, fm, pc), pc, bold, font);
    return image;
}

}  // namespace

LiveStripWidget::LiveStripWidget(QWidget* parent) : QWidget(parent) {
    collect_.setInterval(kCollectEveryMs);
    connect(&collect_, &QTimer::timeout, this, [this] { collectDrawing(); });
    // Started last, when the members the loop uses are already constructed.
    drawer_ = std::thread([this] { drawLoop(); });
}

LiveStripWidget::~LiveStripWidget() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep. The join then waits out a drawing in progress, while a job
        // not yet taken is dropped.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    drawer_.join();
}

void LiveStripWidget::setValues(const LiveStripValues& values) {
    LiveStripValues shown = values;
    // Rounding before the comparison spares a drawing when the text would not change: 2.01 and
    // 2.04 both become 2.0. The unrounded cents stay in values_.
    for (LiveStripValues::Pitch& pitch : shown.pitches) pitch.cents = std::round(pitch.cents * 10) / 10;
    values_ = values;
    if (shown == shown_) return;  // the same on screen
    shown_ = shown;
    requestDrawing();
}

void LiveStripWidget::requestDrawing() {
    // The number is raised before use, so the first job is 1 and a shownSerial_ of 0 means that
    // none has been collected.
    Job job{shown_, size(), devicePixelRatioF(), palette(), font(), ++requested_};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);  // a newer job replaces one not yet taken
    }
    wake_.notify_one();
    if (!collect_.isActive()) collect_.start();
}

// The drawing thread: the newest job, drawn into an image, left for the dialog's thread.
void LiveStripWidget::drawLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || job_.has_value(); });
        if (quit_) return;
        if (!job_) continue;  // never: the wait ends with a job or the quit
        Job job = std::move(*job_);
        job_.reset();
        lock.unlock();
        QImage image = drawStrip(job.values, job.size, job.pixelRatio, job.palette, job.font);
        lock.lock();
        drawn_ = std::move(image);
        drawnSerial_ = job.serial;
    }
}

void LiveStripWidget::collectDrawing() {
    QImage image;
    unsigned long serial = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (drawn_.isNull()) return;
        image = std::move(drawn_);
        drawn_ = QImage();
        serial = drawnSerial_;
    }
    if (serial >= shownSerial_) {
        image_ = std::move(image);
        shownSerial_ = serial;
        update();
    }
    // If job 5 was requested while 4 was being drawn, collecting 4 leaves the timer running; it
    // stops when 5 arrives.
    if (shownSerial_ >= requested_) collect_.stop();
}

void LiveStripWidget::waitDrawn() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shownSerial_ < requested_ && std::chrono::steady_clock::now() < end) {
        // Collects directly, because this loop blocks the thread whose event loop would run the
        // timer. After five seconds it gives up and returns without a sign of failure.
        collectDrawing();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LiveStripWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Also true after a resize whose drawing is not back yet. shownSerial_ is left alone, so the
    // worker's drawing is still collected and replaces this one.
    if (image_.isNull() || image_.size() != size() * devicePixelRatioF()) {
        // Not drawn for this size yet (the first show): drawn here once.
        image_ = drawStrip(shown_, size(), devicePixelRatioF(), palette(), font());
    }
    p.drawImage(0, 0, image_);
}

void LiveStripWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    requestDrawing();
}

void LiveStripWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette and font are copied into each job, so the image in hand keeps the old ones until a
    // new job is drawn.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) requestDrawing();
}

std::string LiveStripWidget::centsText(double cents) {
    char text[32];
    // The sign is chosen from the rounded value: -0.04 becomes zero and shows as "0.0" without a
    // minus.
    const double shown = std::round(cents * 10) / 10;
    std::snprintf(text, sizeof text, "%.1f", std::fabs(shown));
    if (shown > 0) return std::string("+") + text;
    if (shown < 0) return std::string("\u2212") + text;
    return text;
}

bool CLiveStrip::attach(QWidget* w, int id) {
    return bind(w, id, dynamic_cast<LiveStripWidget*>(w) != nullptr, "live strip");
}

// The unchecked cast relies on the type test that attach passes to bind.
LiveStripWidget* CLiveStrip::strip() const { return static_cast<LiveStripWidget*>(widget_.data()); }

void CLiveStrip::SetValues(const LiveStripValues& values) {
    if (widget_) strip()->setValues(values);
}

// Without a widget this gives default values: stopped, no tuning, all pitches silent at 0 cents.
LiveStripValues CLiveStrip::GetValues() const { return widget_ ? strip()->values() : LiveStripValues{}; }

}  // namespace tembrix
