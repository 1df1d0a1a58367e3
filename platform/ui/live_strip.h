#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "platform/ui/controls.h"

namespace tembrix {

// What the live strip shows, as plain values: the dialog fills them from the relay's state.
struct LiveStripValues {
    struct Pitch {
        bool sounding = false;
        double cents = 0;  // against equal temperament
        bool operator==(const Pitch&) const = default;
    };
    bool running = false;
    bool inputActive = false;   // input arrived a moment ago
    bool outputActive = false;  // something went out a moment ago
    std::string tuning;         // the tuning file and key chosen last, e.g. "just5.tux, key C"; "" none
    std::array<Pitch, 12> pitches{};  // by pitch class, C first

    bool operator==(const LiveStripValues&) const = default;
};

// The strip drawn: a running or stopped light, lights for input and output, the tuning, and a
// small keyboard of the 12 pitch classes, each key with its cents as text and as a bar left
// (flat) or right (sharp) of its middle, the sounding ones in the highlight colour. Colours come
// from the widget's palette (the desktop's, light or dark). Dialog's thread.
class LiveStripWidget : public QWidget {
public:
    explicit LiveStripWidget(QWidget* parent);
    void setValues(const LiveStripValues& values);  // repaints when they differ
    const LiveStripValues& values() const { return values_; }
    // The text a key shows for its cents, to a tenth (the bends sent step by 0.024 cents at a
    // range of 2 semitones): "+2.0", "-13.7", "0.0" (a minus sign, U+2212).
    static std::string centsText(double cents);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintKey(class QPainter& painter, const QRect& r, int pitchClass, bool black) const;
    LiveStripValues values_;
};

// The handle of a live strip control.
class CLiveStrip : public CWnd {
public:
    bool attach(QWidget* w, int id);
    void SetValues(const LiveStripValues& values);
    LiveStripValues GetValues() const;

private:
    LiveStripWidget* strip() const;
};

}  // namespace tembrix
