#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_io.h"
#include "relay/core/dialog_host.h"
#include "relay/core/relay_settings.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix {

class MevBase;

// The output channel of pitch class p (0-11): 0-8 and 10-12, never the percussion channel 9.
constexpr int pcChannel(int p) { return p < 9 ? p : p + 1; }

// The relay dialog without its window: the fields, the setters and every handler's logic, the
// settings file, starting and stopping, and the relay loop. It talks to its window only through
// a DialogHost. Dialog's thread only, except requestCancel.
class TembrixDlgCore {
public:
    explicit TembrixDlgCore(DialogHost& host);
    ~TembrixDlgCore();  // deletes the MidiIo (closing its devices), the engine, the queue
    TembrixDlgCore(const TembrixDlgCore&) = delete;
    TembrixDlgCore& operator=(const TembrixDlgCore&) = delete;

    // --- The dialog ---
    // The dialog logic's part of OnInitDialog, after the window's own set-up (system menu, icon,
    // slider ranges, menu bar): fills the tuning file list from "*.tux" of the current
    // directory, reads the settings, shows the timing values and switches, fills the patch list
    // from "gm.lis" and the device lists, and posts "Start Relay".
    void initDialog();
    // The timing values, set as the edit boxes and sliders set them: v < 0 keeps the present
    // value, then it is clamped to its range in kNumericSettings (transition 0-65535, step
    // interval 10-1023, rebend 0-1023) and shown. 0.
    int setMsecRetune(int32_t v);
    int setMsecSlice(int32_t v);
    int setMsecBackon(int32_t v);
    void OnSelchangeCmbVoice();
    void OnSelchangePortIn();
    void OnSelchangePortOut();
    void OnClickedChnPres();
    void OnClickedCtrTune();
    void OnClickedSilentTune();
    void OnKillFocusEdit(int editId);  // 1010, 1014 or 1016
    void OnHScroll();                  // any slider moved by the user
    void OnTuningListNotify();         // any notification of the tuning file list 1011
    // A key that no control took: only logged (the window then does its default handling).
    void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);

    // The message map of the logic: true when the command or message was one of its own.
    // Menu "About", the system menu, painting and keys belong to the window.
    bool onCommand(int id, int notifyCode);
    bool onUserMessage(int number);

    // --- Starting and stopping ---
    void OnStartRelay();
    void OnStopRelay();
    void OnOK();
    void OnCancel();
    int restartIfPumping();
    // OnStartRelay without the loop, for callers that run the passes themselves: true when both
    // devices opened and relaying has begun (m_bPumping 1). End such a run with OnStopRelay.
    bool beginRelay();

    // SIGINT / SIGTERM: async-signal-safe; marks a "Cancel" for the dialog's thread and wakes
    // the host of the living dialog logic. The relay loop acts on it in its next turn; outside
    // the loop the window's message loop calls pollCancelRequest.
    static void requestCancel() noexcept;
    void pollCancelRequest();  // runs OnCancel once when a request came since the last poll

    // --- Settings ---
    // "settings.txt" through readSettingsFile: 0, or -1 when missing, empty or unreadable (then
    // every field keeps its value). What it could not take as written is logged and shown in a
    // message box, and so is a file that is there but cannot be read.
    int readSettings();
    // 0, or -1 when it could not be written (an old file stays whole), with error saying why.
    int writeSettings();
    int writeSettings(std::string& error);
    // The dialog's choices. Written directly (not through the setters and handlers) they are
    // neither clamped nor shown, and eatChannelPressure does not reach the MidiIo.
    RelaySettings& settings() { return settings_; }
    const RelaySettings& settings() const { return settings_; }
    // The soundfont file of the built-in synth: the "soundfont" key, empty when not set.
    const std::string& soundfont() const { return settings_.soundfont; }
    // Called, when set, with the soundfont on every start, after the old devices have closed and
    // before the new ones open: the program hands it to the synth, which takes it at its next
    // open. Keeps the relay core free of the synth library.
    std::function<void(const std::string& soundfont)> beforeDevicesOpen;

    // --- The relay loop ---
    int watchNPump();
    int relayPass();
    int sendBends(PitchState& step, int32_t force);
    void resetPitchState();

    // --- What the dialog owns and its state, for tools and tests ---
    MidiIo& midiIo() { return *m_pMidiIo; }
    const MidiIo& midiIo() const { return *m_pMidiIo; }
    TuningEngine& engine() { return *m_pEngine; }
    const TuningEngine& engine() const { return *m_pEngine; }
    RetuneQueue& retuneQueue() { return *m_pRetuneQueue; }
    const RetuneQueue& retuneQueue() const { return *m_pRetuneQueue; }
    // What the last start found in the checked tuning files: why each that did not load failed,
    // and the warnings of those that did (also shown in a message box then).
    struct TuningProblems {
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    const TuningProblems& tuningProblems() const { return tuningProblems_; }
    int32_t pumping() const { return m_bPumping; }  // 1 while the relay loop runs
    int32_t stopCommand() const { return m_stopCmd; }
    int32_t sentPatch() const { return m_sentPatch; }
    const MevBase* inputCursor() const { return m_pInCursor; }  // the last input event taken
    // Tests only: ends the relay loop after its present turn without stopping the relay (a hung
    // test's way out).
    void endLoopForTest() { m_bPumping = 0; }

private:
    // requestCancel wakes the host of the first living dialog logic; a later one (a test's second
    // dialog) takes no signals and, ending, leaves them with the first.
    void claimSignals();
    void fillPatchList();
    void releaseSignals();
    void postStopOnce();
    bool stopBeforeClosing(int message);
    std::vector<std::string> checkedTuningFiles();
    void loadCheckedTunings();
    void warnIfRecordingCannotBeWritten();
    void stopForGoneDevice();
    void broadcastPatch();
    void drainInput();
    void freeConsumedInput();
    void sendDueStep();
    uint32_t firstStepDue() const;
    bool inputWaiting();  // a complete input event after the cursor
    void waitIfIdle();
    int32_t patchToSend() const;  // m_gmPatch within 0-127

    // One input event, taken from the input list.
    void relayEvent(std::unique_ptr<MevBase> c);
    void recordAndSend(MevBase* e);
    void sendCopies(MevBase* e);
    void relayNoteOn(MevBase* e);
    void relayNoteOff(MevBase* e);
    void relayProgramChange(MevBase* e);
    void retune();
    void send(MevBase& e);

    // The fields, under the names the relay's design gives them; the settings are references into
    // one RelaySettings.
    std::unique_ptr<MidiIo> m_pMidiIo;
    std::unique_ptr<TuningEngine> m_pEngine;
    std::unique_ptr<RetuneQueue> m_pRetuneQueue;
    RelaySettings settings_;
    MevBase* m_pInAnchor = nullptr;
    MevBase* m_pInCursor = nullptr;
    int32_t m_bPumping = 0;
    int32_t& m_eatChnPres = settings_.eatChannelPressure;
    int32_t& m_ctrTune = settings_.centerTuning;
    int32_t& m_silentTune = settings_.silentRetuning;
    int32_t m_stopCmd = 0;
    int32_t& m_gmPatch = settings_.gmPatch;
    int32_t m_sentPatch = -1;
    int32_t& m_selInPort = settings_.inPort;
    int32_t& m_selOutPort = settings_.outPort;
    int32_t& m_msecRetune = settings_.transitionMs;
    int32_t& m_msecSlice = settings_.stepIntervalMs;
    int32_t& m_msecBackon = settings_.rebendWithinMs;

    DialogHost& host;
    uint32_t passStart = 0;
    // Restart bookkeeping: the checked tuning files when the run began, and whether a stop has
    // been posted and not yet carried out.
    std::vector<std::string> runTuningFiles;
    TuningProblems tuningProblems_;
    bool recordingSaved = true;  // the last stop wrote "blahq.hp"
    bool stopPending = false;
    bool closing = false;  // OK or Cancel posted while relaying: no restart may follow
};

}  // namespace tembrix
