// Starting and stopping the relay, "OK" and "Cancel", and the restart after a changed choice.
#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

#include "events/replace_file.h"
#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/server_watch.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/plain_messages.h"
#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {
namespace {

constexpr const char* kRecordingFile = "blahq.hp";

std::atomic<int> cancelRequests{0};
std::atomic<TembrixDlgCore*> signalCore{nullptr};  // whose host requestCancel wakes
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TembrixDlgCore*>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

}  // namespace

void TembrixDlgCore::claimSignals() {
    TembrixDlgCore* none = nullptr;
    signalCore.compare_exchange_strong(none, this);
}

void TembrixDlgCore::releaseSignals() {
    TembrixDlgCore* mine = this;
    signalCore.compare_exchange_strong(mine, nullptr);
}

void TembrixDlgCore::requestCancel() noexcept {
    cancelRequests.fetch_add(1);
    if (TembrixDlgCore* core = signalCore.load()) core->host.wake();
}

void TembrixDlgCore::pollCancelRequest() {
    if (cancelRequests.exchange(0) > 0) OnCancel();
}

bool TembrixDlgCore::beginRelay() {
    const bool quiet = quietStart_;
    quietStart_ = false;
    const StartPorts ports = choosePortsForStart();
    logPrintf("This is CTembrixDlg::OnStartRelay() with m_selInPort %d, m_selOutPort %d.\n", ports.in, ports.out);
    m_pMidiIo->closeOutput();
    m_pMidiIo->closeInput();
    if (beforeDevicesOpen) beforeDevicesOpen(settings_);
    m_pMidiIo->openInput(ports.in);
    m_pMidiIo->openOutput(ports.out);

    if (m_pMidiIo->inputOpen == 1 && m_pMidiIo->outputOpen == 1) {
        loop_.begin();
        relay_.setSettings(settings_);  // the tunings are checked against the run's bend range
        relay_.begin(keepsTakes_, static_cast<int64_t>(std::time(nullptr)));
        loadCheckedTunings();
        rememberOpenedPorts();
        runOnJack_ = midisys::jackServerRunning();
        resumeWanted_ = waitForJack_ = false;
        notices_.relay.clear();
        showNotice();
        warnIfRecordingCannotBeWritten();
        host.enableItem(dlg::kStartRelay, false);
        host.enableItem(dlg::kStopRelay, true);
        m_bPumping = 1;
        m_stopCmd = dlg::kStopRelay;
        return true;
    }

    // Opening the input emptied its list: the old cursor points at nothing now.
    loop_.end();
    const bool noServer = failedForWantOfJack();
    reportOpenFailure(ports, quiet, noServer);
    OnStopRelay();
    stopReason_ = noServer ? StopReason::kNoServer : StopReason::kOpenFailed;
    if (noServer) {  // nothing to do but wait: relaying starts by itself once a server answers
        resumeWanted_ = waitForJack_ = true;
        midisys::watchForJackServer();
    } else if (quiet) {  // a start of our own that failed: again when the ports change, or the server is back
        resumeWanted_ = true;
        awaitJack();
    }
    showNotice();
    return false;
}

// Every device that did not open failed because no JACK server answers (our own ports, the
// built-in synth without a sound card of its own): starting JACK, not another choice, is what it
// takes. A device that failed for another reason is the user's to see to.
bool TembrixDlgCore::failedForWantOfJack() const {
    const auto wantsServer = [](midisys::Result result) {
        return result == midisys::kNotReady || result == midisys::kNoDriver;
    };
    if (m_pMidiIo->inputOpen != 0 && m_pMidiIo->outputOpen != 0) return false;
    if (m_pMidiIo->inputOpen == 0 && !wantsServer(m_pMidiIo->inOpenResult)) return false;
    if (m_pMidiIo->outputOpen == 0 && !wantsServer(m_pMidiIo->outOpenResult)) return false;
    return !midisys::jackServerRunning();
}

// What a start whose devices did not both open says: for each device that failed which it is,
// why, and what to do, then the text it has always had as a detail line. A start of our own (the
// ports changed) or one that waits for a JACK server says it in the notice instead: nobody asked
// for it, or nothing but the server is missing, and a box would stop the dialog until someone is
// there to close it.
void TembrixDlgCore::reportOpenFailure(const StartPorts& ports, bool quiet, bool noServer) {
    char text[128] = "";
    std::size_t used = 0;
    if (m_pMidiIo->inputOpen == 0)
        used += static_cast<std::size_t>(std::snprintf(text, sizeof text, " Input on %d", ports.in));
    if (m_pMidiIo->outputOpen == 0 && used < sizeof text) {
        const int n = std::snprintf(text + used, sizeof text - used, " Output on %d", ports.out);
        used += static_cast<std::size_t>(n);
    }
    if (used < sizeof text) std::snprintf(text + used, sizeof text - used, " Not found!!");

    std::string plain;
    if (m_pMidiIo->inputOpen == 0) {
        const std::string name = ports.in == kNoDevice ? m_inPortName : listedName(true, ports.in);
        plain += openFailureText("MIDI port in", name, ports.in, true, m_pMidiIo->inOpenResult);
    }
    if (m_pMidiIo->outputOpen == 0)
        plain +=
            openFailureText("MIDI port out", listedName(false, ports.out), ports.out, false, m_pMidiIo->outOpenResult);
    logPrintf("ERROR: %s", plain.c_str());
    if (noServer) {
        notices_.relay = midisys::jackLibraryLocked() ? std::string(midisys::jackLibraryLockedText())
                                                      : waitingForJackText(midiSystemAdvice_);
        return;
    }
    if (quiet) {
        notices_.relay = "Relaying has stopped. " + plain;
        return;
    }
    host.messageBox(plain + "\n" + openFailureDetail(text));
}

// Every checked file, whole names and all, its bends checked against the bend range of the run;
// what did not load, and what loaded with a warning, is shown in one message box before relaying
// starts (a file that failed adds no tuning).
void TembrixDlgCore::loadCheckedTunings() {
    runTuningFiles = checkedTuningFiles();
    tuningProblems_ = {};
    for (const std::string& name : runTuningFiles) {
        logPrintf("Going to load tuning file %s\n", name.c_str());
        TunFileReport report;
        if (relay_.loadTuningFile(name, &report) != 0) tuningProblems_.errors.push_back(report.error);
        for (std::string& warning : report.warnings) tuningProblems_.warnings.push_back(std::move(warning));
    }
    std::string text;
    for (const std::string& error : tuningProblems_.errors) text += "Not loaded: " + error + "\n";
    for (const std::string& warning : tuningProblems_.warnings) text += "Warning: " + warning + "\n";
    if (!text.empty()) host.noticeBox(text.substr(0, text.size() - 1));
    // Equal temperament by choice is fine, but it should not come as a surprise.
    notices_.tunings = runTuningFiles.empty() && host.tuningFileCount() > 0 ? noTuningTickedText() : "";
}

void TembrixDlgCore::OnStartRelay() {
    if (closing) return;          // a restart posted before "OK" or "Cancel": the dialog is ending
    if (m_bPumping != 0) return;  // never a loop inside the running one
    if (!beginRelay()) return;
    startInCycle();
    watchNPump();
    m_stopCmd = 0;
}

// When both devices sound in the JACK cycle (our JACK ports, the built-in synth on JACK), the
// passes run there, each message at the frame it belongs to; the loop on this thread then only
// keeps the dialog. Otherwise they run here, in the loop.
bool TembrixDlgCore::startInCycle() {
    midisys::CycleHost* cycleHost = midisys::inCycleHost(m_pMidiIo->inHandle);
    if (cycleHost == nullptr) return false;
    midisys::CycleOutput* out = midisys::outCycleOutput(m_pMidiIo->outHandle, *cycleHost);
    if (out == nullptr) return false;
    auto relay = std::make_unique<CycleRelay>(
        relay_, *m_pMidiIo, *out, [this] { host.wake(); }, keepArrivals_);
    if (!relay->start(*cycleHost, m_pMidiIo->inHandle, loop_, settings_)) {
        logPrintf("GLITCH: the JACK cycle did not take the relay; it runs on the dialog's thread.\n");
        return false;
    }
    cycle_ = std::move(relay);
    logPrintf("Relaying inside the JACK process cycle.\n");
    return true;
}

void TembrixDlgCore::stopInCycle() {
    if (!cycle_) return;
    cycle_->stop();
    serviceCycle();  // a patch the relay chose last reaches the dialog, and the last settings the relay
    cycle_->catchUp(loop_);
    lastCycleRun_ = cycle_->run();
    stopClock_ = lastCycleRun_.coveredMs;
    cycle_.reset();
}

// Known before the first note is played, rather than at the stop that would lose the recording.
void TembrixDlgCore::warnIfRecordingCannotBeWritten() {
    const std::string fault = outputFault(kRecordingFile);
    if (fault.empty()) return;
    logPrintf("ERROR: %s\n", fault.c_str());
    host.noticeBox(fault + "\nRelaying goes on, but its recording cannot be saved there.");
}

// The recording is complete and written before the devices close, whatever closing them does.
// A run in which no input arrived keeps no take and leaves "blahq.hp" as it was.
void TembrixDlgCore::OnStopRelay() {
    stopInCycle();
    resumeWanted_ = false;  // a stop of the user's own: no resuming by itself after it
    stopReason_ = StopReason::kByUser;
    if (!notices_.takes.empty()) {  // said until the first stop
        notices_.takes.clear();
        showNotice();
    }
    host.enableItem(dlg::kStopRelay, false);
    host.enableItem(dlg::kStartRelay, true);
    std::string error;
    recordingSaved = true;
    relay_.setSink(&loop_);  // the notes still sounding end on the devices
    recordingSaved = relay_.end(stopClock_.value_or(msClock()), &error) == 0;
    loop_.end();
    stopClock_.reset();
    m_pMidiIo->closeOutput();
    m_pMidiIo->closeInput();
    m_bPumping = 0;
    stopPending = false;
    // Logged where it failed; the recorder's message says what was kept, where, and what not.
    if (!recordingSaved) host.noticeBox(error);
    // The MIDI file beside a take loses nothing when it fails: the hex text is kept.
    if (!relay_.recorder().midiFault().empty()) host.noticeBox(relay_.recorder().midiFault());
}

// A device gone while relaying: the relay stops as "Stop Relay" stops it (the devices close, the
// recording is written), then the user is told which device went.
void TembrixDlgCore::stopForGoneDevice() {
    // The device by the name it was opened under (it has left the system's list by now).
    const auto named = [](const char* what, const std::string& name, int32_t index) {
        return std::string("The MIDI ") + what + " device " +
               (name.empty() ? std::to_string(index) : "\"" + name + "\"") + " is gone. ";
    };
    const std::string outName = m_selOutPort == midisys::kMapper
                                    ? host.comboText(dlg::kComboPortOut, entryFor(outEntries_, "", midisys::kMapper))
                                    : openOutName_;
    std::string text;
    if (m_pMidiIo->inputGone != 0) text += named("input", openInName_, m_selInPort);
    if (m_pMidiIo->outputGone != 0) text += named("output", outName, m_selOutPort);
    const bool jackGone = runOnJack_ && !midisys::jackServerRunning();
    if (jackGone) text = "The JACK server has gone. ";
    text += "Relaying has stopped; the recording is saved.";
    logPrintf("ERROR: %s\n", text.c_str());
    OnStopRelay();
    // When the recording could not be saved the stop has said so; the notice then says the rest.
    if (!recordingSaved) text = text.substr(0, text.rfind("Relaying")) + "Relaying has stopped.";
    // Relaying starts again by itself once the ports (and the server) are back (OnDevicesChanged).
    // Only the notice says it: a box would hold the dialog (and a run without a window would
    // end) until someone closes it, and what came back could not be relayed meanwhile.
    resumeWanted_ = true;
    awaitJack();
    stopReason_ = waitForJack_ ? StopReason::kNoServer : StopReason::kPortGone;
    notices_.relay =
        text + " It starts again by itself when " + (waitForJack_ ? "JACK is" : "the device is") + " back.\n";
    showNotice();
}

void TembrixDlgCore::postStopOnce() {
    if (stopPending) return;
    host.postCommand(m_stopCmd);
    stopPending = true;
}

// "OK" or "Cancel" while relaying: the stop is posted, then the message that brings the handler
// back once the loop has ended. True while relaying; a second press posts nothing more.
bool TembrixDlgCore::stopBeforeClosing(int message) {
    if (m_bPumping == 0) {
        closing = false;
        return false;
    }
    if (!closing) {
        postStopOnce();
        host.postUserMessage(message);
        closing = true;
    }
    return true;
}

void TembrixDlgCore::OnOK() {
    logPrintf("CTembrixDlg::OnOK() with m_bPumping %d.\n", m_bPumping);
    if (stopBeforeClosing(dlg::kMsgOk)) return;
    std::string error;
    if (writeSettings(error) != 0) {
        logPrintf("ERROR: %s\n", error.c_str());
        host.noticeBox(error + "\nThe settings were not saved.");
    }
    host.endDialog(dlg::kResultOk);
}

void TembrixDlgCore::OnCancel() {
    logPrintf("CTembrixDlg::OnCancel() with m_bPumping %d.\n", m_bPumping);
    if (stopBeforeClosing(dlg::kMsgCancel)) return;
    host.endDialog(dlg::kResultCancel);
}

void TembrixDlgCore::OnQuit() {
    logPrintf("CTembrixDlg::OnQuit() with settings %s.\n", settingsDirty() ? "changed" : "as saved");
    if (closing) return;  // OK or Cancel is under way
    if (!settingsDirty()) {
        OnCancel();
        return;
    }
    switch (host.askSaveChanges(saveChangesText(workFolder()))) {
    case DialogHost::SaveAnswer::kSave: OnOK(); break;
    case DialogHost::SaveAnswer::kDiscard: OnCancel(); break;
    case DialogHost::SaveAnswer::kStay: break;
    }
}

void TembrixDlgCore::restartIfPumping() {
    if (m_bPumping == 0 || stopPending || closing) return;
    postStopOnce();
    if (m_stopCmd == dlg::kStopRelay) host.postCommand(dlg::kStartRelay);
}

}  // namespace tembrix
