#pragma once

#include <memory>

class QSocketNotifier;

namespace tembrix {

class CDialog;

// SIGINT, SIGTERM and SIGHUP (the terminal closed) as "Cancel". The handler only marks the
// request (TembrixDlgCore's counter, which also wakes a waiting relay loop) and writes one byte to
// a pipe; on the dialog's thread
// the pipe's notifier closes a message box that may be waiting and queues kMsgSignalCancel to
// the dialog, whose handler runs the Cancel. Needs the QApplication. One at a time.
class CancelSignals {
public:
    explicit CancelSignals(CDialog& dialog);
    ~CancelSignals();  // the earlier handlers come back
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

    bool installed() const { return installed_; }

private:
    void onSignalled();

    CDialog& dialog_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

}  // namespace tembrix
