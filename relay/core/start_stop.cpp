// Starting and stopping the relay, "OK" and "Cancel", and the restart after a changed choice.
#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

#include "events/replace_file.h"
#include "log/debug_log.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"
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
    m_sentPatch = -1;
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
        m_pInAnchor = m_pInCursor = m_pMidiIo->inputList.get();
        m_pEngine->outputList.clear();
        m_pEngine->liveState.clear();
        m_pEngine->tunings.clear();
        m_pEngine->liveState.zeroVols();
        // Steps left from a glide that the last stop cut short would open the new recording
        // with a phantom gap.
        m_pRetuneQueue->clear();
        recorder_.begin(keepsTakes_, static_cast<int64_t>(std::time(nullptr)));
        keyboard.reset();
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
        const LiveViewState before = view_;  // the counts go on from run to run
        view_ = LiveViewState{};
        view_.inputEvents = before.inputEvents;
        view_.outputMessages = before.outputMessages;
        view_.running = 1;
        publishView();
        return true;
    }

    // Opening the input emptied its list: the old cursor points at nothing now.
    m_pInAnchor = m_pInCursor = nullptr;
    reportOpenFailure(ports, quiet);
    OnStopRelay();
    if (quiet) {  // a start of our own that failed: again when the ports change, or the server is back
        resumeWanted_ = true;
        awaitJack();
    }
    return false;
}

// The message box of a start whose devices did not both open: the text built as it always was,
// then for each device that failed which it is, why, and what to do. A start of our own (the
// ports changed) says it in the notice instead: nobody asked for it, and a box would stop the
// dialog until someone is there to close it.
void TembrixDlgCore::reportOpenFailure(const StartPorts& ports, bool quiet) {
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
    if (quiet) {
        notices_.relay = "Relaying has stopped. " + plain;
        showNotice();
        return;
    }
    host.messageBox(std::string(text) + "\n\n" + plain);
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
        if (m_pEngine->tunings.addTunFile(name.c_str(), &report, bendRangeToSend()) != 0)
            tuningProblems_.errors.push_back(report.error);
        for (std::string& warning : report.warnings) tuningProblems_.warnings.push_back(std::move(warning));
    }
    std::string text;
    for (const std::string& error : tuningProblems_.errors) text += "Not loaded: " + error + "\n";
    for (const std::string& warning : tuningProblems_.warnings) text += "Warning: " + warning + "\n";
    if (!text.empty()) host.noticeBox(text.substr(0, text.size() - 1));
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
    auto relay = std::make_unique<CycleRelay>(*this, *m_pMidiIo, *out, keepArrivals_);
    if (!relay->start(*cycleHost, m_pMidiIo->inHandle)) {
        logPrintf("GLITCH: the JACK cycle did not take the relay; it runs on the dialog's thread.\n");
        return false;
    }
    cycle_ = std::move(relay);
    logPrintf("Relaying inside the JACK process cycle.\n");
    return true;
}

void TembrixDlgCore::stopInCycle() {
    if (!cycle_) return;
    stoppingCycle_ = true;
    cycle_->stop();
    stoppingCycle_ = false;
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
    host.enableItem(dlg::kStopRelay, false);
    host.enableItem(dlg::kStartRelay, true);
    std::string error;
    recordingSaved = true;
    if (recorder_.running()) {
        releaseSoundingNotes();
        recordingSaved = recorder_.end(&error) == 0;
    }
    stopClock_.reset();
    m_pMidiIo->closeOutput();
    m_pMidiIo->closeInput();
    m_bPumping = 0;
    stopPending = false;
    view_.running = 0;
    publishView();
    // Logged where it failed; the recorder's message says what was kept, where, and what not.
    if (!recordingSaved) host.noticeBox(error);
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
    // When the recording could not be saved the stop has said so; this box then says the rest.
    if (!recordingSaved) text = text.substr(0, text.rfind("Relaying")) + "Relaying has stopped.";
    // Relaying starts again by itself once the ports (and the server) are back (OnDevicesChanged).
    resumeWanted_ = true;
    // A box would hold the dialog until someone closes it, and a server that is back could not
    // be relayed to meanwhile: for a lost server the notice alone says it.
    if (!awaitJack()) host.messageBox(text);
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

int TembrixDlgCore::restartIfPumping() {
    if (m_bPumping == 0 || stopPending || closing) return 0;
    postStopOnce();
    if (m_stopCmd == dlg::kStopRelay) host.postCommand(dlg::kStartRelay);
    return 0;
}

}  // namespace tembrix
