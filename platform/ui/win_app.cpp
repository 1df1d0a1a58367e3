/*
 * Runs the program's message loop on top of Qt without calling QApplication::exec(). PumpMessage
 * takes a message from queue_ and hands it to the dialog registered under its window handle, while
 * peekMessage and waitForWork call processEvents so that the windows live in between. Another
 * thread or a signal handler reaches a sleeping loop through the eventfd in wakeFd_, watched by a
 * QSocketNotifier once a QApplication exists and by poll() before that. The descriptor only ends
 * the sleep: the reason is then read from the queue first and from wakePending_ second.
 */
#include "platform/ui/win_app.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "log/debug_log.h"
#include "platform/ui/dialog.h"
#include "platform/ui/look.h"

namespace tembrix {
namespace {

CWinApp* theApp = nullptr;

// A variable set to the empty string counts as not set.
bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// True when Qt can be expected to find a screen: a platform chosen by hand (QT_QPA_PLATFORM, or
// Qt's own -platform option), or a display (also Qt's -display option).
bool haveDisplay(int argc, char** argv) {
    // The bound leaves out an option with no value after it: with argc 2, "-platform" in argv[1]
    // is not looked at.
    for (int i = 1; i + 1 < argc; ++i)
        for (const char* option : {"-platform", "--platform", "-display", "--display"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

const char* programName = "tembrix";

void sayNoDisplay() {
    errPrintf(
        "No display to show the window on (DISPLAY is not set or cannot be reached). Run this "
        "from a desktop session, or without a screen under xvfb-run, e.g. xvfb-run -a %s\n",
        programName);
}

QtMessageHandler qtHandler = nullptr;

// While the QApplication is made: Qt's lines go out as usual, but its fatal one (no platform
// plugin could start, as when DISPLAY names a display that is not there) becomes our plain
// line and exit code 1 instead of an abort.
void fatalMeansNoDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (qtHandler != nullptr) qtHandler(type, context, message);
        return;
    }
    sayNoDisplay();
    // _Exit runs no destructors or atexit handlers, which would otherwise meet a half-made
    // QApplication.
    std::_Exit(1);
}

}  // namespace

CWinApp::CWinApp() : guiThread_(std::this_thread::get_id()) {
    theApp = this;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) logPrintf("ERROR: CWinApp: eventfd failed (errno %d); wake() only flags.\n", errno);
}

CWinApp::~CWinApp() {
    // The notifier goes first, since it watches the descriptor closed next.
    wakeNotifier_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    qtApp_.reset();
    // A newer object may have taken theApp over, and its pointer must stay.
    if (theApp == this) theApp = nullptr;
}

CWinApp* CWinApp::instance() { return theApp; }

int CWinApp::run(int argc, char** argv) {
    if (QCoreApplication::instance() == nullptr) {
        if (argc > 0) programName = argv[0];
        if (!haveDisplay(argc, argv)) {
            sayNoDisplay();
            return 1;
        }
        // QApplication keeps a reference to the count, so it gets a member, not the parameter;
        // argv must stay valid as long too.
        argc_ = argc;
        qtHandler = qInstallMessageHandler(fatalMeansNoDisplay);
        qtApp_ = std::make_unique<QApplication>(argc_, argv);
        qInstallMessageHandler(qtHandler);
    }
    attachToQt();
    const int exitCode = InitInstance() == 0 ? ExitInstance() : Run();
    // Qt goes before the program's static objects do.
    wakeNotifier_.reset();
    qtApp_.reset();
    return exitCode;
}

int CWinApp::InitInstance() { return 0; }

int CWinApp::ExitInstance() { return lastQuitCode_; }

int CWinApp::Run() {
    for (;;) {
        long idleCount = 0;
        // Idling stops at the first waiting message or when OnIdle returns 0; the count starts
        // again at 0 after each message pumped.
        while (!peekMessage() && OnIdle(idleCount++) != 0) {}
        if (PumpMessage() == 0) return ExitInstance();
    }
}

// waitForWork also returns for window events and wake(), so the queue is tried again until it
// yields a message.
int CWinApp::PumpMessage() {
    std::optional<Message> message;
    while (!(message = queue_.take())) waitForWork(-1);
    if (message->kind == MsgKind::Quit) {
        lastQuitCode_ = message->code;
        return 0;
    }
    dispatch(*message);
    return 1;
}

int CWinApp::OnIdle(long count) {
    // processEvents does not deliver deferred deletions, so without this call widgets given to
    // deleteLater() would pile up.
    if (count == 0 && QCoreApplication::instance() != nullptr)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

bool CWinApp::peekMessage(Message* message) {
    attachToQt();
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::optional<Message> front = queue_.peek();
    if (front && message != nullptr) *message = *front;
    return front.has_value();
}

void CWinApp::postMessage(const Message& message) {
    queue_.post(message);
    // The message is queued before the write, so the woken thread finds it. A post from the
    // dialog's own thread needs no write, as that thread is not asleep.
    if (std::this_thread::get_id() != guiThread_ && wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void CWinApp::postQuitMessage(int exitCode) {
    Message quit;
    quit.kind = MsgKind::Quit;
    quit.code = exitCode;
    postMessage(quit);
}

WakeReason CWinApp::waitForWork(int timeoutMs) {
    attachToQt();
    // A message wins over a pending wake(), whose flag stays set for a later call to report.
    if (!queue_.empty()) return WakeReason::Message;
    if (wakePending_.exchange(false)) return WakeReason::Woken;
    if (QCoreApplication::instance() == nullptr) return waitWithoutQt(timeoutMs);

    bool timedOut = false;
    QTimer timer;
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
        timer.start(timeoutMs);
    }
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
    // With 250 the call sleeps until an event or the timer; with -1 no timer runs; with 0 it does
    // not sleep. A paint after 40 ms returns WindowEvent, and the next call starts its time
    // afresh.
    if (timeoutMs != 0) flags |= QEventLoop::WaitForMoreEvents;
    QCoreApplication::processEvents(flags);

    if (!queue_.empty()) return WakeReason::Message;
    if (wakePending_.exchange(false)) return WakeReason::Woken;
    if (timedOut || timeoutMs == 0) return WakeReason::Timeout;
    return WakeReason::WindowEvent;
}

// Without a QApplication there are no window events: the wait is on the wake-up descriptor alone.
WakeReason CWinApp::waitWithoutQt(int timeoutMs) {
    if (wakeFd_ >= 0 && timeoutMs != 0) {
        pollfd ready{wakeFd_, POLLIN, 0};
        ::poll(&ready, 1, timeoutMs < 0 ? -1 : timeoutMs);  // a signal ends it too
        // Left unread, the descriptor would stay readable and each later poll() would return at
        // once.
        drainWakeFd();
    }
    if (!queue_.empty()) return WakeReason::Message;
    if (wakePending_.exchange(false)) return WakeReason::Woken;
    return WakeReason::Timeout;
}

void CWinApp::wake() noexcept {
    // The flag is set before the write, so a thread woken by the descriptor sees it.
    wakePending_.store(true);
    if (wakeFd_ < 0) return;
    // A signal handler may interrupt code about to read errno, so the write must not change it.
    const int savedErrno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    errno = savedErrno;
}

void CWinApp::Enable3dControls() {
    if (QCoreApplication::instance() != nullptr) applyDialogLook();
}

int CWinApp::registerWindow(CDialog* dialog) {
    // Handles count up and are not reused, so a late message for a closed dialog cannot reach a
    // newer one.
    const int handle = nextHandle_++;
    windows_[handle] = dialog;
    return handle;
}

void CWinApp::unregisterWindow(int handle) { windows_.erase(handle); }

void CWinApp::attachToQt() {
    // Callers may repeat this freely: it does nothing until a QApplication exists, and nothing
    // again once the notifier is made.
    if (wakeNotifier_ || wakeFd_ < 0 || QCoreApplication::instance() == nullptr) return;
    QGuiApplication::setQuitOnLastWindowClosed(false);  // only the quit message ends a loop
    wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, [this] { drainWakeFd(); });
}

void CWinApp::drainWakeFd() {
    std::uint64_t count = 0;
    // One read resets the counter, so three writes before it cost one wake-up. At zero the
    // non-blocking read fails at once.
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
}

void CWinApp::dispatch(const Message& message) {
    auto it = windows_.find(message.window);
    if (it == windows_.end() || !it->second->hasWindow()) return;  // its window has gone: dropped
    // The handler may unregister its own window, so the iterator must not be used after this call.
    it->second->dispatch(message);
}

}  // namespace tembrix
