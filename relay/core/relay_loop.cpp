// The relay loop: input events to the pitch-class channels, retune steps on time, everything
// sent recorded in the engine's outputList.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "events/finish_free.h"
#include "events/hex_event_file.h"
#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "events/text_settings.h"
#include "platform/midi_services/clock.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/tembrix_dlg_core.h"
#include "log/debug_log.h"
#include "tuning/state_for_event.h"

namespace tembrix {
namespace {

constexpr int kSustainController = 64;

int keyOf(const MevBase& e) { return e.byteAt(1); }

// A delta-time event carrying ms, ready to be appended.
std::unique_ptr<MevBase> timeGap(int32_t ms) {
    auto gap = std::make_unique<MevDT>();
    gap->delta = ms;
    gap->setPending(false);
    return gap;
}

// The hex event text of e to the debug log, as writeMe writes it without a column counter, and a
// line feed so that the next log line stands on its own. writeMe follows the process-wide text
// settings, which until the first recording is written would give the raw bytes; the text is
// made with the recording writer's settings, and the settings are left as they were.
void logEventText(const MevBase& e) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) return;
    const TextSettings saved = textSettings();
    MevAnch none;
    HexEventFile("", &none).writeTo(stream);  // takes the writer's settings; writes nothing
    e.clone()->writeMe(stream, nullptr);
    textSettings() = saved;
    std::fclose(stream);
    logWrite(text, size);
    logWrite("\n", 1);
    std::free(text);
}

}  // namespace

int TembrixDlgCore::watchNPump() {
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
        for (long count = 0; host.onIdle(count) != 0; ++count) {
        }
        relayPass();
        waitIfIdle();
    }
    openLog(1);
    logPrintf("Leaving watchNPump()...\n");
    return 1;
}

// Blocks the turn when it has nothing to do: no message, no complete input, no step due. The
// host wakes it for a window event or message, the input callback for an input event.
void TembrixDlgCore::waitIfIdle() {
    if (m_bPumping == 0 || host.peekMessage() || inputWaiting()) return;
    int timeoutMs = -1;
    if (!m_pRetuneQueue->empty()) {
        timeoutMs = std::max(0, static_cast<int>(msDiff(firstStepDue(), msClock())));
        if (timeoutMs == 0) return;
    }
    host.waitForWork(timeoutMs);
}

bool TembrixDlgCore::inputWaiting() {
    return m_pInCursor != nullptr && m_pMidiIo->inputWaitingAfter(m_pInCursor);
}

// The clock time at which the first step of the (not empty) retune queue falls due.
uint32_t TembrixDlgCore::firstStepDue() const {
    return static_cast<uint32_t>(m_pRetuneQueue->first()->delta) + m_pRetuneQueue->lastSend;
}

int TembrixDlgCore::relayPass() {
    passStart = msClock();
    if (m_sentPatch != patchToSend()) broadcastPatch();
    drainInput();
    freeConsumedInput();
    sendDueStep();
    if (m_bPumping != 0 && (m_pMidiIo->inputGone != 0 || m_pMidiIo->outputGone != 0)) stopForGoneDevice();
    return 1;
}

void TembrixDlgCore::broadcastPatch() {
    for (int i = 0; i < kPitchClasses; ++i) {
        auto change = std::make_unique<MevProgChg>(0xC0 + pcChannel(i), 2);
        change->doFeed(patchToSend());
        change->delta = 0;
        change->setPending(false);
        MevBase* e = change.get();
        m_pEngine->outputList.linkAtEnd(std::move(change));
        send(*e);
    }
    m_sentPatch = patchToSend();
    resetPitchState();
}

// Every complete event after the cursor, in order; an event the callback has not completed
// yet stops the drain until a later pass.
void TembrixDlgCore::drainInput() {
    while (m_pInCursor != nullptr) {
        MidiIo::NextInput s = m_pMidiIo->cloneNextInput(m_pInCursor);
        if (s.event == nullptr) break;  // the cursor stands last, before m_pInAnchor
        if (s.clone == nullptr) {       // the callback has not completed it yet
            logPrintf("I'm saving y'r ass!\n");
            break;
        }
        relayEvent(std::move(s.clone));
        m_pInCursor = s.event;
    }
}

// At most one retune step a pass; the next one's time counts from this one's due time, not
// from now, so the steps keep their spacing.
void TembrixDlgCore::sendDueStep() {
    if (m_pRetuneQueue->empty()) return;
    const uint32_t due = firstStepDue();
    if (msDiff(due, msClock()) > 0) return;
    PitchState* f = m_pRetuneQueue->first();
    m_pRetuneQueue->delta += f->delta;  // usedUp
    sendBends(*f, 0);
    m_pRetuneQueue->dropFirst();
    m_pRetuneQueue->lastSend = due;
}

// The input list would otherwise grow for as long as the input is open (a keyboard sending
// MIDI clock adds dozens of events a second). The event under the cursor stays: the next one
// is found from it.
void TembrixDlgCore::freeConsumedInput() {
    if (m_pInCursor == nullptr || m_pInCursor == m_pInAnchor) return;
    m_pMidiIo->freeInputBefore(m_pInCursor);
}

void TembrixDlgCore::relayEvent(std::unique_ptr<MevBase> c) {
    RetuneQueue& queue = *m_pRetuneQueue;
    const int32_t deeTee = c->delta;
    const int32_t usedUp = queue.delta;
    queue.delta = 0;
    if (usedUp > deeTee) {
        logPrintf("GLITCH: deeTee %ld; usedUp %ld.\n", static_cast<long>(deeTee), static_cast<long>(usedUp));
    } else if (usedUp < deeTee) {
        m_pEngine->outputList.linkAtEnd(timeGap(deeTee - usedUp));
    }

    c->delta = 0;
    std::unique_ptr<MevBase> finished = finishFree(std::move(c));
    if (!finished) return;
    MevBase* e = finished.get();
    if (!e->isA(kChannelVoice)) {
        m_pEngine->outputList.linkAtEnd(std::move(finished));  // recorded, not sent
        return;
    }
    switch (e->typeCode()) {
    case MevNoteOff::kType:
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        relayNoteOff(e);
        break;
    case MevNoteOn::kType:
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        relayNoteOn(e);
        break;
    case MevAftTch::kType:
        e->setChannel(pcChannel(keyOf(*e) % 12));
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        send(*e);
        break;
    case MevProgChg::kType:
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        relayProgramChange(e);
        break;
    case MevControl::kType:
        if (e->byteAt(1) == kSustainController) break;  // dropped: neither recorded nor sent
        [[fallthrough]];
    case MevChnPres::kType:
        // controllers and channel pressure: on their own channel and copied to the 12
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        send(*e);
        sendCopies(e);
        break;
    default: break;  // pitch bend: the retuning owns the bends
    }
}

// A failed send is logged once, by the MidiIo, with its result's text. Once the output is gone
// nothing more is sent; the pass ends and stops the relay.
void TembrixDlgCore::send(MevBase& e) {
    if (m_pMidiIo->outputGone != 0) return;
    (void)m_pMidiIo->sendEvent(e);
}

void TembrixDlgCore::sendCopies(MevBase* e) {
    for (int i = 0; i < kPitchClasses; ++i) {
        const int channel = pcChannel(i);
        if (channel == e->getChannel()) continue;
        std::unique_ptr<MevBase> copy = e->clone();
        copy->delta = 0;
        copy->setChannel(channel);
        MevBase* c = copy.get();
        m_pEngine->outputList.linkAtEnd(std::move(copy));
        send(*c);
    }
}

void TembrixDlgCore::relayNoteOn(MevBase* e) {
    const int velocity = e->byteAt(2);
    const int p = keyOf(*e) % 12;
    e->setChannel(pcChannel(p));
    stateForEvent(e);
    send(*e);
    m_pEngine->liveState.vols[p] += velocity;
    retune();
}

void TembrixDlgCore::relayNoteOff(MevBase* e) {
    const int p = keyOf(*e) % 12;
    e->setChannel(pcChannel(p));
    stateForEvent(e);
    send(*e);

    // Gaps of a long recording add up beyond the int32 range.
    int64_t sum = 0;
    int64_t h = -1;
    MevBase* anchor = &m_pEngine->outputList;
    for (MevBase* g = e->prev; g != anchor; g = g->prev) {
        sum += g->next->delta;
        if (!g->isNoteOn()) continue;
        if (h < 0) h = sum;
        if (g->getChannel() != e->getChannel() || keyOf(*g) != keyOf(*e)) continue;
        if (g->pairedOff == nullptr) {
            pairNotes(g, e);
            break;
        }
        logPrintf("note-on for note-off ALREADY USED.\n");
    }
    if (e->pairedOn == nullptr) {
        logPrintf("FAILED to find note-on for note-off:");
        logEventText(*e);
        return;
    }
    const MevBase& n = *e->pairedOn;
    // After a patch change zeroed the vols, a note held across it must not drive them negative.
    double& vol = m_pEngine->liveState.vols[keyOf(n) % 12];
    vol = std::max(0.0, vol - n.byteAt(2));
    if (h < m_msecBackon) retune();
}

void TembrixDlgCore::relayProgramChange(MevBase* e) {
    send(*e);
    sendCopies(e);
    m_gmPatch = m_sentPatch = e->byteAt(1);
    host.selectComboEntry(dlg::kComboPatch, m_gmPatch);
    resetPitchState();
}

void TembrixDlgCore::retune() {
    RetuneQueue& queue = *m_pRetuneQueue;
    m_pEngine->planRetune(queue, m_msecRetune, m_msecSlice, m_ctrTune, m_silentTune);
    queue.lastSend = passStart;
    if (!queue.empty() && queue.first()->delta == 0) {
        sendBends(*queue.first(), 0);
        queue.dropFirst();
    }
}

void TembrixDlgCore::resetPitchState() {
    PitchStateAnch& live = m_pEngine->liveState;
    live.zeroVols();
    live.zeroBends();
    sendBends(live, 1);
}

int TembrixDlgCore::sendBends(PitchState& step, int32_t force) {
    PitchStateAnch& live = m_pEngine->liveState;
    MevAnch& output = m_pEngine->outputList;
    if (step.delta > 0) output.linkAtEnd(timeGap(step.delta));
    for (int i = 0; i < kPitchClasses; ++i) {
        if (force == 0 && (live.vols[i] <= 0 || live.bends[i] == step.bends[i])) continue;
        live.bends[i] = step.bends[i];
        const int channel = pcChannel(i);
        auto bend = std::make_unique<MevPchBend>(0xE0 + channel, 3);
        bend->delta = 0;
        bend->setBend(step.bends[i], 2);
        bend->setPending(false);
        MevBase* b = bend.get();
        output.linkAtEnd(std::move(bend));
        send(*b);
    }
    stateForEvent(output.last());
    return 0;
}

int32_t TembrixDlgCore::patchToSend() const {
    // A larger number would put a status byte where the program number goes.
    return std::clamp(m_gmPatch, 0, 127);
}

}  // namespace tembrix
