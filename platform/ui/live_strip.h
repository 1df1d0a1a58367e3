#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
    // What the strip says while not running: "Stopped", or why ("Stopped: waiting for JACK").
    std::string stopped = "Stopped";
    bool inputActive = false;         // input arrived a moment ago
    bool outputActive = false;        // something went out a moment ago
    std::string tuning;               // the tuning file and key chosen last, e.g. "just5.tux, key C"; "" none
    std::array<Pitch, 12> pitches{};  // by pitch class, C first

    bool operator==(const LiveStripValues&) const = default;
};

// The strip drawn: a running or stopped light (with why it stopped), lights for input and
// output, the tuning, and a small keyboard of the 12 pitch classes, each key with its cents as
// text and as a bar left (flat) or right (sharp) of its middle, the sounding ones in the
// highlight colour. While stopped no key is lit, whatever the values say (the notes have been
// released), and the cents of the last state are greyed. Colours come from the widget's palette
// (the desktop's, light or dark).
//
// Threads: the widget lives on the dialog's thread, which may also run the relay loop (the ALSA
// sequencer, the virtual devices), so it draws nothing there: new values go to a thread of the
// strip's own, which draws the whole strip into an image and leaves it under the strip's lock;
// the dialog's thread collects it (a timer of its own, running only while a drawing is awaited)
// and only copies it to the screen. So a strip that changes 30 times a second costs the relay a
// blit, not a drawing. The drawing thread never touches the widget or Qt's event queue.
class LiveStripWidget : public QWidget {
public:
    explicit LiveStripWidget(QWidget* parent);
    ~LiveStripWidget() override;  // stops the drawing thread
    // Takes new values and has the strip drawn again when they differ as shown (the cents to a
    // tenth).
    void setValues(const LiveStripValues& values);
    const LiveStripValues& values() const { return values_; }
    // Waits until what setValues gave is drawn and on its way to the screen (tests, screenshots).
    void waitDrawn();
    // The text a key shows for its cents, to a tenth (the bends sent step by 0.024 cents at a
    // range of 2 semitones): "+2.0", "-13.7", "0.0" (a minus sign, U+2212).
    static std::string centsText(double cents);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the drawing thread draws from: copies made on the dialog's thread.
    struct Job {
        LiveStripValues values;
        QSize size;
        qreal pixelRatio = 1;
        QPalette palette;
        QFont font;
        unsigned long serial = 0;
    };
    void requestDrawing();
    void drawLoop();
    void collectDrawing();  // dialog's thread: the drawing thread's newest image, if any

    LiveStripValues values_;
    LiveStripValues shown_;          // values_ as shown: the cents to a tenth
    QImage image_;                   // the last drawing handed back; dialog's thread
    unsigned long requested_ = 0;    // dialog's thread: jobs handed over
    unsigned long shownSerial_ = 0;  // dialog's thread: the job image_ comes from

    QTimer collect_;  // dialog's thread: looks for a drawing while one is awaited

    std::mutex mutex_;  // guards job_, drawn_, drawnSerial_ and quit_
    std::condition_variable wake_;
    std::optional<Job> job_;  // the newest job not taken yet
    QImage drawn_;            // the newest drawing not collected yet
    unsigned long drawnSerial_ = 0;
    bool quit_ = false;
    std::thread drawer_;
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
