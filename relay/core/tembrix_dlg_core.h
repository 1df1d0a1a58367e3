#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_io.h"
#include "relay/core/cycle_run.h"
#include "relay/core/dialog_host.h"
#include "relay/core/loop_relay.h"
#include "relay/core/relay.h"
#include "relay/core/relay_settings.h"

namespace tembrix {

class CycleRelay;

// The relay dialog without its window: the fields, the setters and every handler's logic, the
// settings file, starting and stopping, and the relay loop. It owns the relay (Relay) and its
// drivers: the relay loop on the MIDI devices (LoopRelay), or, while both devices sound in our
// JACK client, the relay in the process cycle (CycleRelay). It talks to its window only through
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
    // interval 10-1023, rebend 0-1023) and shown.
    void setMsecRetune(int32_t v);
    void setMsecSlice(int32_t v);
    void setMsecBackon(int32_t v);
    // The bend range in semitones, set as its edit box sets it: v < 0 keeps the present value,
    // then it is clamped to 1-24 and shown. A new range is broadcast with the patch in the next
    // pass.
    void setBendRange(int32_t v);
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
    void OnClickedAttack();      // "New notes in tune"
    // "Output:": another layout restarts relaying with it; percussion through has no meaning in
    // an MPE zone, whose channel 10 is a member channel.
    void OnSelchangeLayout();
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
    // Message 1079, which the session manager's thread has the dialog's thread run: handler,
    // when set, serves what the session manager asked (tools/tembrix/session_link.h).
    void setSessionHandler(std::function<void()> handler) { sessionHandler_ = std::move(handler); }

    // The message map of the logic: true when the command or message was one of its own.
    // Menu "About", the system menu, painting and keys belong to the window.
    bool onCommand(int id, int notifyCode);
    bool onUserMessage(int number);

    // --- Starting and stopping ---
    void OnStartRelay();
    void OnStopRelay();
    void OnOK();
    void OnCancel();
    void restartIfPumping();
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
    // message box, and so is a file that is there but cannot be read. A missing file is a first
    // start: the starter tuning is ticked (work_folder.h); initDialog then takes the ports as the
    // starter settings name them, since no index is taken without its name (keepPortsByName).
    int readSettings();
    // 0, or -1 when it could not be written (an old file stays whole), with error saying why.
    int writeSettings();
    int writeSettings(std::string& error);
    // Whether the dialog's choices differ from "settings.txt" as last read or written (always,
    // while no file was read or written): what "OK" would save. Device indexes do not count for a
    // port kept by its name (they move as other programs' ports come and go). This is what a
    // session manager is told as dirty or clean.
    bool settingsDirty() const;
    // Called, when set, on the dialog's thread each time settingsDirty() changes: after every
    // handler, reading or writing the settings, and noteSettingsChange. setDirtyListener
    // replaces every listener, addDirtyListener adds one (the window's title, a session manager).
    void setDirtyListener(std::function<void(bool dirty)> listener) {
        dirtyListeners_.clear();
        addDirtyListener(std::move(listener));
    }
    void addDirtyListener(std::function<void(bool dirty)> listener) {
        if (listener) dirtyListeners_.push_back(std::move(listener));
    }
    // Tells the listener when settingsDirty() has changed since it was last told: for whoever
    // changes settings() directly (the handlers call it themselves). Dialog's thread.
    void noteSettingsChange();
    // Ctrl+Q and the window's close button: ends the dialog as "Cancel" does when nothing would be
    // saved, else asks the host whether to save (then as "OK"), drop the changes (as "Cancel"), or
    // stay.
    void OnQuit();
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
        std::string jackName;  // --name: our JACK client's name, saved by OK; empty: the settings'
    };
    CommandLineChoices commandLine;

    // --- The recording ---
    // Whether a run's recording is kept as a take of its own (takes/) and as "blahq.hp" when
    // the run ends (the dialog: yes). Tools that write their own outputs turn it off before the
    // start and add their sinks to the recorder's feed.
    void setKeepsTakes(bool keep) { keepsTakes_ = keep; }
    RunRecorder& recorder() { return relay_.recorder(); }

    // --- The relay loop ---
    // Runs the relay loop until a handler ends it (m_bPumping 0).
    void watchNPump();
    // One pass of the relay loop: the clock is read at its start and again before the due step.
    void relayPass();
    // One pass with the clock standing at nowMs for all of it.
    void relayPassAt(uint32_t nowMs);
    // The patch an input program change chose: the dialog shows it and keeps it in the settings.
    void takePatchFromInput(int32_t program);
    // How many arrivals a run in the cycle keeps for lastCycleRun (0, the start value: none).
    void keepCycleArrivals(std::size_t count) { keepArrivals_ = count; }
    // The last run in the JACK cycle, once it has stopped (ran is false before any).
    const CycleRun& lastCycleRun() const { return lastCycleRun_; }

    // --- What the dialog shows of the relay ---
    // The relay's live state, published by the thread that runs the passes at the end of each,
    // and at every start and stop; the dialog's view reads it (any thread, never blocking).
    const LiveView& liveView() const { return relay_.liveView(); }
    // The folder the dialog works in (the current directory; "." when it cannot be told).
    static std::string workFolder();
    // The notice as it stands: what the user should know (missing ports and files), or empty.
    std::string noticeText() const;
    // Why the relay is not running: what the strip's "Stopped" says.
    enum class StopReason {
        kNotStarted,  // no run yet
        kByUser,      // "Stop Relay", a restart's stop, the end of the dialog
        kNoServer,    // no JACK server answers: relaying starts by itself once one does
        kPortGone,    // a port of the run went away: relaying starts by itself once it is back
        kOpenFailed,  // a port did not open (the message box said why)
    };
    StopReason stopReason() const { return stopReason_; }
    // What to tell about the MIDI systems when relaying waits for a JACK server (pipewireAdvice:
    // start Tembrix through "pw-jack", say), in place of the general advice. Before initDialog.
    void setMidiSystemAdvice(std::string advice) { midiSystemAdvice_ = std::move(advice); }

    // --- What the dialog owns and its state, for tools and tests ---
    MidiIo& midiIo() { return *m_pMidiIo; }
    const MidiIo& midiIo() const { return *m_pMidiIo; }
    Relay& relay() { return relay_; }
    TuningEngine& engine() { return relay_.engine(); }
    const TuningEngine& engine() const { return relay_.engine(); }
    RetuneQueue& retuneQueue() { return relay_.retuneQueue(); }
    const RetuneQueue& retuneQueue() const { return relay_.retuneQueue(); }
    // What the last start found in the checked tuning files: why each that did not load failed,
    // and the warnings of those that did (also shown in a message box then).
    struct TuningProblems {
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    const TuningProblems& tuningProblems() const { return tuningProblems_; }
    int32_t pumping() const { return m_bPumping; }  // 1 while the relay loop runs
    int32_t stopCommand() const { return m_stopCmd; }
    int32_t sentPatch() const { return relay_.sentPatch(); }
    const KeyboardState& keyboardState() const { return relay_.keyboardState(); }
    const MevBase* inputCursor() const { return loop_.cursor(); }  // the last input event taken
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
        std::string takes;    // a take recovered at the start, until the first stop
        std::string files;    // no tuning file, no "gm.lis"
        std::string tunings;  // no tuning file ticked for the run
        std::string choice;   // a port the settings chose by its index alone, not taken
        std::string ports;    // a stored port that is not there
        std::string relay;    // why the relay is not running
        std::string journal;  // the recording journal cannot be made or written
    };
    bool dispatchCommand(int id, int notifyCode);
    // port_choice.cpp
    static int entryFor(const std::vector<PortEntry>& entries, const std::string& name, int32_t device);
    void fillPortList(bool input);
    void fillPortLists();
    void keepPortsByName();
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
    void reportOpenFailure(const StartPorts& ports, bool quiet, bool noServer);
    bool failedForWantOfJack() const;

    // requestCancel wakes the host of the first living dialog logic; a later one (a test's second
    // dialog) takes no signals and, ending, leaves them with the first.
    void claimSignals();
    void fillPatchList();
    void fillLayoutList();
    void tickStarterTuning();  // settings_file.cpp
    void applyCommandLine();   // command_line_choices.cpp
    void releaseSignals();
    void postStopOnce();
    bool stopBeforeClosing(int message);
    std::vector<std::string> checkedTuningFiles() const;
    // The choices settings.txt keeps, as last read or written (savedChoice_), and as they stand.
    struct SavedChoice {
        RelaySettings settings;
        std::vector<std::string> tuningFiles;
    };
    SavedChoice currentChoice() const { return {settings_, checkedTuningFiles()}; }
    void loadCheckedTunings();
    void warnIfRecordingCannotBeWritten();
    void stopForGoneDevice();
    bool devicesGone() const { return m_pMidiIo->inputGone != 0 || m_pMidiIo->outputGone != 0; }
    void waitIfIdle();
    void afterPass();     // what a pass of the loop leaves for the dialog
    bool startInCycle();  // hands the relay to the JACK cycle when both devices sound there
    void stopInCycle();   // takes it back
    void serviceCycle();  // the cycle's news to the dialog, the dialog's settings to the cycle
    void settingsToRelay();
    // The fields, under the names the relay's design gives them; the settings are references into
    // one RelaySettings.
    std::unique_ptr<MidiIo> m_pMidiIo;
    RelaySettings settings_;
    int32_t m_bPumping = 0;
    int32_t& m_eatChnPres = settings_.eatChannelPressure;
    int32_t& m_ctrTune = settings_.centerTuning;
    int32_t& m_silentTune = settings_.silentRetuning;
    int32_t& m_steadyTune = settings_.steadyTuning;
    int32_t m_stopCmd = 0;
    int32_t& m_gmPatch = settings_.gmPatch;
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

    DialogHost& host;
    // The relay and its drivers: the loop on the devices, and while the relay runs in the JACK
    // cycle, the cycle's.
    Relay relay_;
    LoopRelay loop_{relay_, *m_pMidiIo};
    std::unique_ptr<CycleRelay> cycle_;
    bool keepsTakes_ = true;
    std::size_t keepArrivals_ = 0;
    CycleRun lastCycleRun_;
    // The stop's time on the relay clock when the run was in the cycle: the last millisecond its
    // passes covered (the notes still sounding end there).
    std::optional<uint32_t> stopClock_;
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
    // The settings file gave a port's device index without its name (keepPortsByName).
    bool inIndexOnly_ = false, outIndexOnly_ = false;
    Notices notices_;
    StopReason stopReason_ = StopReason::kNotStarted;
    std::optional<SavedChoice> savedChoice_;  // none while no settings file was read or written
    std::vector<std::function<void(bool)>> dirtyListeners_;
    std::function<void()> sessionHandler_;
    bool toldDirty_ = false;  // what the listener heard last
    std::string midiSystemAdvice_;
};

}  // namespace tembrix
