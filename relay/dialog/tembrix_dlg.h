#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/live_strip.h"
#include "platform/ui/menu.h"
#include "relay/core/dialog_host.h"
#include "relay/core/tembrix_dlg_core.h"

class QTimer;

namespace tembrix {

// The message that carries a SIGINT / SIGTERM into the dialog's queue while no relay loop runs
// (inside the loop, the loop itself polls for the request).
inline constexpr int kMsgSignalCancel = 1100;

// Closes the message box that waits in a loop of its own, if one is open, so that what a
// signal or the screenshot queued can run. Dialog's thread; safe inside Qt's event processing.
void closeWaitingMessageBox();

// The relay dialog on screen: template 102 over our dialog framework, with the relay logic of
// TembrixDlgCore behind it. The window routes every command and message of the logic to it and
// serves the logic's DialogHost calls with its controls and the application's message queue.
// Dialog's thread only, except wake().
class CTembrixDlg : public CDialog, public DialogHost {
public:
    explicit CTembrixDlg(CDialog* parent = nullptr);
    ~CTembrixDlg() override;

    TembrixDlgCore& core() { return *core_; }
    // Saves a picture of the window to `path` shortly after it is shown, then cancels.
    void setScreenshotFile(std::string path) { screenshotFile_ = std::move(path); }
    bool screenshotFailed() const { return screenshotFailed_; }
    // The About box, when it is open (it is modeless, so the relay goes on while it shows).
    CDialog* aboutBox() const { return about_.get(); }
    // What the window's close button does instead of Quit, when set (a session manager's
    // optional GUI hides). Ctrl+Q and File > Quit still quit.
    void setCloseAction(std::function<void()> action) { closeAction_ = std::move(action); }
    // While a session manager keeps the window hidden, what a message box would say goes to the
    // standard error stream (which the session manager hears) instead: a box would pop up
    // unasked, with nobody there to close it.
    void setHiddenBySession(bool hidden) { hiddenBySession_ = hidden; }

    // --- CDialog ---
    int OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

    // --- DialogHost ---
    void enableItem(int id, bool enable) override;
    void messageBox(const std::string& text) override;
    SaveAnswer askSaveChanges(const std::string& text) override;
    void postCommand(int id) override;
    void postUserMessage(int number) override;
    void postQuit(int exitCode) override;
    bool peekMessage() override;
    int pumpMessage() override;
    int onIdle(long count) override;
    void waitForWork(int timeoutMs) override;
    void wake() noexcept override;
    void endDialog(int result) override;
    void addComboEntry(int id, const std::string& text) override;
    void resetComboEntries(int id) override;
    void selectComboEntry(int id, int index) override;
    int comboSelection(int id) override;
    std::string comboText(int id, int index) override;
    void setSliderPos(int id, int pos) override;
    int sliderPos(int id) override;
    void setItemText(int id, const std::string& text) override;
    std::string itemText(int id) override;
    void setCheck(int id, int checked) override;
    int isChecked(int id) override;
    void addTuningFile(const std::string& name) override;
    int tuningFileCount() override;
    std::string tuningFileText(int index) override;
    bool tuningFileChecked(int index) override;
    void setTuningFileChecked(int index, bool checked) override;

    // The live strip: what it shows now, and how many times it has read the relay's state.
    const CLiveStrip& liveStrip() const { return liveStrip_; }
    long liveViewReads() const { return viewReads_; }
    // How often the strip reads the relay's state while it is on screen.
    static constexpr int kViewIntervalMs = 34;  // under 30 reads a second

private:
    void mapMessages();
    void startLiveView();
    void refreshLiveView();
    void showAbout();
    void openManual();
    void saveScreenshot();
    CComboBox* combo(int id);
    CSliderCtrl* slider(int id);
    CEdit* edit(int id);
    CButton* checkBox(int id);

    // The menu bar (loaded by OnInitDialog), then the controls in the order DoDataExchange binds them.
    CMenu menuBar_;
    CSliderCtrl rebendSlider_;
    CEdit rebendEdit_;
    CSliderCtrl stepIntervalSlider_;
    CButton steadyTuneBox_;
    CButton attackBox_;
    CComboBox layouts_;
    CButton silentTuneBox_;
    CEdit stepIntervalEdit_;
    CButton ctrTuneBox_;
    CCheckListBox tuningFiles_;
    CEdit transitionEdit_;
    CComboBox portsOut_;
    CComboBox portsIn_;
    CComboBox patches_;
    CButton eatChnPresBox_;
    CSliderCtrl transitionSlider_;
    CEdit bendRangeEdit_;
    CButton sustainBox_;
    CButton drumsThroughBox_;
    CButton pitchWheelBox_;
    CLiveStrip liveStrip_;
    CStatic notice_;

    std::unique_ptr<TembrixDlgCore> core_;
    std::unique_ptr<CDialog> about_;
    std::function<void()> closeAction_;
    bool hiddenBySession_ = false;
    std::string screenshotFile_;
    bool screenshotFailed_ = false;

    // The live view: a timer of the window while the strip is on screen, and what it saw last.
    std::unique_ptr<QTimer> viewTimer_;
    LiveViewState viewState_;
    std::chrono::steady_clock::time_point inputSeenAt_, outputSeenAt_;
    long viewReads_ = 0;
};

}  // namespace tembrix
