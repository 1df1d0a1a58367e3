#include "relay/core/tembrix_dlg_core.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/patch_list.h"
#include "relay/core/plain_messages.h"
#include "relay/core/settings_text.h"
#include "relay/core/tuning_files_here.h"
#include "text/saturated_int.h"

namespace tembrix {
namespace {

// Whose devices-changed notice the MIDI services deliver: the first living dialog logic, as for
// the signals.
std::atomic<TembrixDlgCore*> devicesCore{nullptr};

std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

// A timing value on screen: a row of label, edit box and slider.
struct TimeControls {
    const NumericSetting* setting;
    int slider;
    int edit;
};

constexpr TimeControls kTransition{&numericSetting(&RelaySettings::transitionMs), dlg::kSliderTransition,
                                   dlg::kEditTransition};
constexpr TimeControls kStepInterval{&numericSetting(&RelaySettings::stepIntervalMs), dlg::kSliderStepInterval,
                                     dlg::kEditStepInterval};
constexpr TimeControls kRebend{&numericSetting(&RelaySettings::rebendWithinMs), dlg::kSliderRebend, dlg::kEditRebend};
// In the order a slider move reads them.
constexpr const TimeControls* kTimeControls[] = {&kTransition, &kStepInterval, &kRebend};
static_assert(std::ranges::all_of(kTimeControls,
                                  [](const TimeControls* c) { return c->setting->range == SettingRange::kClamped; }),
              "the setters clamp the timing values");

// A timing value as its setter sets it: clamped as its setting says, kept and shown.
void setTime(DialogHost& host, RelaySettings& settings, const TimeControls& controls, int32_t v) {
    int32_t& value = settings.*controls.setting->field;
    v = clampedSetting(*controls.setting, v, value);
    value = v;
    host.setSliderPos(controls.slider, v);
    host.setItemText(controls.edit, msecText(v));
}

}  // namespace

TembrixDlgCore::TembrixDlgCore(DialogHost& dialogHost)
    : m_pMidiIo(std::make_unique<MidiIo>(-2, -2)),
      m_pEngine(std::make_unique<TuningEngine>()),
      m_pRetuneQueue(std::make_unique<RetuneQueue>()),
      host(dialogHost),
      recorder_(*m_pEngine) {
    m_pMidiIo->onInputEvent = [this] { host.wake(); };
    claimSignals();
    TembrixDlgCore* none = nullptr;
    if (devicesCore.compare_exchange_strong(none, this))
        midisys::setDevicesChangedHandler([this] { devicesChanged(); });
    recorder_.journalStatus().setOnChange([this] {
        if (!journalChangedPosted_.exchange(true)) host.postUserMessage(dlg::kMsgJournalChanged);
    });
}

TembrixDlgCore::~TembrixDlgCore() {
    recorder_.journalStatus().setOnChange({});
    TembrixDlgCore* mine = this;
    if (devicesCore.compare_exchange_strong(mine, nullptr)) midisys::setDevicesChangedHandler({});
    releaseSignals();
    stopInCycle();
    m_pMidiIo.reset();  // closes the devices while the engine still stands
    m_pEngine.reset();
    m_pRetuneQueue.reset();
}

void TembrixDlgCore::initDialog() {
    if (keepsTakes_) takes::takeRecoveredJournals();  // runs that never ended
    const std::vector<std::string> tuningFiles = listTuningFilesHere();
    for (const std::string& name : tuningFiles) host.addTuningFile(name);
    readSettings();
    applyCommandLine();
    nameChosenPorts();
    setMsecRetune(-1);
    setMsecSlice(-1);
    setMsecBackon(-1);
    setBendRange(-1);

    host.setCheck(dlg::kCheckChnPres, m_eatChnPres);
    m_pMidiIo->eatChnPres = m_eatChnPres;
    host.setCheck(dlg::kCheckCtrTune, m_ctrTune);
    host.setCheck(dlg::kCheckSilentTune, m_silentTune);
    host.setCheck(dlg::kCheckSustain, m_sustain);
    host.setCheck(dlg::kCheckDrumsThrough, m_drumsThrough);
    host.setCheck(dlg::kCheckPitchWheel, m_pitchWheel);
    m_pMidiIo->keepPitchBends = m_pitchWheel;
    host.setCheck(dlg::kCheckSteadyTune, m_steadyTune);

    if (tuningFiles.empty()) notices_.files += noTuningFilesText(currentFolder());
    fillPatchList();
    host.selectComboEntry(dlg::kComboPatch, m_gmPatch);

    fillPortLists();
    showNotice();
    publishView();
    host.postCommand(dlg::kStartRelay);
}

// The names of "gm.lis"; without the file the list stays empty, as on a first run. A file that is
// there but cannot be read gives the names before the fault, and a message.
void TembrixDlgCore::fillPatchList() {
    std::vector<std::string> names;
    std::string error;
    bool missing = false;
    if (readPatchNames("gm.lis", names, error, &missing) != 0 && !missing) {
        logPrintf("ERROR: %s\n", error.c_str());
        host.noticeBox(error + "\nThe patch list holds only the names before it.");
    }
    if (missing) notices_.files += noPatchNamesText(currentFolder(), m_gmPatch);
    for (std::size_t n = 0; n < names.size(); ++n)
        host.addComboEntry(dlg::kComboPatch, patchEntryText(static_cast<int>(n), names[n]));
}

int TembrixDlgCore::setMsecRetune(int32_t v) {
    setTime(host, settings_, kTransition, v);
    return 0;
}

int TembrixDlgCore::setMsecSlice(int32_t v) {
    setTime(host, settings_, kStepInterval, v);
    return 0;
}

int TembrixDlgCore::setMsecBackon(int32_t v) {
    setTime(host, settings_, kRebend, v);
    return 0;
}

int TembrixDlgCore::setBendRange(int32_t v) {
    constexpr const NumericSetting& range = numericSetting(&RelaySettings::bendRangeSemitones);
    static_assert(range.range == SettingRange::kClamped, "the setter clamps the bend range");
    v = clampedSetting(range, v, m_bendRange);
    if (v != m_bendRange) m_sentPatch = -1;  // the synth learns a range from the broadcast only
    m_bendRange = v;
    host.setItemText(dlg::kEditBendRange, semitonesText(v));
    return 0;
}

void TembrixDlgCore::OnSelchangeCmbVoice() {
    const int index = host.comboSelection(dlg::kComboPatch);
    const std::string text = host.comboText(dlg::kComboPatch, index);
    logPrintf("CTembrixDlg::OnSelchangeCmbVoice(): index %d, voice %s.\n", index, text.c_str());
    if (index >= 0) m_gmPatch = index;
}

void TembrixDlgCore::OnClickedChnPres() {
    m_eatChnPres = host.isChecked(dlg::kCheckChnPres) != 0 ? 1 : 0;
    m_pMidiIo->eatChnPres = m_eatChnPres;
}

void TembrixDlgCore::OnClickedCtrTune() { m_ctrTune = host.isChecked(dlg::kCheckCtrTune) != 0 ? 1 : 0; }

void TembrixDlgCore::OnClickedSilentTune() { m_silentTune = host.isChecked(dlg::kCheckSilentTune) != 0 ? 1 : 0; }

void TembrixDlgCore::OnClickedSustain() {
    m_sustain = host.isChecked(dlg::kCheckSustain) != 0 ? 1 : 0;
    // No controller 64 gets through any more, so none would let go of what the pedal holds.
    if (m_sustain == 0) keyboard.followPedal(0, m_pEngine->liveState.vols);
}

void TembrixDlgCore::OnClickedDrumsThrough() { m_drumsThrough = host.isChecked(dlg::kCheckDrumsThrough) != 0 ? 1 : 0; }

void TembrixDlgCore::OnClickedPitchWheel() {
    m_pitchWheel = host.isChecked(dlg::kCheckPitchWheel) != 0 ? 1 : 0;
    m_pMidiIo->keepPitchBends = m_pitchWheel;
    if (m_pitchWheel == 0) keyboard.wheelOffset = 0;  // a wheel turned on again starts centred
}

void TembrixDlgCore::OnClickedSteadyTune() { m_steadyTune = host.isChecked(dlg::kCheckSteadyTune) != 0 ? 1 : 0; }

void TembrixDlgCore::OnKillFocusEdit(int editId) {
    const std::string text = host.itemText(editId).substr(0, kSettingsTextMax);
    const int32_t v = parseSaturated(text.c_str());
    for (const TimeControls* controls : kTimeControls)
        if (editId == controls->edit) setTime(host, settings_, *controls, v);
    if (editId == dlg::kEditBendRange) setBendRange(v);
}

void TembrixDlgCore::OnHScroll() {
    for (const TimeControls* controls : kTimeControls)
        setTime(host, settings_, *controls, host.sliderPos(controls->slider));
}

void TembrixDlgCore::OnTuningListNotify() {
    // Focus and selection changes of the list come with every click near it; only a changed
    // choice of files is worth a restart (which writes the recording anew).
    if (m_bPumping != 0 && checkedTuningFiles() != runTuningFiles) restartIfPumping();
}

void TembrixDlgCore::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) {
    logPrintf("CTembrixDlg::OnKeyDown(): nChar %04X; nRepCnt %d, nFlags %04X.\n", nChar, static_cast<int>(nRepCnt),
              nFlags);
}

bool TembrixDlgCore::onCommand(int id, int notifyCode) {
    switch (id) {
    case dlg::kStartRelay: OnStartRelay(); return true;
    case dlg::kStopRelay: OnStopRelay(); return true;
    case dlg::kOk:
    case dlg::kMenuExit: OnOK(); return true;
    case dlg::kCancel: OnCancel(); return true;
    case dlg::kCheckChnPres: OnClickedChnPres(); return true;
    case dlg::kCheckCtrTune: OnClickedCtrTune(); return true;
    case dlg::kCheckSilentTune: OnClickedSilentTune(); return true;
    case dlg::kCheckSustain: OnClickedSustain(); return true;
    case dlg::kCheckDrumsThrough: OnClickedDrumsThrough(); return true;
    case dlg::kCheckPitchWheel: OnClickedPitchWheel(); return true;
    case dlg::kCheckSteadyTune: OnClickedSteadyTune(); return true;
    case dlg::kPlaySeq:
    case dlg::kStopPlaying: return true;
    case dlg::kComboPatch:
        if (notifyCode == dlg::kSelChange) OnSelchangeCmbVoice();
        return true;
    case dlg::kComboPortIn:
        if (notifyCode == dlg::kSelChange) OnSelchangePortIn();
        return true;
    case dlg::kComboPortOut:
        if (notifyCode == dlg::kSelChange) OnSelchangePortOut();
        return true;
    case dlg::kEditTransition:
    case dlg::kEditStepInterval:
    case dlg::kEditRebend:
    case dlg::kEditBendRange:
        if (notifyCode == dlg::kKillFocus) OnKillFocusEdit(id);
        return true;
    case dlg::kListTunings:
        if (notifyCode == dlg::kSelChange || notifyCode == dlg::kDblClk || notifyCode == dlg::kErrSpace ||
            notifyCode == dlg::kSetFocus || notifyCode == dlg::kKillFocus || notifyCode == dlg::kSelCancel ||
            notifyCode == dlg::kCheckChange)
            OnTuningListNotify();
        return true;
    default: return false;
    }
}

bool TembrixDlgCore::onUserMessage(int number) {
    switch (number) {
    case dlg::kMsgStopRelay: OnStopRelay(); return true;
    case dlg::kMsgOk: OnOK(); return true;
    case dlg::kMsgCancel: OnCancel(); return true;
    case dlg::kMsgDevicesChanged: OnDevicesChanged(); return true;
    case dlg::kMsgJournalChanged: OnJournalChanged(); return true;
    default: return false;
    }
}

void TembrixDlgCore::OnJournalChanged() {
    journalChangedPosted_.store(false);
    const std::string problem = recorder_.journalStatus().problem();
    notices_.journal = problem.empty() ? "" : problem + "\n";
    showNotice();
}

std::string TembrixDlgCore::noticeText() const {
    std::string text = notices_.journal + notices_.relay + notices_.ports + notices_.files;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void TembrixDlgCore::showNotice() { host.setItemText(dlg::kTextNotice, noticeText()); }

std::vector<std::string> TembrixDlgCore::checkedTuningFiles() {
    std::vector<std::string> names;
    const int n = host.tuningFileCount();
    for (int i = 0; i < n; ++i)
        if (host.tuningFileChecked(i)) names.push_back(host.tuningFileText(i));
    return names;
}

}  // namespace tembrix
