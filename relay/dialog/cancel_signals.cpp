#include "relay/dialog/cancel_signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "log/debug_log.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/dialog/tembrix_dlg.h"

namespace tembrix {
namespace {

int pipeFds[2] = {-1, -1};  // read end, write end; the write end is used by the handler
struct sigaction savedInt;
struct sigaction savedTerm;
struct sigaction savedHup;

extern "C" void onCancelSignal(int) {
    const int savedErrno = errno;
    TembrixDlgCore::requestCancel();
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

CancelSignals::CancelSignals(CDialog& dialog) : dialog_(dialog) {
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        logPrintf("ERROR: CancelSignals: no pipe for the signals (errno %d).\n", errno);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onSignalled(); });
    struct sigaction action = {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &savedInt);
    ::sigaction(SIGTERM, &action, &savedTerm);
    ::sigaction(SIGHUP, &action, &savedHup);  // the terminal closed, or a service manager's "stop"
    installed_ = true;
}

CancelSignals::~CancelSignals() {
    if (!installed_) return;
    ::sigaction(SIGINT, &savedInt, nullptr);
    ::sigaction(SIGTERM, &savedTerm, nullptr);
    ::sigaction(SIGHUP, &savedHup, nullptr);
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

// Dialog's thread, inside Qt's event processing: queue the work, run no handler here.
void CancelSignals::onSignalled() {
    char bytes[64];
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {}
    // A message box waits in a loop of its own; the Cancel can only run once it is gone.
    closeWaitingMessageBox();
    dialog_.PostMessage(kMsgSignalCancel);
}

}  // namespace tembrix
