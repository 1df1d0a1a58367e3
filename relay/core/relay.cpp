// The relay's passes: input events to the pitch-class channels, retune steps on time, everything
// sent recorded in the engine's recording.
#include "relay/core/relay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "events/bend_cents.h"
#include "events/controllers.h"
#include "events/event_from_byte.h"
#include "events/finish_free.h"
#include "events/hex_text_stream.h"
#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"
#include "events/text_settings.h"
#include "log/debug_log.h"
#include "midi/input_message.h"
#include "platform/midi_services/clock.h"
#include "relay/core/relay_sink.h"
#include "tuning/state_for_event.h"
#include "tuning/tuning_list.h"

namespace tembrix {
namespace {

constexpr int kPercussionChannel = 9;  // the tenth, which no pitch class uses
constexpr int kBendCentre = 8192;
constexpr int kMpeManager = 0;  // the lower zone's manager channel; pitch class p on p + 1
constexpr int kMpeMembers = 12;
// A real-time octave tuning message in its 2-byte form, for every channel but 9: its 8 bytes of
// head, then 2 per pitch class (C first) and F7.
constexpr uint8_t kOctaveTuningHead[] = {0xF0, 0x7F, 0x7F, 0x08, 0x09, 0x03, 0x7B, 0x7F};
constexpr int kOctaveTuningBytes = static_cast<int>(sizeof kOctaveTuningHead) + 2 * kPitchClasses + 1;
// MPE's configuration message: registered parameter 6 on the manager channel set to the
// number of member channels, then deselected.
constexpr int kMpeZone[][2] = {{controller::kRpnMsb, 0x00},
                               {controller::kRpnLsb, 0x06},
                               {controller::kDataEntryMsb, kMpeMembers},
                               {controller::kRpnMsb, controller::kRpnNull},
                               {controller::kRpnLsb, controller::kRpnNull}};

int keyOf(const MevBase& e) { return e.byteAt(1); }

// "FAILED to find note-on for note-off:" and the hex event text of the first unpaired note-off of
// a pass, as writeMe writes it without a column counter, and how many more the pass had, as one
// log line, in the recording writer's layout. It runs where the log is written (a
// pass in the JACK cycle hands it over: it allocates). The payload: the count of the others
// (int32), the event's delta (int32), then its bytes.
void writeUnpairedNoteOffs(const uint8_t* payload, std::size_t n) {
    int32_t more = 0, delta = 0;
    if (n <= sizeof more + sizeof delta) return;
    std::memcpy(&more, payload, sizeof more);
    std::memcpy(&delta, payload + sizeof more, sizeof delta);
    const std::size_t at = sizeof more + sizeof delta;
    std::unique_ptr<MevBase> e = eventFromByte(payload[at]);
    if (!e) return;
    for (std::size_t i = at + 1; i < n; ++i) e->doFeed(payload[i]);
    e->delta = delta;
    e->setPending(false);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) return;
    std::fputs("FAILED to find note-on for note-off:", stream);
    e->writeMe(stream, nullptr, TextSettings::writer());
    if (more > 0) std::fprintf(stream, "(and %d more in this pass)", static_cast<int>(more));
    std::fputc('\n', stream);
    std::fclose(stream);
    logWrite(text, size);  // one line, written whole and at once
    std::free(text);
}

// A message the relay makes itself: its bytes fed, complete, at the time of the one before. None
// when the block pools are dry on the process thread.
template <class Event>
std::unique_ptr<MevBase> made(int status, int size, std::initializer_list<int> data) {
    auto e = std::make_unique<Event>(status, size);
    if (!e || !e->hasBuffer(size)) return nullptr;
    for (int byte : data) e->doFeed(byte);
    e->delta = 0;
    e->setPending(false);
    return e;
}

}  // namespace

Relay::Relay()
    : engine_(std::make_unique<TuningEngine>()), queue_(std::make_unique<RetuneQueue>()), recorder_(*engine_) {}

Relay::~Relay() = default;

// --- Settings ---

void Relay::setSettings(const RelaySettings& settings) {
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) setSetting(i, settings.*kNumericSettings[i].field);
}

void Relay::setSetting(std::size_t numericIndex, int32_t value) {
    if (numericIndex >= kNumericSettingCount) return;
    int32_t RelaySettings::*field = kNumericSettings[numericIndex].field;
    const int32_t before = settings_.*field;
    settings_.*field = value;
    if (value == before) return;
    // The synth learns a range from the broadcast only.
    if (field == &RelaySettings::bendRangeSemitones) sentPatch_ = -1;
    // No controller 64 gets through any more, so none would let go of what the pedal holds.
    if (field == &RelaySettings::sustainPedal && value == 0) keyboard_.followPedal(0, engine_->liveState.vols);
    // A wheel turned on again starts centred.
    if (field == &RelaySettings::pitchWheel && value == 0) keyboard_.wheelOffset = 0;
    // Another layout starts with its own broadcast.
    if (field == &RelaySettings::outputLayout) sentPatch_ = -1;
}

OutputLayout Relay::layout() const { return static_cast<OutputLayout>(std::clamp(settings_.outputLayout, 0, 2)); }

InputFilter Relay::inputFilter() const { return {settings_.eatChannelPressure != 0, settings_.pitchWheel != 0}; }

int32_t Relay::bendRangeToSend() const {
    if (layout() == OutputLayout::kTuningStandard) return 1;
    const NumericSetting& range = numericSetting(&RelaySettings::bendRangeSemitones);
    return std::clamp(settings_.bendRangeSemitones, range.min, range.max);
}

// A larger number would put a status byte where the program number goes.
int32_t Relay::patchToSend() const { return std::clamp(settings_.gmPatch, 0, 127); }

// --- A run ---

void Relay::begin(bool keepTake, int64_t startSeconds) {
    sentPatch_ = -1;
    engine_->clearRecording();
    engine_->liveState.clear();
    engine_->tunings.clear();
    engine_->liveState.zeroVols();
    // Steps left from a glide that the last stop cut short would open the new recording with a
    // phantom gap.
    queue_->clear();
    recorder_.begin(keepTake, startSeconds);
    keyboard_.reset();
    inputPatch_.reset();
    for (auto& channel : sounding_) std::fill(std::begin(channel), std::end(channel), uint8_t{0});
    const LiveViewState before = view_;  // the counts go on from run to run
    view_ = LiveViewState{};
    view_.inputEvents = before.inputEvents;
    view_.outputMessages = before.outputMessages;
    view_.running = 1;
    publishView();
}

int Relay::loadTuningFile(const std::string& path, TunFileReport* report) {
    return engine_->tunings.addTunFile(path.c_str(), report, bendRangeToSend());
}

int Relay::end(uint32_t stopMs, std::string* error) {
    int result = 0;
    noteOffLog_.flush();
    if (recorder_.running()) {
        releaseSoundingNotes(stopMs);
        result = recorder_.end(error);
    }
    view_.running = 0;
    publishView();
    return result;
}

// The notes still sounding at the stop end there, in the recording too: after the gap up to the
// stop, one note-off (velocity 0x40) per note-on sent and not yet ended, by channel and key.
void Relay::releaseSoundingNotes(uint32_t stopMs) {
    passStart_ = stopMs;
    baseOffset_ = offset_ = 0;
    int released = 0;
    for (int channel = 0; channel < 16; ++channel) {
        for (int key = 0; key < 128; ++key) {
            for (int n = sounding_[channel][key]; n > 0; --n) {
                if (released++ == 0) recorder_.gapTo(stopMs);
                recordAndSend(made<MevNoteOff>(0x80 + channel, 3, {key, 0x40}));
            }
        }
    }
    if (released > 0) logPrintf("Sent %d note-offs for notes still sounding.\n", released);
}

// --- The passes ---

void Relay::beginPass(uint32_t ms, uint32_t offset) {
    passStart_ = ms;
    baseOffset_ = offset_ = offset;
    if (sentPatch_ != patchToSend()) broadcastPatch();
}

void Relay::input(std::unique_ptr<MevBase> c, uint32_t offset) {
    offset_ = offset;
    ++view_.inputEvents;
    recorder_.inputArrived(c->delta, passStart_);
    c->delta = 0;
    std::unique_ptr<MevBase> finished = finishFree(std::move(c));
    if (!finished) return;
    MevBase* e = finished.get();
    if (!e->isA(kChannelVoice)) {
        record(std::move(finished));  // recorded, not sent
        return;
    }
    // In an MPE zone channel 9 is a member channel like the others.
    if (settings_.percussionThrough != 0 && e->getChannel() == kPercussionChannel && layout() != OutputLayout::kMpe) {
        recordAndSend(std::move(finished));  // as it came, and nothing else
        // Unpaired, but the latest note-on of any key for a later note-off's rebend window, as
        // for every note-on the recording holds.
        if (e->isNoteOn()) recorder_.notes().noteOnElsewhere(recorder_.recordedMs());
        return;
    }
    switch (e->typeCode()) {
    case MevNoteOff::kType:
        record(std::move(finished));
        relayNoteOff(e);
        break;
    case MevNoteOn::kType:
        record(std::move(finished));
        relayNoteOn(e);
        break;
    case MevAftTch::kType:
        e->setChannel(channelOf(keyOf(*e) % 12, *e));
        recordAndSend(std::move(finished));
        break;
    case MevProgChg::kType:
        record(std::move(finished));
        relayProgramChange(e);
        break;
    case MevControl::kType: relayControl(std::move(finished)); break;
    case MevChnPres::kType: relayChannelWide(std::move(finished)); break;
    case MevPchBend::kType: relayWheel(std::move(finished)); break;
    default: break;
    }
}

void Relay::endPass(uint32_t ms) {
    offset_ = std::max(offset_, baseOffset_);
    sendDueStep(ms);
    noteOffLog_.flush();
    recorder_.passEnded(ms);
    publishView();
}

void Relay::NoteOffLog::unpaired(const MevBase& e) {
    if (unpaired_++ > 0) return;
    firstSize_ = 0;
    for (int i = 0; firstSize_ < sizeof first_ && i < e.byteCount(); ++i)
        first_[firstSize_++] = static_cast<uint8_t>(e.byteAt(i));
    firstDelta_ = e.delta;
}

void Relay::NoteOffLog::flush() {
    if (alreadyUsed == 1) logPrintf("note-on for note-off ALREADY USED.\n");
    if (alreadyUsed > 1) logPrintf("note-on for note-off ALREADY USED (%d times).\n", alreadyUsed);
    alreadyUsed = 0;
    if (unpaired_ == 0) return;
    uint8_t payload[kDeferredPayload];
    const int32_t more = unpaired_ - 1;
    std::memcpy(payload, &more, sizeof more);
    std::memcpy(payload + sizeof more, &firstDelta_, sizeof firstDelta_);
    std::size_t n = sizeof more + sizeof firstDelta_;
    for (std::size_t i = 0; i < firstSize_ && n < sizeof payload; ++i) payload[n++] = first_[i];
    logDeferred(writeUnpairedNoteOffs, payload, n);
    unpaired_ = 0;
}

std::optional<uint32_t> Relay::workDueFrom(uint32_t from) const {
    if (sentPatch_ != patchToSend()) return from;
    if (queue_->empty()) return std::nullopt;
    const uint32_t due = firstStepDue();
    return msDiff(due, from) > 0 ? due : from;
}

std::optional<int32_t> Relay::takeInputPatch() {
    std::optional<int32_t> patch = inputPatch_;
    inputPatch_.reset();
    return patch;
}

// The clock time at which the first step of the (not empty) retune queue falls due.
uint32_t Relay::firstStepDue() const { return static_cast<uint32_t>(queue_->first()->delta) + queue_->lastSend; }

// At most one retune step a pass; the next one's time counts from this one's due time, not
// from now, so the steps keep their spacing.
void Relay::sendDueStep(uint32_t ms) {
    if (queue_->empty()) return;
    const uint32_t due = firstStepDue();
    if (msDiff(due, ms) > 0) return;
    PitchState* f = queue_->first();
    recorder_.stepDue(due);
    sendBends(*f, 0);
    queue_->dropFirst();
    queue_->lastSend = due;
}

void Relay::broadcastPatch() {
    sendPrograms();
    switch (layout()) {
    case OutputLayout::kChannels:
        for (int i = 0; i < kPitchClasses; ++i) sendBendRange(pcChannel(i));
        break;
    case OutputLayout::kMpe:
        sendZone();
        for (int channel = 1; channel <= kMpeMembers; ++channel) sendBendRange(channel);
        break;
    case OutputLayout::kTuningStandard: break;  // no bends: the centre tuning says it all
    }
    sentPatch_ = patchToSend();
    resetPitchState();
}

// The patch on every channel that sounds notes, in channel order.
void Relay::sendPrograms() {
    const auto program = [this](int channel) { recordAndSend(made<MevProgChg>(0xC0 + channel, 2, {patchToSend()})); };
    switch (layout()) {
    case OutputLayout::kChannels:
        for (int i = 0; i < kPitchClasses; ++i) program(pcChannel(i));
        break;
    case OutputLayout::kMpe:
        for (int channel = kMpeManager; channel <= kMpeMembers; ++channel) program(channel);
        break;
    case OutputLayout::kTuningStandard:
        for (int channel = 0; channel < 16; ++channel)
            if (channel != kPercussionChannel) program(channel);
        break;
    }
}

// Registered parameter 0/0 set to the bend range on channel, then deselected, so that neither a
// later data entry nor the synth's own default changes it.
void Relay::sendBendRange(int channel) {
    using namespace controller;
    const int range = bendRangeToSend();
    const int messages[][2] = {{kRpnMsb, kRpnBendRange}, {kRpnLsb, kRpnBendRange}, {kDataEntryMsb, range},
                               {kDataEntryLsb, 0},       {kRpnMsb, kRpnNull},      {kRpnLsb, kRpnNull}};
    for (const auto& [number, value] : messages) recordAndSend(made<MevControl>(0xB0 + channel, 3, {number, value}));
}

// The lower zone, on its manager channel: 12 member channels.
void Relay::sendZone() {
    for (const auto& [number, value] : kMpeZone)
        recordAndSend(made<MevControl>(0xB0 + kMpeManager, 3, {number, value}));
}

int Relay::channelOf(int p, const MevBase& e) const {
    switch (layout()) {
    case OutputLayout::kChannels: return pcChannel(p);
    case OutputLayout::kMpe: return p + 1;
    case OutputLayout::kTuningStandard: break;
    }
    return e.getChannel();
}

// What the pass leaves for the live view: the bend each channel carries, as it is sent (the wheel
// centred), and which pitch classes sound. Real-time safe.
void Relay::publishView() {
    const PitchStateAnch& live = engine_->liveState;
    view_.bendRangeSemitones = bendRangeToSend();
    view_.soundingMask = 0;
    for (int p = 0; p < kPitchClasses; ++p) {
        view_.bend14[static_cast<std::size_t>(p)] =
            static_cast<int16_t>(bend14OfEngineBend(live.bends[p], view_.bendRangeSemitones));
        if (live.vols[p] > 0) view_.soundingMask = static_cast<uint16_t>(view_.soundingMask | (1u << p));
    }
    liveView_.publish(view_);
}

// The sustain pedal unless it is relayed, and a data entry while the pitch-bend range is
// selected on its input channel: the range is the relay's.
bool Relay::dropsControl(const MevBase& e) const {
    const int number = e.byteAt(1);
    if (number == controller::kSustain) return settings_.sustainPedal == 0;
    return controller::isDataEntry(number) && keyboard_.bendRangeSelected(e.getChannel());
}

// A controller: on its own channel and copied to the other pitch-class channels; once on the
// manager channel of an MPE zone; on its own channel alone under the MIDI Tuning Standard.
void Relay::relayControl(std::unique_ptr<MevBase> finished) {
    MevBase* e = finished.get();
    if (dropsControl(*e)) return;  // neither recorded nor sent
    const int inputChannel = e->getChannel();
    if (layout() == OutputLayout::kMpe) e->setChannel(kMpeManager);
    recordAndSend(std::move(finished));
    if (layout() == OutputLayout::kChannels) sendCopies(e);
    followControl(*e, inputChannel);
}

// Channel pressure: where a controller goes.
void Relay::relayChannelWide(std::unique_ptr<MevBase> finished) {
    MevBase* e = finished.get();
    if (layout() == OutputLayout::kMpe) e->setChannel(kMpeManager);
    recordAndSend(std::move(finished));
    if (layout() == OutputLayout::kChannels) sendCopies(e);
}

// The pitch wheel, when it is let through. On the pitch-class channels the retuning owns the
// bends: the wheel is neither recorded nor sent, but shifts them. An MPE zone's manager channel
// and a channel retuned by the MIDI Tuning Standard take it as it is, on top of the tuning.
void Relay::relayWheel(std::unique_ptr<MevBase> finished) {
    if (settings_.pitchWheel == 0) return;
    if (layout() == OutputLayout::kChannels) {
        followWheel(*finished);
        return;
    }
    if (layout() == OutputLayout::kMpe) finished->setChannel(kMpeManager);
    recordAndSend(std::move(finished));
}

// What a relayed controller changes besides the synth: the parameter selection of its input
// channel, the pedal, and after a reset of all controllers (which centres the synth's bends)
// the bends of the live state sent again.
void Relay::followControl(const MevBase& e, int inputChannel) {
    const int number = e.byteAt(1);
    keyboard_.followSelection(inputChannel, number, e.byteAt(2));
    if (number == controller::kSustain) keyboard_.followPedal(e.byteAt(2), engine_->liveState.vols);
    if (number == controller::kResetAllControllers) sendBends(engine_->liveState, 1);
}

// The wheel's new offset from its centre, on every channel at once.
void Relay::followWheel(const MevBase& e) {
    const int bend14 = static_cast<const MevPchBend&>(e).bend14();
    if (bend14 < 0) return;
    keyboard_.wheelOffset = bend14 - kBendCentre;
    sendBends(engine_->liveState, 1);
}

// A message the block pools had no room for (none: counted where it was made) is neither recorded
// nor sent; the relay goes on without it.
void Relay::record(std::unique_ptr<MevBase> e) {
    if (e) engine_->record(std::move(e));
}

void Relay::recordAndSend(std::unique_ptr<MevBase> e) {
    if (!e) return;
    MevBase& sent = *e;
    record(std::move(e));
    send(sent);
}

// A failed send is the sink's to report; the relay goes on as if it had gone out. The notes that
// did go out are counted until their note-offs, for the stop.
void Relay::send(MevBase& e) {
    ++view_.outputMessages;
    if (sink_ == nullptr || !sink_->send(e, passStart_, offset_)) return;
    const int status = e.byteCount() >= 3 ? e.byteAt(0) & 0xF0 : 0;
    if (status != 0x80 && status != 0x90) return;
    uint8_t& count = sounding_[e.byteAt(0) & 0x0F][keyOf(e) & 0x7F];
    if (status == 0x90 && e.byteAt(2) != 0) {
        if (count < 0xFF) ++count;
    } else if (count > 0) {
        --count;
    }
}

// Copies of e on the other channels that sound pitch classes, in channel order.
void Relay::sendCopies(MevBase* e) {
    for (int i = 0; i < kPitchClasses; ++i) {
        const int channel = layout() == OutputLayout::kMpe ? i + 1 : pcChannel(i);
        if (channel == e->getChannel()) continue;
        std::unique_ptr<MevBase> copy = e->clone();
        if (!copy) continue;
        copy->delta = 0;
        copy->setChannel(channel);
        recordAndSend(std::move(copy));
    }
}

void Relay::relayNoteOn(MevBase* e) {
    const int velocity = e->byteAt(2);
    const int p = keyOf(*e) % 12;
    e->setChannel(channelOf(p, *e));
    stateForEvent(e);
    const bool attack = settings_.newNotesInTune != 0 && engine_->liveState.vols[p] <= 0;
    if (!attack) send(*e);
    recorder_.notes().noteOn(e->getChannel(), keyOf(*e), velocity, recorder_.recordedMs());
    engine_->liveState.vols[p] += velocity;
    if (attack)
        attackInTune(e, p);
    else
        retune();
}

// A note of a pitch class that was silent, planned as any: its channel goes to the bend its glide
// would end on, just before the note, at the note's time; every step leaves it there. Then the
// note, then the plan's first step, as for any note.
void Relay::attackInTune(MevBase* e, int p) {
    plan();
    PitchStateAnch& live = engine_->liveState;
    RetuneQueue& queue = *queue_;
    const double target = queue.empty() ? live.bends[p] : queue.last()->bends[p];
    for (PitchState* step = queue.first(); step != &queue; step = step->next) step->bends[p] = target;
    if (target != live.bends[p]) {
        live.bends[p] = target;
        if (std::unique_ptr<MevBase> bend = bendMessage(p)) {
            bend->delta = e->delta;
            e->delta = 0;
            MevBase& sent = *bend;
            engine_->recordBefore(e, std::move(bend));  // before the note
            send(sent);
        }
    }
    send(*e);
    sendFirstStep();
}

// The note-off ends the latest note-on of its channel and key that no note-off ended yet, as a
// walk back through the recording would find it; the index answers at once.
void Relay::relayNoteOff(MevBase* e) {
    const int p = keyOf(*e) % 12;
    e->setChannel(channelOf(p, *e));
    stateForEvent(e);
    send(*e);

    const int64_t sinceNoteOn = recorder_.notes().sinceLatestNoteOn(recorder_.recordedMs());
    const NoteIndex::Match match = recorder_.notes().noteOff(e->getChannel(), keyOf(*e));
    // Told once a pass, however many ended note-ons of the key the walk back would have met and
    // however many note-offs found none: a panic of note-offs late in a long run would otherwise
    // write a line per note ever played.
    noteOffLog_.alreadyUsed += match.alreadyUsed;
    if (!match.found) {
        noteOffLog_.unpaired(*e);
        return;
    }
    if (keyboard_.pedalDown()) {
        // Still sounding: its volume goes when the pedal goes up, and the next note-on retunes.
        keyboard_.hold(p, match.velocity);
        return;
    }
    // After a patch change zeroed the vols, a note held across it must not drive them negative.
    double& vol = engine_->liveState.vols[p];
    vol = std::max(0.0, vol - match.velocity);
    if (sinceNoteOn < settings_.rebendWithinMs) retune();
}

void Relay::relayProgramChange(MevBase* e) {
    if (layout() == OutputLayout::kTuningStandard) {
        send(*e);  // on its own channel alone; the patch and the pitch state stay
        return;
    }
    if (layout() == OutputLayout::kMpe) e->setChannel(kMpeManager);
    send(*e);
    sendCopies(e);
    settings_.gmPatch = sentPatch_ = e->byteAt(1);
    inputPatch_ = settings_.gmPatch;
    resetPitchState();
}

// A new plan from the live state: the retune queue holds its steps, the first due at once.
// True when a tuning was chosen.
bool Relay::plan() {
    const RelaySettings& s = settings_;
    const bool chosen = engine_->planRetune(*queue_, s.transitionMs, s.stepIntervalMs, s.centerTuning, s.silentRetuning,
                                            s.steadyTuning) == 0;
    if (chosen) viewChosen(*engine_->lastChosen());
    queue_->lastSend = passStart_;
    return chosen;
}

void Relay::sendFirstStep() {
    RetuneQueue& queue = *queue_;
    if (!queue.empty() && queue.first()->delta == 0) {
        sendBends(*queue.first(), 0);
        queue.dropFirst();
    }
}

void Relay::retune() {
    plan();
    sendFirstStep();
}

// The tuning a retune chose, for the live view: its file name cut to what the view holds, and
// its key. Copies into the view's own bytes: no allocation.
void Relay::viewChosen(const Tuning& chosen) {
    const char* name = chosen.name() != nullptr ? chosen.name() : "";
    std::strncpy(view_.tuningFile, name, sizeof view_.tuningFile - 1);
    view_.tuningFile[sizeof view_.tuningFile - 1] = '\0';
    view_.key = static_cast<int16_t>(chosen.key());
    ++view_.retunes;
}

void Relay::resetPitchState() {
    PitchStateAnch& live = engine_->liveState;
    live.zeroVols();
    live.zeroBends();
    sendBends(live, 1);
}

// Each pitch class whose bend the step changes (all 12 with force, else those sounding) gets
// its bend: a pitch bend on its channel, or under the MIDI Tuning Standard one octave tuning
// message for all 12 once any changed.
void Relay::sendBends(PitchState& step, int32_t force) {
    PitchStateAnch& live = engine_->liveState;
    const bool tuning = layout() == OutputLayout::kTuningStandard;
    bool changed = false;
    for (int i = 0; i < kPitchClasses; ++i) {
        if (force == 0 && (live.vols[i] <= 0 || live.bends[i] == step.bends[i])) continue;
        live.bends[i] = step.bends[i];
        changed = true;
        if (!tuning) recordAndSend(bendMessage(i));
    }
    if (tuning && changed) recordAndSend(tuningMessage());
    stateForEvent(engine_->lastRecorded());
}

std::unique_ptr<MevBase> Relay::bendMessage(int p) const {
    if (layout() == OutputLayout::kTuningStandard) return tuningMessage();
    const int channel = layout() == OutputLayout::kMpe ? p + 1 : pcChannel(p);
    auto bend = std::make_unique<MevPchBend>(0xE0 + channel, 3);
    if (!bend || !bend->hasBuffer(3)) return nullptr;
    bend->delta = 0;
    setLoopBend(*bend, engine_->liveState.bends[p]);
    bend->setPending(false);
    return bend;
}

// The live bends as the MIDI Tuning Standard's 14-bit values: each the pitch bend value that
// setBend gives it for a range of 1 semitone (8192 equal temperament, 100/8192 cents a unit).
std::unique_ptr<MevBase> Relay::tuningMessage() const {
    uint8_t bytes[kOctaveTuningBytes];
    std::copy(std::begin(kOctaveTuningHead), std::end(kOctaveTuningHead), bytes);
    std::size_t n = sizeof kOctaveTuningHead;
    for (int p = 0; p < kPitchClasses; ++p) {
        const int value = bend14OfEngineBend(engine_->liveState.bends[p], 1);
        bytes[n++] = static_cast<uint8_t>(value >> 7);
        bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    }
    bytes[n] = 0xF7;
    auto message = std::make_unique<MevSysExcl>(0xF0, kOctaveTuningBytes);
    if (!message || message->setBytes(kOctaveTuningBytes, bytes) != 0) return nullptr;
    message->delta = 0;
    message->setPending(false);
    return message;
}

// The bend the relay sends for an engine bend: at the bend range, shifted by the pitch wheel.
void Relay::setLoopBend(MevPchBend& bend, double amount) const {
    bend.setBend(amount, bendRangeToSend());
    if (settings_.pitchWheel != 0 && keyboard_.wheelOffset != 0) bend.setBend14(bend.bend14() + keyboard_.wheelOffset);
}

}  // namespace tembrix
