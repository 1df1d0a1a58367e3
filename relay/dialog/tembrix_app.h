#pragma once

#include <functional>
#include <string>

#include "platform/ui/win_app.h"

namespace tembrix {

class CTembrixDlg;

// The application: registers the look, shows the relay dialog modally and ends the program when
// it closes, writing the start-up and shutdown lines of the debug log in their order. One per
// program; the debug log is closed by its destructor.
class CTembrixApp : public CWinApp {
public:
    CTembrixApp() = default;
    ~CTembrixApp() override;

    int InitInstance() override;
    int ExitInstance() override;

    // Saves the dialog's picture to this file once it is shown, then cancels (see CTembrixDlg).
    void setScreenshotFile(std::string path) { screenshotFile_ = std::move(path); }
    // Given to the dialog's logic: called with the "soundfont" setting before every start opens
    // the devices (the program passes it on to its synth).
    void setBeforeDevicesOpen(std::function<void(const std::string& soundfont)> callback) {
        beforeDevicesOpen_ = std::move(callback);
    }
    // The dialog while it is shown (for tests), else null.
    CTembrixDlg* dialog() const { return dialog_; }

private:
    std::string screenshotFile_;
    std::function<void(const std::string&)> beforeDevicesOpen_;
    CTembrixDlg* dialog_ = nullptr;
    bool screenshotFailed_ = false;
};

}  // namespace tembrix
