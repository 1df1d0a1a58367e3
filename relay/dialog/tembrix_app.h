#pragma once

#include <functional>
#include <string>

#include "platform/ui/win_app.h"
#include "relay/core/relay_settings.h"
#include "relay/core/tembrix_dlg_core.h"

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
    // Given to the dialog's logic: called with the settings before every start opens the devices
    // (the program passes the synth's on to its synth).
    void setBeforeDevicesOpen(std::function<void(const RelaySettings& settings)> callback) {
        beforeDevicesOpen_ = std::move(callback);
    }
    // Given to the dialog's logic: the command line's ports and tuning files.
    void setCommandLine(TembrixDlgCore::CommandLineChoices choices) { commandLine_ = std::move(choices); }
    // Given to the dialog's logic: what to say of the MIDI systems while relaying waits for JACK.
    void setMidiSystemAdvice(std::string advice) { midiSystemAdvice_ = std::move(advice); }
    // A message box shown before the dialog (say, how to reach a MIDI system); with refuse, the
    // program ends after it with exit code 1 instead of showing the dialog, and leaves the
    // folder's debug log alone (another Tembrix may be writing it).
    // Lines for the debug log right after its first one (what the program did at start-up).
    void setStartupLog(std::string lines) { startupLog_ = std::move(lines); }
    void setStartupMessage(std::string text, bool refuse) {
        startupMessage_ = std::move(text);
        refuse_ = refuse;
    }
    // The dialog while it is shown (for tests), else null.
    CTembrixDlg* dialog() const { return dialog_; }
    // Called with the dialog once its window is built and its logic has started (initDialog),
    // before the window shows, and with null once the dialog has ended: a session manager's
    // link takes the dialog there (tools/tembrix/session_link.h).
    void setDialogHook(std::function<void(CTembrixDlg* dialog)> hook) { dialogHook_ = std::move(hook); }

private:
    std::string screenshotFile_;
    std::function<void(const RelaySettings&)> beforeDevicesOpen_;
    TembrixDlgCore::CommandLineChoices commandLine_;
    std::string midiSystemAdvice_;
    std::string startupLog_;
    std::string startupMessage_;
    bool refuse_ = false;
    CTembrixDlg* dialog_ = nullptr;
    std::function<void(CTembrixDlg*)> dialogHook_;
    bool screenshotFailed_ = false;
};

}  // namespace tembrix
