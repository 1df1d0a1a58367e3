// The relay loop: the dialog's thread runs the relay's passes on the MIDI devices between its
// messages, or, while the relay runs in the JACK cycle, only keeps the dialog.
#include <algorithm>

#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {

void TembrixDlgCore::watchNPump() {
    while (m_bPumping != 0) {
        pollCancelRequest();
        while (host.peekMessage()) {
            if (host.pumpMessage() == 0) {
                // The quit message: stop the relay as "Stop Relay" would, so the devices close
                // and the recording is written before the loop ends.
                OnStopRelay();
                host.postQuit(1);
                break;
            }
            if (m_bPumping == 0) break;
        }
        for (long count = 0; host.onIdle(count) != 0; ++count) {}
        midisys::closeGoneSystems();  // a JACK server that went: ready for it to come back
        if (cycle_) {
            serviceCycle();  // the passes run in the JACK cycle
            if (m_bPumping != 0 && devicesGone()) stopForGoneDevice();
        } else {
            relayPass();
        }
        waitIfIdle();
    }
    openLog(1);
    logPrintf("Leaving watchNPump()...\n");
}

// Blocks the turn when it has nothing to do: no message, no complete input, no step due. The
// host wakes it for a window event or message, the input callback for an input event.
void TembrixDlgCore::waitIfIdle() {
    if (m_bPumping == 0 || host.peekMessage()) return;
    if (cycle_) {  // the cycle's relay wakes the host when it has news for the dialog
        host.waitForWork(-1);
        return;
    }
    if (loop_.inputWaiting()) return;
    relay_.recorder().idle();  // what the journal holds in memory goes to disk before the wait
    int timeoutMs = -1;
    if (const std::optional<uint32_t> due = relay_.workDueFrom(msClock())) {
        timeoutMs = std::max(0, static_cast<int>(msDiff(*due, msClock())));
        if (timeoutMs == 0) return;
    }
    host.waitForWork(timeoutMs);
}

void TembrixDlgCore::relayPass() {
    loop_.pass(settings_);
    afterPass();
}

void TembrixDlgCore::relayPassAt(uint32_t nowMs) {
    loop_.pass(settings_, nowMs);
    afterPass();
}

// An input program change reaches the patch list; a device gone stops the relay (the stop's own
// passes leave it to the stop).
void TembrixDlgCore::afterPass() {
    if (const std::optional<int32_t> patch = relay_.takeInputPatch()) takePatchFromInput(*patch);
    if (m_bPumping != 0 && devicesGone()) stopForGoneDevice();
}

void TembrixDlgCore::serviceCycle() {
    while (const std::optional<int32_t> patch = cycle_->takePatch()) takePatchFromInput(*patch);
    cycle_->updateSettings(settings_);
}

void TembrixDlgCore::takePatchFromInput(int32_t program) {
    m_gmPatch = program;
    host.selectComboEntry(dlg::kComboPatch, program);
    noteSettingsChange();  // no handler ran: a session manager hears of it here, window or none
}

}  // namespace tembrix
