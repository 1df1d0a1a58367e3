/*
 * Runs the relay dialog's logic apart from its window: commands and messages enter through
 * onCommand and onUserMessage, handlers read the controls through DialogHost, and the choices land
 * in one RelaySettings. From there a few switches go on at once to the MidiIo or the relay, while
 * a new layout or another choice of tuning files restarts a run. Both entry points end by telling
 * the listeners when the choices begin or cease to differ from the saved ones. News from other
 * threads arrives as posted messages, so that the dialog's thread does the work.
 */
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

// A timing value on screen: a row of label, edit box and slider.
struct TimeControls {
    // Holds the pointer to the settings field along with its range, so that one setTime serves
    // every timing value.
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
    // A reference to the field itself inside settings; it also supplies the value that
    // clampedSetting keeps when v is negative.
    int32_t& value = settings.*controls.setting->field;
    // A step interval of 5 becomes 10, the low end of its range, and the slider and the box then
    // both show 10.
    v = clampedSetting(*controls.setting, v, value);
    value = v;
    host.setSliderPos(controls.slider, v);
    host.setItemText(controls.edit, msecText(v));
}

}  // namespace

// The error_code overload reports a failure instead of throwing, which leads to the "." fallback.
std::string TembrixDlgCore::workFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

// m_pMidiIo is declared ahead of loop_, whose initialiser dereferences it, so the MidiIo exists by
// then. Keep that order of members.
TembrixDlgCore::TembrixDlgCore(DialogHost& dialogHost) : m_pMidiIo(std::make_unique<MidiIo>(-2, -2)), host(dialogHost) {
    m_pMidiIo->onInputEvent = [this] { host.wake(); };
    claimSignals();
    TembrixDlgCore* none = nullptr;
    // The exchange succeeds only while no other dialog logic holds the slot, so a second instance
    // leaves the first one's handler in place.
    if (devicesCore.compare_exchange_strong(none, this))
        midisys::setDevicesChangedHandler([this] { devicesChanged(); });
    // The flag lets one message stand for many changes: further changes post nothing until
    // OnJournalChanged clears it.
    relay_.recorder().journalStatus().setOnChange([this] {
        if (!journalChangedPosted_.exchange(true)) host.postUserMessage(dlg::kMsgJournalChanged);
    });
}

TembrixDlgCore::~TembrixDlgCore() {
    // The callbacks capture this, so they are detached before anything they could reach is taken
    // down.
    relay_.recorder().journalStatus().setOnChange({});
    TembrixDlgCore* mine = this;
    // Succeeds only for the instance that holds the slot; another instance ending does not remove
    // the holder's handler.
    if (devicesCore.compare_exchange_strong(mine, nullptr)) midisys::setDevicesChangedHandler({});
    releaseSignals();
    stopInCycle();
    // Members are destroyed in reverse order of declaration, so relay_ would go before m_pMidiIo.
    // Closing both devices here keeps them from outliving the relay.
    m_pMidiIo->closeOutput();  // the devices close while the relay still stands
    m_pMidiIo->closeInput();
}

void TembrixDlgCore::initDialog() {
    // setKeepsTakes(false) must therefore come before initDialog to leave the journals of earlier
    // runs alone.
    if (keepsTakes_) {  // runs that never ended
        std::vector<std::string> recovered;
        takes::takeRecoveredJournals(&recovered);
        for (const std::string& take : recovered) notices_.takes += recoveredTakeText(take);
    }
    const std::vector<std::string> tuningFiles = listTuningFilesHere();
    // The list is filled before the settings are read, so that the files to be ticked already have
    // entries.
    for (const std::string& name : tuningFiles) host.addTuningFile(name);
    readSettings();
    // Comes after readSettings, since the command line's choices override those of the file.
    applyCommandLine();
    keepPortsByName();
    // A negative value keeps what was just read, so these calls only clamp it and bring it on
    // screen.
    setMsecRetune(-1);
    setMsecSlice(-1);
    setMsecBackon(-1);
    setBendRange(-1);

    host.setCheck(dlg::kCheckChnPres, m_eatChnPres);
    // The MidiIo keeps its own copy of this switch and of the pitch wheel's; reading the settings
    // changes only settings_, so both are handed over here.
    m_pMidiIo->eatChnPres = m_eatChnPres;
    host.setCheck(dlg::kCheckCtrTune, m_ctrTune);
    host.setCheck(dlg::kCheckSilentTune, m_silentTune);
    host.setCheck(dlg::kCheckSustain, m_sustain);
    host.setCheck(dlg::kCheckDrumsThrough, m_drumsThrough);
    host.setCheck(dlg::kCheckPitchWheel, m_pitchWheel);
    m_pMidiIo->keepPitchBends = m_pitchWheel;
    host.setCheck(dlg::kCheckSteadyTune, m_steadyTune);
    host.setCheck(dlg::kCheckAttack, settings_.newNotesInTune);
    fillLayoutList();

    if (tuningFiles.empty()) notices_.files += noTuningFilesText(workFolder());
    fillPatchList();
    // Must follow fillPatchList, as the entry has to exist before it can be selected.
    host.selectComboEntry(dlg::kComboPatch, m_gmPatch);

    fillPortLists();
    showNotice();
    relay_.publishView();
    // Setting the opposite of the present state makes noteSettingsChange find a difference, so the
    // listeners are called whether the state is dirty or clean.
    toldDirty_ = !settingsDirty();  // the listener hears the state the dialog opens with
    noteSettingsChange();
    // Posted rather than called: OnStartRelay goes on into the relay loop, and initDialog has to
    // return first.
    host.postCommand(dlg::kStartRelay);
}

// The names of "gm.lis"; without the file the list stays empty, as on a first run. A file that is
// there but cannot be read gives the names before the fault, and a message.
void TembrixDlgCore::fillPatchList() {
    std::vector<std::string> names;
    std::string error;
    bool missing = false;
    // A missing file also gives a nonzero result, so the flag is what separates a first run from a
    // read error.
    if (readPatchNames("gm.lis", names, error, &missing) != 0 && !missing) {
        logPrintf("ERROR: %s\n", error.c_str());
        host.noticeBox(error + "\nThe patch list holds only the names before it.");
    }
    if (missing) notices_.files += noPatchNamesText(workFolder(), m_gmPatch);
    // Entries go in without gaps, so the combo box index is the patch number that
    // OnSelchangeCmbVoice stores.
    for (std::size_t n = 0; n < names.size(); ++n)
        host.addComboEntry(dlg::kComboPatch, patchEntryText(static_cast<int>(n), names[n]));
}

void TembrixDlgCore::setMsecRetune(int32_t v) { setTime(host, settings_, kTransition, v); }

void TembrixDlgCore::setMsecSlice(int32_t v) { setTime(host, settings_, kStepInterval, v); }

void TembrixDlgCore::setMsecBackon(int32_t v) { setTime(host, settings_, kRebend, v); }

void TembrixDlgCore::setBendRange(int32_t v) {
    // With the range 1 to 24, an entry of 30 is stored and shown as 24, and 0 as 1.
    constexpr const NumericSetting& range = numericSetting(&RelaySettings::bendRangeSemitones);
    static_assert(range.range == SettingRange::kClamped, "the setter clamps the bend range");
    // A new range reaches the synth with the patch broadcast of the next pass.
    m_bendRange = clampedSetting(range, v, m_bendRange);
    host.setItemText(dlg::kEditBendRange, semitonesText(m_bendRange));
}

void TembrixDlgCore::OnSelchangeCmbVoice() {
    const int index = host.comboSelection(dlg::kComboPatch);
    const std::string text = host.comboText(dlg::kComboPatch, index);
    logPrintf("CTembrixDlg::OnSelchangeCmbVoice(): index %d, voice %s.\n", index, text.c_str());
    // A negative index leaves the chosen patch unchanged.
    if (index >= 0) m_gmPatch = index;
}

void TembrixDlgCore::OnClickedChnPres() {
    // m_eatChnPres is a reference into settings_, so this also changes what settingsDirty
    // compares. The value is brought to 0 or 1 because that comparison is by number.
    m_eatChnPres = host.isChecked(dlg::kCheckChnPres) != 0 ? 1 : 0;
    m_pMidiIo->eatChnPres = m_eatChnPres;
}

void TembrixDlgCore::OnClickedCtrTune() { m_ctrTune = host.isChecked(dlg::kCheckCtrTune) != 0 ? 1 : 0; }

void TembrixDlgCore::OnClickedSilentTune() { m_silentTune = host.isChecked(dlg::kCheckSilentTune) != 0 ? 1 : 0; }

// Turned off, the relay lets go of what the pedal holds.
void TembrixDlgCore::OnClickedSustain() {
    m_sustain = host.isChecked(dlg::kCheckSustain) != 0 ? 1 : 0;
    settingsToRelay();
}

void TembrixDlgCore::OnClickedDrumsThrough() { m_drumsThrough = host.isChecked(dlg::kCheckDrumsThrough) != 0 ? 1 : 0; }

void TembrixDlgCore::OnClickedPitchWheel() {
    m_pitchWheel = host.isChecked(dlg::kCheckPitchWheel) != 0 ? 1 : 0;
    m_pMidiIo->keepPitchBends = m_pitchWheel;
    settingsToRelay();  // turned off, the relay forgets the wheel's offset
}

// A switch whose change the relay acts on at once: the relay takes the settings now when it is
// this thread's, or from the JACK cycle's queue at the start of the next cycle.
void TembrixDlgCore::settingsToRelay() {
    // While cycle_ is set, the relay runs in the JACK cycle, so this thread must not change it
    // directly.
    if (cycle_)
        cycle_->updateSettings(settings_);
    else
        relay_.setSettings(settings_);
}

void TembrixDlgCore::OnClickedSteadyTune() { m_steadyTune = host.isChecked(dlg::kCheckSteadyTune) != 0 ? 1 : 0; }

void TembrixDlgCore::OnClickedAttack() { settings_.newNotesInTune = host.isChecked(dlg::kCheckAttack) != 0 ? 1 : 0; }

// The layouts in the order of their values.
void TembrixDlgCore::fillLayoutList() {
    host.resetComboEntries(dlg::kComboLayout);
    // The position in this list is stored as outputLayout, so reordering the names would change
    // what a saved number selects.
    for (const char* name : {"Pitch-class channels", "MPE zone", "MIDI Tuning Standard"})
        host.addComboEntry(dlg::kComboLayout, name);
    host.selectComboEntry(dlg::kComboLayout, settings_.outputLayout);
    host.enableItem(dlg::kCheckDrumsThrough, settings_.outputLayout != static_cast<int32_t>(OutputLayout::kMpe));
}

void TembrixDlgCore::OnSelchangeLayout() {
    const int index = host.comboSelection(dlg::kComboLayout);
    // Choosing the present layout again stops here, so it does not interrupt a run.
    if (index < 0 || index == settings_.outputLayout) return;
    settings_.outputLayout = index;
    host.enableItem(dlg::kCheckDrumsThrough, index != static_cast<int32_t>(OutputLayout::kMpe));
    restartIfPumping();  // the notes sounding end where they went, the new run starts with its broadcast
}

void TembrixDlgCore::OnKillFocusEdit(int editId) {
    const std::string text = host.itemText(editId).substr(0, kSettingsTextMax);
    const int32_t v = parseSaturated(text.c_str());
    // The setter writes the accepted value back into the box, so an out-of-range entry is replaced
    // by its limit and a negative one by the present value.
    for (const TimeControls* controls : kTimeControls)
        if (editId == controls->edit) setTime(host, settings_, *controls, v);
    if (editId == dlg::kEditBendRange) setBendRange(v);
}

void TembrixDlgCore::OnHScroll() {
    // Every slider is read, whichever moved.
    for (const TimeControls* controls : kTimeControls)
        setTime(host, settings_, *controls, host.sliderPos(controls->slider));
    // Slider moves do not pass through onCommand, so the listeners have to be told here.
    noteSettingsChange();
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
    // The handler runs first, so that the check below sees the choices it made.
    const bool handled = dispatchCommand(id, notifyCode);
    noteSettingsChange();
    return handled;
}

bool TembrixDlgCore::dispatchCommand(int id, int notifyCode) {
    switch (id) {
    case dlg::kStartRelay: OnStartRelay(); return true;
    case dlg::kStopRelay: OnStopRelay(); return true;
    case dlg::kOk:
    case dlg::kMenuExit: OnOK(); return true;
    case dlg::kCancel: OnCancel(); return true;
    case dlg::kQuit: OnQuit(); return true;
    case dlg::kCheckChnPres: OnClickedChnPres(); return true;
    case dlg::kCheckCtrTune: OnClickedCtrTune(); return true;
    case dlg::kCheckSilentTune: OnClickedSilentTune(); return true;
    case dlg::kCheckSustain: OnClickedSustain(); return true;
    case dlg::kCheckDrumsThrough: OnClickedDrumsThrough(); return true;
    case dlg::kCheckPitchWheel: OnClickedPitchWheel(); return true;
    case dlg::kCheckSteadyTune: OnClickedSteadyTune(); return true;
    case dlg::kCheckAttack: OnClickedAttack(); return true;
    case dlg::kPlaySeq:
    // Claimed as the dialog's own, but nothing is done for them.
    case dlg::kStopPlaying: return true;
    case dlg::kComboPatch:
        // Other notifications of the box are still reported as handled, though they change
        // nothing.
        if (notifyCode == dlg::kSelChange) OnSelchangeCmbVoice();
        return true;
    case dlg::kComboPortIn:
        if (notifyCode == dlg::kSelChange) OnSelchangePortIn();
        return true;
    case dlg::kComboPortOut:
        if (notifyCode == dlg::kSelChange) OnSelchangePortOut();
        return true;
    case dlg::kComboLayout:
        if (notifyCode == dlg::kSelChange) OnSelchangeLayout();
        return true;
    case dlg::kEditTransition:
    case dlg::kEditStepInterval:
    case dlg::kEditRebend:
    case dlg::kEditBendRange:
        // The text is taken only when the focus leaves. Clamping at each key would turn the first
        // digit of a step interval of 250 into 10.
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
    bool handled = true;
    switch (number) {
    case dlg::kMsgStopRelay: OnStopRelay(); break;
    case dlg::kMsgOk: OnOK(); break;
    case dlg::kMsgCancel: OnCancel(); break;
    case dlg::kMsgDevicesChanged: OnDevicesChanged(); break;
    case dlg::kMsgJournalChanged: OnJournalChanged(); break;
    case dlg::kMsgSession:
        // The message counts as handled even when no handler is set.
        if (sessionHandler_) sessionHandler_();
        break;
    default: handled = false;
    }
    noteSettingsChange();
    return handled;
}

namespace {

// Two choices that settings.txt would keep alike: a port's index counts only while it has no name.
bool sameChoice(const RelaySettings& a, const RelaySettings& b) {
    for (const NumericSetting& setting : kNumericSettings) {
        // Testing only a's name is enough, because differing names fail the comparison at the end.
        // With the same name on both sides, an index that moved from 2 to 3 is no change.
        if (setting.field == &RelaySettings::inPort && !a.inPortName.empty()) continue;
        if (setting.field == &RelaySettings::outPort && !a.outPortName.empty()) continue;
        if (a.*setting.field != b.*setting.field) return false;
    }
    // An unset guiShown counts as true, so it equals a stored true.
    return a.inPortName == b.inPortName && a.outPortName == b.outPortName && a.soundfont == b.soundfont &&
           a.guiShown.value_or(true) == b.guiShown.value_or(true);
}

}  // namespace

bool TembrixDlgCore::settingsDirty() const {
    // With nothing read or written yet there is nothing to compare with, so the choices count as
    // unsaved.
    if (!savedChoice_) return true;
    const SavedChoice now = currentChoice();
    return !sameChoice(now.settings, savedChoice_->settings) || now.tuningFiles != savedChoice_->tuningFiles;
}

void TembrixDlgCore::noteSettingsChange() {
    const bool dirty = settingsDirty();
    if (dirty == toldDirty_) return;
    // Updated before the calls, so a listener that leads back here does not set off the same news
    // again.
    toldDirty_ = dirty;
    // A listener must not add or replace listeners during its call, as that would alter the vector
    // being walked.
    for (const auto& listener : dirtyListeners_) listener(dirty);
}

void TembrixDlgCore::OnJournalChanged() {
    // Cleared before the status is read: a change arriving after this posts a new message, whereas
    // clearing afterwards could swallow it.
    journalChangedPosted_.store(false);
    const std::string problem = relay_.recorder().journalStatus().problem();
    notices_.journal = problem.empty() ? "" : problem + "\n";
    showNotice();
}

std::string TembrixDlgCore::noticeText() const {
    // The journal's trouble comes first. Each part brings its own line feed, so "A\n" and "B\n"
    // join as two lines and only the last line feed is dropped.
    std::string text = notices_.journal + notices_.relay + notices_.takes + notices_.choice + notices_.ports +
                       notices_.files + notices_.tunings;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void TembrixDlgCore::showNotice() { host.setItemText(dlg::kTextNotice, noticeText()); }

std::vector<std::string> TembrixDlgCore::checkedTuningFiles() const {
    std::vector<std::string> names;
    const int n = host.tuningFileCount();
    // Names are collected in list order, which the comparisons with runTuningFiles and the saved
    // choice rely on.
    for (int i = 0; i < n; ++i)
        if (host.tuningFileChecked(i)) names.push_back(host.tuningFileText(i));
    return names;
}

}  // namespace tembrix
