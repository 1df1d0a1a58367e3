#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_io.h"
#include "relay/core/dialog_host.h"
#include "relay/core/keyboard_state.h"
#include "relay/core/relay_settings.h"
#include "relay/core/run_recorder.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix {

class MevBase;
class MevPchBend;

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
    // The bend range in semitones, set as its edit box sets it: v < 0 keeps the present value,
    // then it is clamped to 1-24 and shown. A new range is broadcast with the patch in the next
    // pass. 0.
    int setBendRange(int32_t v);
    void OnSelchangeCmbVoice();
    void OnSelchangePortIn();
    void OnSelchangePortOut();
    void OnClickedChnPres();
    void OnClickedCtrTune();
    void OnClickedSilentTune();
    // "Sustain pedal"; cleared while the pedal is down, the pedal goes up.
    void OnClickedSustain();
    void OnClickedDrumsThrough();  // "Percussion through"
    // "Pitch wheel": reaches the input filter at once; cleared, the wheel's offset is forgotten.
    void OnClickedPitchWheel();
    void OnClickedSteadyTune();  // "Steady tuning"
    void OnKillFocusEdit(int editId);  // 1010, 1014, 1016 or 1018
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

    // SIGINT / SIGTERM / SIGHUP: async-signal-safe; marks a "Cancel" for the dialog's thread and wakes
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
    // neither clamped nor shown, and eatChannelPressure and pitchWheel do not reach the MidiIo.
    RelaySettings& settings() { return settings_; }
    const RelaySettings& settings() const { return settings_; }
    // The soundfont file of the built-in synth: the "soundfont" key, empty when not set.
    const std::string& soundfont() const { return settings_.soundfont; }
    // Called, when set, with the settings on every start, after the old devices have closed and
    // before the new ones open: the program hands the synth's (soundfont, level) to the synth,
    // which takes them at its next open. Keeps the relay core free of the synth library.
    std::function<void(const RelaySettings& settings)> beforeDevicesOpen;

    // --- The command line's choices: initDialog applies them over the settings it has read ---
    struct CommandLineChoices {
        std::string inPort, outPort;  // --in, --out: port names (findPortByName); empty: the settings'
        // --tunings: the tuning files checked instead of the settings' ones: names of files in the
        // list, or paths of files elsewhere, which join the list.
        std::optional<std::vector<std::string>> tuningFiles;
    };
    CommandLineChoices commandLine;

    // --- The recording ---
    // Whether a run's recording is kept as a take of its own (takes/) and as "blahq.hp" when
    // the run ends (the dialog: yes). Tools that write their own outputs turn it off before the
    // start and add their sinks to the recorder's feed.
    void setKeepsTakes(bool keep) { keepsTakes_ = keep; }
    RunRecorder& recorder() { return recorder_; }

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
    const KeyboardState& keyboardState() const { return keyboard; }
    const MevBase* inputCursor() const { return m_pInCursor; }  // the last input event taken
    // Tests only: ends the relay loop after its present turn without stopping the relay (a hung
    // test's way out).
    void endLoopForTest() { m_bPumping = 0; }

private:
    // requestCancel wakes the host of the first living dialog logic; a later one (a test's second
    // dialog) takes no signals and, ending, leaves them with the first.
    void claimSignals();
    void fillPatchList();
    void applyCommandLine();  // command_line_choices.cpp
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
    int32_t bendRangeToSend() const;  // m_bendRange within 1-24
    void sendBendRange();
    void setLoopBend(MevPchBend& bend, double amount) const;

    // One input event, taken from the input list.
    void relayEvent(std::unique_ptr<MevBase> c);
    void recordAndSend(MevBase* e);
    void sendCopies(MevBase* e);
    void relayNoteOn(MevBase* e);
    void relayNoteOff(MevBase* e);
    void relayProgramChange(MevBase* e);
    bool dropsControl(const MevBase& e) const;
    void followControl(const MevBase& e);
    void followWheel(const MevBase& e);
    void retune();
    void send(MevBase& e);
    // The stop: a note-off, recorded and sent, for every note still sounding.
    void releaseSoundingNotes();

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
    int32_t& m_steadyTune = settings_.steadyTuning;
    int32_t m_stopCmd = 0;
    int32_t& m_gmPatch = settings_.gmPatch;
    int32_t m_sentPatch = -1;
    int32_t& m_selInPort = settings_.inPort;
    int32_t& m_selOutPort = settings_.outPort;
    int32_t& m_msecRetune = settings_.transitionMs;
    int32_t& m_msecSlice = settings_.stepIntervalMs;
    int32_t& m_msecBackon = settings_.rebendWithinMs;
    int32_t& m_bendRange = settings_.bendRangeSemitones;
    int32_t& m_sustain = settings_.sustainPedal;
    int32_t& m_drumsThrough = settings_.percussionThrough;
    int32_t& m_pitchWheel = settings_.pitchWheel;
    KeyboardState keyboard;  // reset at each run start

    DialogHost& host;
    RunRecorder recorder_;
    bool keepsTakes_ = true;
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
