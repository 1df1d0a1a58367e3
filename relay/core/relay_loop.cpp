// The relay loop: input events to the pitch-class channels, retune steps on time, everything
// sent recorded in the engine's outputList.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "events/bend_cents.h"
#include "events/controllers.h"
#include "events/event_from_byte.h"
#include "events/finish_free.h"
#include "events/hex_text_stream.h"
#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "events/text_settings.h"
#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/tembrix_dlg_core.h"
#include "tuning/state_for_event.h"

namespace tembrix {
namespace {

constexpr int kPercussionChannel = 9;  // the tenth, which no pitch class uses
constexpr int kBendCentre = 8192;

int keyOf(const MevBase& e) { return e.byteAt(1); }

// "FAILED to find note-on for note-off:" and the hex event text of an event, as writeMe writes it
// without a column counter, in the recording writer's layout, as one log line. It runs where the
// log is written (the JACK cycle's relay hands it over: it allocates). The payload: the event's
// delta (int32), then its bytes.
void writeUnpairedNoteOff(const uint8_t* payload, std::size_t n) {
    int32_t delta = 0;
    if (n <= sizeof delta) return;
    std::memcpy(&delta, payload, sizeof delta);
    std::unique_ptr<MevBase> e = eventFromByte(payload[sizeof delta]);
    if (!e) return;
    for (std::size_t i = sizeof delta + 1; i < n; ++i) e->doFeed(payload[i]);
    e->delta = delta;
    e->setPending(false);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) return;
    std::fputs("FAILED to find note-on for note-off:", stream);
    e->writeMe(stream, nullptr, TextSettings::writer());
    std::fputc('\n', stream);
    std::fclose(stream);
    logWrite(text, size);  // one line, written whole and at once
    std::free(text);
}

void logUnpairedNoteOff(const MevBase& e) {
    uint8_t payload[kDeferredPayload];
    std::memcpy(payload, &e.delta, sizeof e.delta);
    std::size_t n = sizeof e.delta;
    for (int i = 0; n < sizeof payload && i < e.byteCount(); ++i) payload[n++] = static_cast<uint8_t>(e.byteAt(i));
    logDeferred(writeUnpairedNoteOff, payload, n);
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
        for (long count = 0; host.onIdle(count) != 0; ++count) {}
        midisys::closeGoneSystems();  // a JACK server that went: ready for it to come back
        if (cycle_) {
            cycle_->service();  // the passes run in the JACK cycle
            if (m_bPumping != 0 && devicesGone()) stopForGoneDevice();
        } else {
            relayPass();
        }
        waitIfIdle();
    }
    openLog(1);
    logPrintf("Leaving watchNPump()...\n");
    return 1;
}

// Blocks the turn when it has nothing to do: no message, no complete input, no step due. The
// host wakes it for a window event or message, the input callback for an input event.
void TembrixDlgCore::waitIfIdle() {
    if (m_bPumping == 0 || host.peekMessage()) return;
    if (cycle_) {  // the cycle's relay wakes the host when it has news for the dialog
        host.waitForWork(-1);
        return;
    }
    if (inputWaiting()) return;
    recorder_.idle();  // what the journal holds in memory goes to disk before the wait
    int timeoutMs = -1;
    if (!m_pRetuneQueue->empty()) {
        timeoutMs = std::max(0, static_cast<int>(msDiff(firstStepDue(), msClock())));
        if (timeoutMs == 0) return;
    }
    host.waitForWork(timeoutMs);
}

bool TembrixDlgCore::inputWaiting() { return m_pInCursor != nullptr && m_pMidiIo->inputWaitingAfter(m_pInCursor); }

// The clock time at which the first step of the (not empty) retune queue falls due.
uint32_t TembrixDlgCore::firstStepDue() const {
    return static_cast<uint32_t>(m_pRetuneQueue->first()->delta) + m_pRetuneQueue->lastSend;
}

int TembrixDlgCore::relayPass() {
    passClock_.reset();
    return runPass();
}

int TembrixDlgCore::relayPassAt(uint32_t nowMs) {
    passClock_ = nowMs;
    runPass();
    passClock_.reset();
    return 1;
}

uint32_t TembrixDlgCore::now() const { return passClock_ ? *passClock_ : msClock(); }

int TembrixDlgCore::runPass() {
    if (passSettingsFollowDialog_)
        for (const NumericSetting& setting : kNumericSettings) passSettings_.*setting.field = settings_.*setting.field;
    passStart = now();
    if (m_sentPatch != patchToSend()) broadcastPatch();
    drainInput();
    freeConsumedInput();
    sendDueStep();
    recorder_.passEnded(now());
    publishView();
    // A device gone stops the relay, on the dialog's thread: in the JACK cycle the loop's turn
    // looks (watchNPump), and the stop's own catch-up passes leave it to the stop.
    if (passObserver_ == nullptr && !stoppingCycle_ && m_bPumping != 0 && devicesGone()) stopForGoneDevice();
    return 1;
}

std::optional<uint32_t> TembrixDlgCore::workDueFrom(uint32_t from) const {
    if (m_sentPatch != patchToSend()) return from;
    if (m_pRetuneQueue->empty()) return std::nullopt;
    const uint32_t due = firstStepDue();
    return msDiff(due, from) > 0 ? due : from;
}

void TembrixDlgCore::setPassSetting(std::size_t numericIndex, int32_t value) {
    if (numericIndex < kNumericSettingCount) passSettings_.*kNumericSettings[numericIndex].field = value;
}

// What the pass leaves for the live view: the bend each channel carries, as it is sent (the wheel
// centred), and which pitch classes sound. Real-time safe.
void TembrixDlgCore::publishView() {
    const PitchStateAnch& live = m_pEngine->liveState;
    view_.bendRangeSemitones = bendRangeToSend();
    view_.soundingMask = 0;
    for (int p = 0; p < kPitchClasses; ++p) {
        view_.bend14[static_cast<std::size_t>(p)] =
            static_cast<int16_t>(bend14OfEngineBend(live.bends[p], view_.bendRangeSemitones));
        if (live.vols[p] > 0) view_.soundingMask = static_cast<uint16_t>(view_.soundingMask | (1u << p));
    }
    liveView_.publish(view_);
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
    sendBendRange();
    m_sentPatch = patchToSend();
    resetPitchState();
}

// Registered parameter 0/0 set to the bend range on each of the 12 channels, then deselected,
// so that neither a later data entry nor the synth's own default changes it.
void TembrixDlgCore::sendBendRange() {
    using namespace controller;
    const int range = bendRangeToSend();
    for (int i = 0; i < kPitchClasses; ++i) {
        const int status = 0xB0 + pcChannel(i);
        const int messages[][2] = {{kRpnMsb, kRpnBendRange}, {kRpnLsb, kRpnBendRange}, {kDataEntryMsb, range},
                                   {kDataEntryLsb, 0},       {kRpnMsb, kRpnNull},      {kRpnLsb, kRpnNull}};
        for (const auto& [number, value] : messages) {
            auto control = std::make_unique<MevControl>(status, 3);
            control->doFeed(number);
            control->doFeed(value);
            control->delta = 0;
            control->setPending(false);
            MevBase* e = control.get();
            m_pEngine->outputList.linkAtEnd(std::move(control));
            send(*e);
        }
    }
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
        if (passObserver_ != nullptr) passObserver_->beforeInput();
        relayEvent(std::move(s.clone));
        ++view_.inputEvents;
        m_pInCursor = s.event;
    }
}

// At most one retune step a pass; the next one's time counts from this one's due time, not
// from now, so the steps keep their spacing.
void TembrixDlgCore::sendDueStep() {
    if (m_pRetuneQueue->empty()) return;
    const uint32_t due = firstStepDue();
    if (msDiff(due, now()) > 0) return;
    if (passObserver_ != nullptr) passObserver_->beforeStep();
    PitchState* f = m_pRetuneQueue->first();
    recorder_.stepDue(due);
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
    recorder_.inputArrived(c->delta, passStart);
    c->delta = 0;
    std::unique_ptr<MevBase> finished = finishFree(std::move(c));
    if (!finished) return;
    MevBase* e = finished.get();
    if (!e->isA(kChannelVoice)) {
        m_pEngine->outputList.linkAtEnd(std::move(finished));  // recorded, not sent
        return;
    }
    if (passSettings_.percussionThrough != 0 && e->getChannel() == kPercussionChannel) {
        m_pEngine->outputList.linkAtEnd(std::move(finished));  // as it came, and nothing else
        send(*e);
        // Unpaired, but the latest note-on of any key for a later note-off's rebend window, as
        // for every note-on the recording holds.
        if (e->isNoteOn()) recorder_.notes().noteOnElsewhere(recorder_.recordedMs());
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
        if (dropsControl(*e)) break;  // neither recorded nor sent
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        send(*e);
        sendCopies(e);
        followControl(*e);
        break;
    case MevChnPres::kType:
        // on its own channel and copied to the 12, as controllers
        m_pEngine->outputList.linkAtEnd(std::move(finished));
        send(*e);
        sendCopies(e);
        break;
    case MevPchBend::kType:
        // The retuning owns the bends: the wheel is neither recorded nor sent, but may shift them.
        if (passSettings_.pitchWheel != 0) followWheel(*e);
        break;
    default: break;
    }
}

// The sustain pedal unless it is relayed, and a data entry while the pitch-bend range is
// selected on its input channel: the range is the relay's.
bool TembrixDlgCore::dropsControl(const MevBase& e) const {
    const int number = e.byteAt(1);
    if (number == controller::kSustain) return passSettings_.sustainPedal == 0;
    return controller::isDataEntry(number) && keyboard.bendRangeSelected(e.getChannel());
}

// What a relayed controller changes besides the synth: the parameter selection of its input
// channel, the pedal, and after a reset of all controllers (which centres the synth's bends)
// the bends of the live state sent again.
void TembrixDlgCore::followControl(const MevBase& e) {
    const int number = e.byteAt(1);
    keyboard.followSelection(e.getChannel(), number, e.byteAt(2));
    if (number == controller::kSustain) keyboard.followPedal(e.byteAt(2), m_pEngine->liveState.vols);
    if (number == controller::kResetAllControllers) sendBends(m_pEngine->liveState, 1);
}

// The wheel's new offset from its centre, on every channel at once.
void TembrixDlgCore::followWheel(const MevBase& e) {
    const int bend14 = static_cast<const MevPchBend&>(e).bend14();
    if (bend14 < 0) return;
    keyboard.wheelOffset = bend14 - kBendCentre;
    sendBends(m_pEngine->liveState, 1);
}

// A failed send is logged once, by the MidiIo, with its result's text. Once the output is gone
// nothing more is sent; the pass ends and stops the relay.
void TembrixDlgCore::send(MevBase& e) {
    if (m_pMidiIo->outputGone != 0) return;
    ++view_.outputMessages;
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
    recorder_.notes().noteOn(e->getChannel(), keyOf(*e), velocity, recorder_.recordedMs());
    m_pEngine->liveState.vols[p] += velocity;
    retune();
}

// The note-off ends the latest note-on of its channel and key that no note-off ended yet, as a
// walk back through the recording would find it; the index answers at once.
void TembrixDlgCore::relayNoteOff(MevBase* e) {
    const int p = keyOf(*e) % 12;
    e->setChannel(pcChannel(p));
    stateForEvent(e);
    send(*e);

    const int64_t sinceNoteOn = recorder_.notes().sinceLatestNoteOn(recorder_.recordedMs());
    const NoteIndex::Match match = recorder_.notes().noteOff(e->getChannel(), keyOf(*e));
    // One line, however many ended note-ons of the key the walk back would have met: a panic of
    // note-offs late in a long run would otherwise write a line per note ever played.
    if (match.alreadyUsed == 1) logPrintf("note-on for note-off ALREADY USED.\n");
    if (match.alreadyUsed > 1) logPrintf("note-on for note-off ALREADY USED (%d times).\n", match.alreadyUsed);
    if (!match.found) {
        logUnpairedNoteOff(*e);
        return;
    }
    if (keyboard.pedalDown()) {
        // Still sounding: its volume goes when the pedal goes up, and the next note-on retunes.
        keyboard.hold(p, match.velocity);
        return;
    }
    // After a patch change zeroed the vols, a note held across it must not drive them negative.
    double& vol = m_pEngine->liveState.vols[p];
    vol = std::max(0.0, vol - match.velocity);
    if (sinceNoteOn < passSettings_.rebendWithinMs) retune();
}

// The notes still sounding at the stop end there, in the recording too: after the gap up to the
// stop, one note-off (velocity 0x40) per note-on sent and not yet ended, by channel and key.
void TembrixDlgCore::releaseSoundingNotes() {
    if (m_pMidiIo->outputOpen == 0) return;
    int released = 0;
    for (int channel = 0; channel < 16; ++channel) {
        for (int key = 0; key < 128; ++key) {
            for (int n = m_pMidiIo->sounding[channel][key]; n > 0; --n) {
                if (released++ == 0) recorder_.gapTo(stopClock_.value_or(msClock()));
                auto off = std::make_unique<MevNoteOff>(0x80 + channel, 3);
                off->doFeed(key);
                off->doFeed(0x40);
                off->delta = 0;
                off->setPending(false);
                MevBase* sent = off.get();
                m_pEngine->outputList.linkAtEnd(std::move(off));
                send(*sent);
            }
        }
    }
    if (released > 0) logPrintf("Sent %d note-offs for notes still sounding.\n", released);
}

void TembrixDlgCore::relayProgramChange(MevBase* e) {
    send(*e);
    sendCopies(e);
    passSettings_.gmPatch = m_sentPatch = e->byteAt(1);
    if (passObserver_ != nullptr)
        passObserver_->patchFromInput(passSettings_.gmPatch);
    else
        takePatchFromInput(passSettings_.gmPatch);
    resetPitchState();
}

void TembrixDlgCore::retune() {
    RetuneQueue& queue = *m_pRetuneQueue;
    const RelaySettings& s = passSettings_;
    if (m_pEngine->planRetune(queue, s.transitionMs, s.stepIntervalMs, s.centerTuning, s.silentRetuning,
                              s.steadyTuning) == 0)
        viewChosen(*m_pEngine->lastChosen());
    queue.lastSend = passStart;
    if (!queue.empty() && queue.first()->delta == 0) {
        sendBends(*queue.first(), 0);
        queue.dropFirst();
    }
}

// The tuning a retune chose, for the live view: its file name cut to what the view holds, and
// its key. Copies into the view's own bytes: no allocation.
void TembrixDlgCore::viewChosen(const Tuning& chosen) {
    const char* name = chosen.name() != nullptr ? chosen.name() : "";
    std::strncpy(view_.tuningFile, name, sizeof view_.tuningFile - 1);
    view_.tuningFile[sizeof view_.tuningFile - 1] = '\0';
    view_.key = static_cast<int16_t>(chosen.key());
    ++view_.retunes;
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
    for (int i = 0; i < kPitchClasses; ++i) {
        if (force == 0 && (live.vols[i] <= 0 || live.bends[i] == step.bends[i])) continue;
        live.bends[i] = step.bends[i];
        const int channel = pcChannel(i);
        auto bend = std::make_unique<MevPchBend>(0xE0 + channel, 3);
        bend->delta = 0;
        setLoopBend(*bend, step.bends[i]);
        bend->setPending(false);
        MevBase* b = bend.get();
        output.linkAtEnd(std::move(bend));
        send(*b);
    }
    stateForEvent(output.last());
    return 0;
}

// The bend the loop sends for an engine bend: at the bend range, shifted by the pitch wheel.
void TembrixDlgCore::setLoopBend(MevPchBend& bend, double amount) const {
    bend.setBend(amount, bendRangeToSend());
    if (passSettings_.pitchWheel != 0 && keyboard.wheelOffset != 0)
        bend.setBend14(bend.bend14() + keyboard.wheelOffset);
}

void TembrixDlgCore::takePatchFromInput(int32_t program) {
    m_gmPatch = program;
    host.selectComboEntry(dlg::kComboPatch, program);
}

int32_t TembrixDlgCore::patchToSend() const {
    // A larger number would put a status byte where the program number goes.
    return std::clamp(passSettings_.gmPatch, 0, 127);
}

int32_t TembrixDlgCore::bendRangeToSend() const {
    const NumericSetting& range = numericSetting(&RelaySettings::bendRangeSemitones);
    return std::clamp(passSettings_.bendRangeSemitones, range.min, range.max);
}

}  // namespace tembrix
