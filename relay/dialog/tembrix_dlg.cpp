#include "relay/dialog/tembrix_dlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "events/bend_cents.h"
#include "log/debug_log.h"
#include "platform/ui/app_icon.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/plain_messages.h"
#include "relay/core/relay_settings.h"
#include "relay/core/tuning_files_here.h"
#include "relay/core/work_folder.h"
#include "text/saturated_int.h"
#include "tuning/note_names.h"

namespace tembrix {
namespace {

// Long enough for the first paint, the first pass, and a chord played at the start to have glided
// to its tuning (the transition time is 256 ms to begin with).
constexpr int kScreenshotDelayMs = 1500;
// The transition slider's end; a longer time typed or read from the settings stays (its setter
// clamps at 65535) and the slider stands at its end.
constexpr int kTransitionSliderMax = 1023;

// Needs a living CWinApp, as it dereferences the instance unchecked; wake() makes its own test
// instead.
CWinApp& app() { return *CWinApp::instance(); }

// What the strip says of a relay that is not running.
const char* stoppedText(TembrixDlgCore::StopReason reason) {
    using R = TembrixDlgCore::StopReason;
    switch (reason) {
    case R::kNotStarted: return "Stopped";
    case R::kByUser: return "Stopped by you";
    case R::kNoServer: return "Stopped: waiting for JACK";
    case R::kPortGone: return "Stopped: a port is gone";
    case R::kOpenFailed: return "Stopped: a port did not open";
    }
    return "Stopped";
}

}  // namespace

// The cast gives null both when no modal widget is active and when the active one is not a message
// box, so other modal windows stay open. done(Ok) ends the box's own loop as if OK had been
// pressed.
void closeWaitingMessageBox() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Ok);
}

// The core receives this object as its DialogHost while it is still being built. The controls are
// declared before core_ and so exist by then, but about_, screenshotFile_ and the live view's
// members do not.
CTembrixDlg::CTembrixDlg(CDialog* parent)
    : CDialog(kIddTembrixDialog, parent), core_(std::make_unique<TembrixDlgCore>(*this)) {
    mapMessages();
}

CTembrixDlg::~CTembrixDlg() {
    // A tick of this timer reads core_, so it must be gone before the core is.
    viewTimer_.reset();
    // The logic goes first: it closes the devices while the window's handles still stand.
    core_.reset();
    // The About box was given this dialog as its parent, so it goes while the CDialog base is
    // still whole.
    about_.reset();
}

void CTembrixDlg::mapMessages() {
    using namespace dlg;
    for (int id : {kOk, kCancel, kStartRelay, kStopRelay, kCheckChnPres, kCheckCtrTune, kCheckSilentTune, kCheckSustain,
                   kCheckDrumsThrough, kCheckPitchWheel, kCheckSteadyTune, kCheckAttack, kPlaySeq, kStopPlaying,
                   kMenuExit, kQuit})
        onCommand(id, [this, id] { core_->onCommand(id, kClicked); });
    for (int id : {kComboPatch, kComboPortIn, kComboPortOut, kComboLayout})
        onNotify(id, kSelChange, [this, id] { core_->onCommand(id, kSelChange); });
    for (int id : {kEditTransition, kEditStepInterval, kEditRebend, kEditBendRange})
        onNotify(id, kKillFocus, [this, id] { core_->onCommand(id, kKillFocus); });
    for (int code : {kSelChange, kDblClk, kErrSpace, kSetFocus, kKillFocus, kSelCancel, kCheckChange})
        onNotify(kListTunings, code, [this, code] { core_->onCommand(kListTunings, code); });
    for (int number : {kMsgStopRelay, kMsgOk, kMsgCancel, kMsgDevicesChanged, kMsgJournalChanged, kMsgSession})
        onMessage(number, [this, number] { core_->onUserMessage(number); });
    onMessage(kMsgSignalCancel, [this] { core_->pollCancelRequest(); });

    onCommand(kMenuAbout, [this] { showAbout(); });
    onCommand(kMenuManual, [this] { openManual(); });
    onSysCommand([this](int id) {
        if ((id & 0xFFF0) == kSysAbout)
            showAbout();
        else if ((id & 0xFFF0) == kScClose && closeAction_)
            closeAction_();
        else if ((id & 0xFFF0) == kScClose)  // the close button and the system menu's Close: as Ctrl+Q
            core_->onCommand(kQuit, kClicked);
        else
            DefaultSysCommand(id);
    });
    onHScroll([this](int, int) { core_->OnHScroll(); });
    onKeyDown([this](int key, int repeat, int flags) {
        core_->OnKeyDown(static_cast<unsigned>(key), static_cast<unsigned>(repeat), static_cast<unsigned>(flags));
    });
}

int CTembrixDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string about = loadString(kIdsAboutBox);
    if (!about.empty()) {
        GetSystemMenu().AppendSeparator();
        GetSystemMenu().AppendItem(dlg::kSysAbout, about);
    }
    SetIcon(loadIcon(kIdrMainFrame));
    constexpr const NumericSetting& transition = numericSetting(&RelaySettings::transitionMs);
    constexpr const NumericSetting& stepInterval = numericSetting(&RelaySettings::stepIntervalMs);
    constexpr const NumericSetting& rebend = numericSetting(&RelaySettings::rebendWithinMs);
    transitionSlider_.SetRange(transition.min, kTransitionSliderMax);
    stepIntervalSlider_.SetRange(stepInterval.min, stepInterval.max);
    rebendSlider_.SetRange(rebend.min, rebend.max);
    if (menuBar_.LoadMenu(kIdrMenu)) SetMenu(menuBar_);
    // The title marks settings that differ from settings.txt, as desktops mark unsaved documents.
    if (window() != nullptr) window()->setWindowTitle(window()->windowTitle() + "[*]");
    core_->addDirtyListener([this](bool dirty) {
        if (window() != nullptr) window()->setWindowModified(dirty);
    });
    core_->initDialog();
    startLiveView();
    // Tied to the window: a dialog that ends sooner takes its pending screenshot with it.
    if (!screenshotFile_.empty() && window() != nullptr) {
        // TEMBRIX_SCREENSHOT_SIZE=WIDTHxHEIGHT: the picture of a window grown to that size.
        const char* size = std::getenv("TEMBRIX_SCREENSHOT_SIZE");
        const SaturatedNumber width = readSaturated(size != nullptr ? size : "");
        const SaturatedNumber height = *width.end == 'x' ? readSaturated(width.end + 1) : SaturatedNumber{};
        if (width.hasDigits && height.hasDigits && width.value > 0 && height.value > 0)
            window()->resize(window()->size().expandedTo(QSize(width.value, height.value)));
        QTimer::singleShot(kScreenshotDelayMs, window(), [this] { saveScreenshot(); });
    }
    return 1;
}

void CTembrixDlg::DoDataExchange(CDataExchange& dx) {
    dx.control(dlg::kSliderRebend, rebendSlider_);
    dx.control(dlg::kEditRebend, rebendEdit_);
    dx.control(dlg::kSliderStepInterval, stepIntervalSlider_);
    dx.control(dlg::kCheckSteadyTune, steadyTuneBox_);
    dx.control(dlg::kCheckSilentTune, silentTuneBox_);
    dx.control(dlg::kEditStepInterval, stepIntervalEdit_);
    dx.control(dlg::kCheckCtrTune, ctrTuneBox_);
    dx.control(dlg::kListTunings, tuningFiles_);
    dx.control(dlg::kEditTransition, transitionEdit_);
    dx.control(dlg::kComboPortOut, portsOut_);
    dx.control(dlg::kComboPortIn, portsIn_);
    dx.control(dlg::kComboPatch, patches_);
    dx.control(dlg::kCheckChnPres, eatChnPresBox_);
    dx.control(dlg::kSliderTransition, transitionSlider_);
    dx.control(dlg::kEditBendRange, bendRangeEdit_);
    dx.control(dlg::kCheckSustain, sustainBox_);
    dx.control(dlg::kCheckDrumsThrough, drumsThroughBox_);
    dx.control(dlg::kCheckPitchWheel, pitchWheelBox_);
    dx.control(dlg::kCheckAttack, attackBox_);
    dx.control(dlg::kComboLayout, layouts_);
    dx.control(dlg::kLiveView, liveStrip_);
    dx.control(dlg::kTextNotice, notice_);
}

// The strip reads the relay's live state from a timer of the window, so at most once per
// interval and never while a handler runs; a read never waits for the relay (live_view.h). The
// timer runs only while the strip is on screen.
void CTembrixDlg::startLiveView() {
    QWidget* strip = liveStrip_.widget();
    if (strip == nullptr) return;
    viewTimer_ = std::make_unique<QTimer>();
    viewTimer_->setInterval(kViewIntervalMs);
    // The strip is the connection's context object: when its widget is destroyed, Qt drops the
    // connection and the lambda is not called again.
    QObject::connect(viewTimer_.get(), &QTimer::timeout, strip, [this] {
        if (liveStrip_.widget() != nullptr && liveStrip_.widget()->isVisible()) refreshLiveView();
    });
    viewTimer_->start();
    // Fills the strip at once instead of after the first interval.
    refreshLiveView();
}

void CTembrixDlg::refreshLiveView() {
    constexpr auto kActivityShown = std::chrono::milliseconds(150);  // a light stays on so long
    core_->noteSettingsChange();  // a patch the keyboard chose changes the settings without a handler
    const auto now = std::chrono::steady_clock::now();
    ++viewReads_;
    LiveViewState state;
    if (core_->liveView().read(state)) {
        if (state.inputEvents != viewState_.inputEvents) inputSeenAt_ = now;
        if (state.outputMessages != viewState_.outputMessages) outputSeenAt_ = now;
        viewState_ = state;
    }
    LiveStripValues values;
    values.running = viewState_.running != 0;
    values.stopped = stoppedText(core_->stopReason());
    values.inputActive = now - inputSeenAt_ < kActivityShown;
    values.outputActive = now - outputSeenAt_ < kActivityShown;
    if (viewState_.tuningFile[0] != '\0') {
        values.tuning = viewState_.tuningFile;
        if (viewState_.key >= 0 && viewState_.key < 12)
            values.tuning += std::string(", key ") + pitchClassName(viewState_.key);
    }
    for (int p = 0; p < 12; ++p) {
        LiveStripValues::Pitch& pitch = values.pitches[static_cast<std::size_t>(p)];
        pitch.sounding = values.running && viewState_.sounding(p);  // a stop has released every note
        pitch.cents = centsOfBend14(viewState_.bend14[static_cast<std::size_t>(p)], viewState_.bendRangeSemitones);
    }
    if (std::getenv("TEMBRIX_NO_PAINT") == nullptr) liveStrip_.SetValues(values);
}

// Neither of these calls the CDialog version: the core decides what OK and Cancel do, and has
// endDialog() to close the window.
void CTembrixDlg::OnOK() { core_->OnOK(); }
void CTembrixDlg::OnCancel() { core_->OnCancel(); }

// A modeless box: a modal one would run a loop of its own and stop the relay while it shows.
// Beside the version and the licence it names the folder in use.
void CTembrixDlg::showAbout() {
    if (about_ != nullptr && about_->hasWindow()) {
        about_->ShowWindow(true);
        return;
    }
    about_ = std::make_unique<CDialog>(kIddAboutBox, this);
    if (!about_->Create()) return;
    CStatic folder;
    if (folder.attach(about_->GetDlgItem(kIdAboutFolder), kIdAboutFolder))
        folder.SetElidedText("Folder: " + TembrixDlgCore::workFolder());
    about_->ShowWindow(true);
}

// The manual in the desktop's viewer: the README beside the installation (or the source tree's),
// else the man page. Said in a box when there is none, or nothing shows it.
void CTembrixDlg::openManual() {
    const std::filesystem::path manual = findManual(executableFolder());
    if (manual.empty()) {
        messageBox(
            "The Tembrix manual is not installed here. \"man tembrix\" in a terminal shows the man page, "
            "when it is installed.");
        return;
    }
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(manual.string())).toString().toStdString();
    logPrintf("Opening the manual %s.\n", url.c_str());
    if (!openInDesktop(url))
        messageBox("No program of this desktop opens " + manual.string() +
                   ". Open it with a text viewer, or run "
                   "\"man tembrix\" in a terminal.");
}

void CTembrixDlg::saveScreenshot() {
    QWidget* w = window();
    // A missing window counts as a failure too, and the test comes first so that grab() is not
    // called on null.
    screenshotFailed_ = w == nullptr || !w->grab().save(QString::fromStdString(screenshotFile_), "PNG");
    if (screenshotFailed_) errPrintf("tembrix: cannot write the screenshot %s\n", screenshotFile_.c_str());
    closeWaitingMessageBox();
    // Queued whether or not the picture was written, so that a failure also ends the dialog; the
    // application reads screenshotFailed() afterwards.
    PostCommand(dlg::kCancel);
}

// --- DialogHost: the window and the queue ---

void CTembrixDlg::enableItem(int id, bool enable) { EnableDlgItem(id, enable); }
void CTembrixDlg::messageBox(const std::string& text) {
    if (!hiddenBySession_) {
        tembrix::messageBox(text, window());
        return;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        if (end > from) errPrintf("tembrix: %.*s\n", static_cast<int>(end - from), text.c_str() + from);
        from = end + 1;
    }
}

DialogHost::SaveAnswer CTembrixDlg::askSaveChanges(const std::string& text) {
    switch (tembrix::askSaveChanges(text, window())) {
    case SaveChoice::kSave: return SaveAnswer::kSave;
    case SaveChoice::kDiscard: return SaveAnswer::kDiscard;
    case SaveChoice::kCancel: break;
    }
    return SaveAnswer::kStay;
}
void CTembrixDlg::postCommand(int id) { PostCommand(id); }
void CTembrixDlg::postUserMessage(int number) { PostMessage(number); }
void CTembrixDlg::postQuit(int exitCode) { app().postQuitMessage(exitCode); }
bool CTembrixDlg::peekMessage() { return app().peekMessage(); }
int CTembrixDlg::pumpMessage() { return app().PumpMessage(); }
int CTembrixDlg::onIdle(long count) { return app().OnIdle(count); }
void CTembrixDlg::waitForWork(int timeoutMs) { app().waitForWork(timeoutMs); }
void CTembrixDlg::endDialog(int result) { EndDialog(result); }

void CTembrixDlg::wake() noexcept {
    // Can be called from another thread, and does nothing when there is no application.
    if (CWinApp* a = CWinApp::instance()) a->wake();
}

// --- DialogHost: controls ---

CComboBox* CTembrixDlg::combo(int id) {
    switch (id) {
    case dlg::kComboPatch: return &patches_;
    case dlg::kComboPortIn: return &portsIn_;
    case dlg::kComboPortOut: return &portsOut_;
    case dlg::kComboLayout: return &layouts_;
    default: return nullptr;
    }
}

CSliderCtrl* CTembrixDlg::slider(int id) {
    switch (id) {
    case dlg::kSliderTransition: return &transitionSlider_;
    case dlg::kSliderStepInterval: return &stepIntervalSlider_;
    case dlg::kSliderRebend: return &rebendSlider_;
    default: return nullptr;
    }
}

CEdit* CTembrixDlg::edit(int id) {
    switch (id) {
    case dlg::kEditTransition: return &transitionEdit_;
    case dlg::kEditStepInterval: return &stepIntervalEdit_;
    case dlg::kEditRebend: return &rebendEdit_;
    case dlg::kEditBendRange: return &bendRangeEdit_;
    default: return nullptr;
    }
}

CButton* CTembrixDlg::checkBox(int id) {
    switch (id) {
    case dlg::kCheckChnPres: return &eatChnPresBox_;
    case dlg::kCheckCtrTune: return &ctrTuneBox_;
    case dlg::kCheckSilentTune: return &silentTuneBox_;
    case dlg::kCheckSustain: return &sustainBox_;
    case dlg::kCheckDrumsThrough: return &drumsThroughBox_;
    case dlg::kCheckPitchWheel: return &pitchWheelBox_;
    case dlg::kCheckSteadyTune: return &steadyTuneBox_;
    case dlg::kCheckAttack: return &attackBox_;
    default: return nullptr;
    }
}

void CTembrixDlg::addComboEntry(int id, const std::string& text) {
    if (CComboBox* c = combo(id)) c->AddString(text);
}

void CTembrixDlg::resetComboEntries(int id) {
    if (CComboBox* c = combo(id)) c->ResetContent();
}

void CTembrixDlg::selectComboEntry(int id, int index) {
    if (CComboBox* c = combo(id)) c->SetCurSel(index);
}

int CTembrixDlg::comboSelection(int id) {
    CComboBox* c = combo(id);
    // -1 stands for an unknown id, since 0 would be the first entry.
    return c != nullptr ? c->GetCurSel() : -1;
}

std::string CTembrixDlg::comboText(int id, int index) {
    CComboBox* c = combo(id);
    return c != nullptr ? c->GetLBText(index) : std::string();
}

void CTembrixDlg::setSliderPos(int id, int pos) {
    if (CSliderCtrl* s = slider(id)) s->SetPos(pos);
}

int CTembrixDlg::sliderPos(int id) {
    CSliderCtrl* s = slider(id);
    // An unknown id cannot be told from a slider standing at 0.
    return s != nullptr ? s->GetPos() : 0;
}

void CTembrixDlg::setItemText(int id, const std::string& text) {
    if (id == dlg::kTextNotice) {
        // What the notice adds goes to the standard error stream too, for a start from a terminal.
        const std::string added = newNoticeLines(notice_.GetWindowText(), text);
        for (std::size_t at = 0; at < added.size();) {
            const std::size_t end = added.find('\n', at);
            errPrintf("tembrix: %s\n", added.substr(at, end - at).c_str());
            at = end + 1;
        }
        notice_.SetWindowText(text);
    }
    if (CEdit* e = edit(id)) e->SetWindowText(text);
}

std::string CTembrixDlg::itemText(int id) {
    if (id == dlg::kTextNotice) return notice_.GetWindowText();
    CEdit* e = edit(id);
    return e != nullptr ? e->GetWindowText() : std::string();
}

void CTembrixDlg::setCheck(int id, int checked) {
    if (CButton* b = checkBox(id)) b->SetCheck(checked);
}

int CTembrixDlg::isChecked(int id) {
    CButton* b = checkBox(id);
    return b != nullptr ? b->GetCheck() : 0;
}

// The list is narrow and elides long names; the full name shows when the pointer rests on it.
void CTembrixDlg::addTuningFile(const std::string& name) {
    // The new name can land between others, and the rows after it move down: a file put at 2 turns
    // the old row 2 into row 3. Indices taken before the call may be stale, and the tooltip uses
    // the one InsertString returned.
    const int index = tuningFiles_.InsertString(tuningFilePlace(*this, name), name);
    tuningFiles_.SetItemToolTip(index, name);
}
int CTembrixDlg::tuningFileCount() { return tuningFiles_.GetCount(); }
std::string CTembrixDlg::tuningFileText(int index) { return tuningFiles_.GetText(index); }
// Any state other than 0 counts as checked.
bool CTembrixDlg::tuningFileChecked(int index) { return tuningFiles_.GetCheck(index) != 0; }
void CTembrixDlg::setTuningFileChecked(int index, bool checked) { tuningFiles_.SetCheck(index, checked ? 1 : 0); }

}  // namespace tembrix
