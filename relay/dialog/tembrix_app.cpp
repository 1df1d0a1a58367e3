/*
 * Runs the relay dialog modally and turns its outcome into the exit code. InitInstance passes the
 * stored choices to a dialog on its stack, publishes it through dialog_ while it lives, and keeps
 * its screenshot result for ExitInstance. A refused start returns before any dialog exists.
 */
#include "relay/dialog/tembrix_app.h"

#include "log/debug_log.h"
#include "platform/ui/message_box.h"
#include "relay/dialog/cancel_signals.h"
#include "relay/dialog/tembrix_dlg.h"

namespace tembrix {

CTembrixApp::~CTembrixApp() {
    logPrintf("Goodbye from from CTembrixApp::~CTembrixApp()...\n");
    closeLog();
}

int CTembrixApp::InitInstance() {
    Enable3dControls();
    if (!startupMessage_.empty()) messageBox(startupMessage_);
    if (refuse_) return 0;
    {
        CTembrixDlg dlg;
        dlg.setScreenshotFile(screenshotFile_);
        dlg.core().beforeDevicesOpen = beforeDevicesOpen_;
        dlg.core().commandLine = commandLine_;
        dlg.core().setMidiSystemAdvice(midiSystemAdvice_);
        setMainWindow(&dlg);
        dialog_ = &dlg;
        openLog(0);
        logPrintf("Greetings from CTembrixApp::InitInstance()...\n");
        logWrite(startupLog_.data(), startupLog_.size());
        {
            CancelSignals cancelSignals(dlg);
            // When Create fails the hook misses this call but still gets the null one below, so it
            // must accept null alone.
            if (dialogHook_ && dlg.Create()) dialogHook_(&dlg);
            dlg.DoModal();
            if (dialogHook_) dialogHook_(nullptr);
        }
        logPrintf("After dlg.DoModal()...\n");
        openLog(1);
        screenshotFailed_ = dlg.screenshotFailed();
        dialog_ = nullptr;
        setMainWindow(nullptr);
    }  // the dialog goes here, closing any device still open
    return 0;
}

int CTembrixApp::ExitInstance() {
    logPrintf("Almost goodbye from from CTembrixApp::ExitInstance()...\n");
    const int exitCode = CWinApp::ExitInstance();
    // A failed screenshot or a refusal gives 1 even when exitCode is 0.
    return screenshotFailed_ || refuse_ ? 1 : exitCode;
}

}  // namespace tembrix
