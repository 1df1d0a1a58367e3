// Starting and stopping the relay, "OK" and "Cancel", and the restart after a changed choice.
#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/midi_services/midi_services.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/tembrix_dlg_core.h"
#include "log/debug_log.h"

namespace tembrix {
namespace {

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
    logPrintf("This is CTembrixDlg::OnStartRelay() with m_selInPort %d, m_selOutPort %d.\n", m_selInPort,
              m_selOutPort);
    m_pMidiIo->closeOutput();
    m_pMidiIo->closeInput();
    if (beforeDevicesOpen) beforeDevicesOpen(settings_);
    m_pMidiIo->openInput(m_selInPort);
    m_pMidiIo->openOutput(m_selOutPort);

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
        host.enableItem(dlg::kStartRelay, false);
        host.enableItem(dlg::kStopRelay, true);
        m_bPumping = 1;
        m_stopCmd = dlg::kStopRelay;
        return true;
    }

    // Opening the input emptied its list: the old cursor points at nothing now.
    m_pInAnchor = m_pInCursor = nullptr;

    char text[128] = "";
    std::size_t used = 0;
    if (m_pMidiIo->inputOpen == 0)
        used += static_cast<std::size_t>(std::snprintf(text, sizeof text, " Input on %d", m_selInPort));
    if (m_pMidiIo->outputOpen == 0 && used < sizeof text) {
        const int n = std::snprintf(text + used, sizeof text - used, " Output on %d", m_selOutPort);
        used += static_cast<std::size_t>(n);
    }
    if (used < sizeof text) std::snprintf(text + used, sizeof text - used, " Not found!!");
    host.messageBox(text);
    OnStopRelay();
    return false;
}

void TembrixDlgCore::loadCheckedTunings() {
    runTuningFiles = checkedTuningFiles();
    for (const std::string& name : runTuningFiles) {
        const std::string cut = name.substr(0, 255);
        logPrintf("Going to load tuning file %s\n", cut.c_str());
        m_pEngine->tunings.addTunFile(cut.c_str());
    }
}

void TembrixDlgCore::OnStartRelay() {
    if (closing) return;  // a restart posted before "OK" or "Cancel": the dialog is ending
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
    cycle_->stop();
    lastCycleRun_ = cycle_->run();
    stopClock_ = lastCycleRun_.coveredMs;
    cycle_.reset();
}

// The recording is complete and written before the devices close, whatever closing them does.
// A run in which no input arrived keeps no take and leaves "blahq.hp" as it was.
void TembrixDlgCore::OnStopRelay() {
    stopInCycle();
    host.enableItem(dlg::kStopRelay, false);
    host.enableItem(dlg::kStartRelay, true);
    if (recorder_.running()) {
        releaseSoundingNotes();
        recorder_.end();
    }
    stopClock_.reset();
    m_pMidiIo->closeOutput();
    m_pMidiIo->closeInput();
    m_bPumping = 0;
    stopPending = false;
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
    writeSettings();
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
