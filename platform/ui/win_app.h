#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "platform/ui/message_queue.h"

class QApplication;
class QSocketNotifier;

namespace tembrix {

class CDialog;

// Why waitForWork returned.
enum class WakeReason {
    Message,      // our queue holds a message
    Woken,        // wake() was called
    Timeout,      // the time ran out
    WindowEvent,  // the windows had events to process (painting, input that queued nothing, ...)
};

// The application object: one per program, on the dialog's thread. It owns the one message
// queue of the program, dispatches its messages to the dialogs one at a time, and runs the
// windows' own (Qt) events in between. Handlers never run inside Qt's event processing: a user
// action on a control only queues a message, which runs when a loop calls PumpMessage.
class CWinApp {
public:
    CWinApp();  // on the dialog's thread, which then runs everything but wake() and postMessage()
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The application object, or null when none exists.
    static CWinApp* instance();

    // The program's entry into the framework: makes the QApplication (unless one exists), calls
    // InitInstance, runs Run() when it returns nonzero, and returns ExitInstance's result, the
    // program's exit code. Without a display it says so on standard error and returns 1.
    int run(int argc, char** argv);

    virtual int InitInstance();  // 0: no message loop of the application's own
    virtual int ExitInstance();  // the exit code of the last quit message taken, else 0
    virtual int Run();           // pumps messages (idling in between) until the quit message

    // Takes the oldest message (waiting for one when the queue is empty) and dispatches it.
    // Returns 0 when it was the quit message, otherwise 1.
    virtual int PumpMessage();
    // Idle work between messages; called with count 0, 1, 2, ... until it returns 0. The base
    // deletes widgets whose deletion was deferred at count 0 and returns 0.
    virtual int OnIdle(long count);

    // Processes the windows' pending events (so they paint and queue the user's actions) and
    // reports whether a message waits; when `message` is given, it receives a copy. Removes
    // nothing.
    bool peekMessage(Message* message = nullptr);

    // Queue a message. Thread-safe; from another thread it also wakes waitForWork.
    void postMessage(const Message& message);
    void postQuitMessage(int exitCode);

    // Blocks until the first of: a queued message, a window event (processed here), wake(), or
    // timeoutMs milliseconds (-1: no time limit; 0: only process what is pending). A wake()
    // that came before the call is reported at once and cleared.
    WakeReason waitForWork(int timeoutMs);
    // Ends a waitForWork now or the next one to come. Any thread; async-signal-safe (an atomic
    // store and one write(2)), so a signal handler may call it.
    void wake() noexcept;

    // Registers our one look for every dialog's controls (the 3-D look of the original).
    void Enable3dControls();

    void setMainWindow(CDialog* dialog) { mainWindow_ = dialog; }
    CDialog* mainWindow() const { return mainWindow_; }
    int lastQuitCode() const { return lastQuitCode_; }

    // Used by CDialog: a handle for a new window, and its end.
    int registerWindow(CDialog* dialog);
    void unregisterWindow(int handle);

private:
    void attachToQt();  // the notifier on the wake-up descriptor, once the QApplication exists
    void drainWakeFd();
    WakeReason waitWithoutQt(int timeoutMs);
    void dispatch(const Message& message);

    MessageQueue queue_;
    std::map<int, CDialog*> windows_;
    int nextHandle_ = 1;
    CDialog* mainWindow_ = nullptr;
    int lastQuitCode_ = 0;
    int argc_ = 0;
    std::unique_ptr<QApplication> qtApp_;  // when run() made it
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
    int wakeFd_ = -1;  // an eventfd: written by wake() and by posts from other threads
    std::atomic<bool> wakePending_{false};
    const std::thread::id guiThread_;  // the thread that made the object: the dialog's thread
};

}  // namespace tembrix
