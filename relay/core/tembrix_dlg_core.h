#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_io.h"
#include "relay/core/cycle_run.h"
#include "relay/core/dialog_host.h"
#include "relay/core/keyboard_state.h"
#include "relay/core/live_view.h"
#include "relay/core/relay_settings.h"
#include "relay/core/run_recorder.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix {

class MevBase;
class CycleRelay;
class MevPchBend;

// Told where a pass stands, by the thread that runs it, for a caller that places what the pass
// sends: the relay in the JACK cycle puts each message at the frame offset of what caused it.
class PassObserver {
public:
    virtual void beforeInput() = 0;  // the next input event of the list is about to be taken
    virtual void beforeStep() = 0;   // a retune step that fell due is about to be sent
    // An input program change chose this patch; the observer tells the dialog (which otherwise
    // learns it at once: the patch list shows it and the settings hold it).
    virtual void patchFromInput(int32_t program) = 0;

protected:
    ~PassObserver() = default;
};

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
    void OnClickedSteadyTune();        // "Steady tuning"
    void OnKillFocusEdit(int editId);  // 1010, 1014, 1016 or 1018
    void OnHScroll();                  // any slider moved by the user
    void OnTuningListNotify();         // any notification of the tuning file list 1011
    // Message 1077, which any thread that saw MIDI ports come or go has the dialog's thread run:
    // the device lists again, the choices kept by name; a run on ports that the names no longer
    // stand for starts again on those they do.
    void OnDevicesChanged();
    // Message 1078, which the thread that writes the recording journal has the dialog's thread
    // run when a write fails or works again: the notice says it, at once.
    void OnJournalChanged();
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
    // One pass: the clock is read at its start and again before the due step.
    int relayPass();
    // One pass with the clock standing at nowMs for all of it: tembrix-replay and the relay in
    // the JACK cycle run one per millisecond that has anything to do, after appending the
    // messages that arrived in it to the input list.
    int relayPassAt(uint32_t nowMs);
    // The first clock ms from `from` on at which a pass has work other than input: a patch to
    // broadcast (from), or the next retune step (when it falls due, but not before from); none
    // when there is neither.
    std::optional<uint32_t> workDueFrom(uint32_t from) const;
    int sendBends(PitchState& step, int32_t force);
    void resetPitchState();

    // --- The relay inside the JACK cycle ---
    // The settings a pass works with. Each pass takes them from settings() first, unless
    // followDialogSettings(false) has handed them to the caller (the relay in the cycle, which
    // brings the dialog's changes over through a lock-free queue and sets them between passes).
    const RelaySettings& passSettings() const { return passSettings_; }
    void followDialogSettings(bool follow) { passSettingsFollowDialog_ = follow; }
    void setPassSetting(std::size_t numericIndex, int32_t value);
    void setPassObserver(PassObserver* observer) { passObserver_ = observer; }
    // The patch an input program change chose while the relay ran in the cycle: the dialog's
    // thread shows it and keeps it in the settings (dialog's thread).
    void takePatchFromInput(int32_t program);
    // Ends the dialog thread's present wait for work. Any thread.
    void wakeDialog() noexcept { host.wake(); }
    // How many arrivals a run in the cycle keeps for lastCycleRun (0, the start value: none).
    void keepCycleArrivals(std::size_t count) { keepArrivals_ = count; }
    // The last run in the JACK cycle, once it has stopped (ran is false before any).
    const CycleRun& lastCycleRun() const { return lastCycleRun_; }

    // --- What the dialog shows of the relay ---
    // The relay's live state, published by the thread that runs the passes at the end of each,
    // and at every start and stop; the dialog's view reads it (any thread, never blocking).
    const LiveView& liveView() const { return liveView_; }
    // The notice as it stands: what the user should know (missing ports and files), or empty.
    std::string noticeText() const;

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
    // A port of a device list: the device index it opens (kMapper for the MIDI mapper, kNoDevice
    // for a stored name that is not there) and the name it stands for (none for a mapper that
    // opens only what comes first).
    static constexpr int32_t kNoDevice = INT32_MIN;
    struct PortEntry {
        int32_t device;
        std::string name;
    };
    struct StartPorts {
        int32_t in, out;
    };
    // The parts of the notice, each empty or lines ending in a line feed.
    struct Notices {
        std::string files;    // no tuning file, no "gm.lis"
        std::string ports;    // a stored port that is not there
        std::string relay;    // why the relay is not running
        std::string journal;  // the recording journal cannot be made or written
    };
    // port_choice.cpp
    static int entryFor(const std::vector<PortEntry>& entries, const std::string& name, int32_t device);
    void fillPortList(bool input);
    void fillPortLists();
    void nameChosenPorts();
    StartPorts choosePortsForStart();
    void rememberOpenedPorts();
    std::string portForName(bool input);
    void devicesChanged();  // any thread
    bool awaitJack();
    bool namedPortsThere();
    static bool listed(const std::vector<PortEntry>& entries, const std::string& name);
    void choosePort(bool input);
    void showNotice();
    std::string listedName(bool input, int32_t device);
    void reportOpenFailure(const StartPorts& ports, bool quiet);
    void publishView();
    void viewChosen(const Tuning& chosen);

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
    bool devicesGone() const { return m_pMidiIo->inputGone != 0 || m_pMidiIo->outputGone != 0; }
    void broadcastPatch();
    void drainInput();
    void freeConsumedInput();
    void sendDueStep();
    uint32_t firstStepDue() const;
    bool inputWaiting();  // a complete input event after the cursor
    void waitIfIdle();
    int32_t patchToSend() const;  // the pass's gm patch within 0-127
    int runPass();
    uint32_t now() const;             // the clock, or the pass's own time (relayPassAt)
    bool startInCycle();              // hands the relay to the JACK cycle when both devices sound there
    void stopInCycle();               // takes it back
    int32_t bendRangeToSend() const;  // the pass's bend range within 1-24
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
    std::string& m_inPortName = settings_.inPortName;
    std::string& m_outPortName = settings_.outPortName;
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
    std::optional<uint32_t> passClock_;  // relayPassAt's time
    RelaySettings passSettings_;         // the settings the passes read (their numbers only)
    bool passSettingsFollowDialog_ = true;
    PassObserver* passObserver_ = nullptr;
    std::unique_ptr<CycleRelay> cycle_;  // while the relay runs in the JACK cycle
    std::size_t keepArrivals_ = 0;
    CycleRun lastCycleRun_;
    // The stop's time on the relay clock when the run was in the cycle: the last millisecond its
    // passes covered (the notes still sounding end there).
    std::optional<uint32_t> stopClock_;
    bool stoppingCycle_ = false;  // the relay comes back from the cycle (its catch-up passes run)
    // Restart bookkeeping: the checked tuning files when the run began, and whether a stop has
    // been posted and not yet carried out.
    std::vector<std::string> runTuningFiles;
    TuningProblems tuningProblems_;
    bool recordingSaved = true;  // the last stop wrote "blahq.hp"
    bool stopPending = false;
    bool closing = false;  // OK or Cancel posted while relaying: no restart may follow

    // The ports: the lists on screen, what the running start opened, a notice pending.
    std::vector<PortEntry> inEntries_, outEntries_;
    std::string openInName_, openOutName_;
    std::atomic<bool> devicesChangedPosted_{false};
    std::atomic<bool> journalChangedPosted_{false};
    bool quietStart_ = false;    // a start of our own (the ports changed): a failure only in the notice
    bool runOnJack_ = false;     // a JACK server answered when the run began
    bool resumeWanted_ = false;  // a device of the last run went: start again once it is back
    bool waitForJack_ = false;   // ... and the JACK server too
    Notices notices_;

    // The live view: what the passes gather, published at the end of each.
    LiveView liveView_;
    LiveViewState view_;
};

}  // namespace tembrix
