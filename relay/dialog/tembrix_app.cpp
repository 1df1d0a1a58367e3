#include "relay/dialog/tembrix_app.h"

#include "log/debug_log.h"
#include "relay/dialog/cancel_signals.h"
#include "relay/dialog/tembrix_dlg.h"

namespace tembrix {

CTembrixApp::~CTembrixApp() {
    logPrintf("Goodbye from from CTembrixApp::~CTembrixApp()...\n");
    closeLog();
}

int CTembrixApp::InitInstance() {
    Enable3dControls();
    {
        CTembrixDlg dlg;
        dlg.setScreenshotFile(screenshotFile_);
        dlg.core().beforeDevicesOpen = beforeDevicesOpen_;
        setMainWindow(&dlg);
        dialog_ = &dlg;
        openLog(0);
        logPrintf("Greetings from CTembrixApp::InitInstance()...\n");
        {
            CancelSignals cancelSignals(dlg);
            dlg.DoModal();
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
    return screenshotFailed_ ? 1 : exitCode;
}

}  // namespace tembrix
