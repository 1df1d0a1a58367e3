#include "relay/core/cycle_relay.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "events/mev_base.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/loop_relay.h"
#include "relay/core/relay.h"
#include "rt/overload.h"
#include "rt/service.h"

namespace tembrix {
namespace {

constexpr auto kTakeOverTime = std::chrono::seconds(2);
constexpr uint32_t kDefaultRate = 48000;

}  // namespace

CycleRelay::CycleRelay(Relay& relay, MidiIo& io, midisys::CycleOutput& out, std::function<void()> wake,
                       std::size_t arrivalLog)
    : relay_(relay), io_(io), out_(out), wake_(std::move(wake)), arrivals_(arrivalLog) {
    rt::startService();
}

CycleRelay::~CycleRelay() {
    stop();
    if (wakeTask_ >= 0) rt::removeServiceTask(wakeTask_);
}

// --- The dialog's thread ---

bool CycleRelay::start(midisys::CycleHost& host, midisys::InHandle input, LoopRelay& loop,
                       const RelaySettings& settings) {
    sent_ = settings;
    relay_.setSettings(settings);
    host.attachProcessor(*this);
    if (!host.waitTakenOver(std::chrono::duration_cast<std::chrono::milliseconds>(kTakeOverTime))) {
        host.detachProcessor();
        return false;
    }
    // What the input heard before the cycle took it reaches the input list, and comes first.
    midisys::inFlush(input);
    backlog_ = loop.takeBacklog();
    backlog_.reserve(backlog_.size() + kHeldBytes / (sizeof(uint16_t) + 1));  // what may be held
    stamps_ = io_.inputStamps();
    inputStartMs_ = io_.inputStartMs();
    relay_.recorder().enterCycle();
    relay_.setSink(this);
    if (wakeTask_ < 0)
        wakeTask_ = rt::addServiceTask(
            [](void* self) {
                auto* relay = static_cast<CycleRelay*>(self);
                if (relay->noticeWaiting_.exchange(false) && relay->wake_) relay->wake_();
            },
            this);
    t0_ = msClock();
    host_ = &host;
    live_.store(true, std::memory_order_release);
    return true;
}

void CycleRelay::stop() {
    if (host_ == nullptr) return;
    host_->detachProcessor();  // no pass runs after this
    host_ = nullptr;
    live_.store(false, std::memory_order_release);
    relay_.recorder().leaveCycle();
}

void CycleRelay::catchUp(RelaySink& after) {
    takeSettings();
    relay_.setSink(&after);
    const int64_t now = std::max<int64_t>(msDiff(msClock(), t0_), next_ - 1);
    runPasses(now, nullptr, 0);
    covered_.store(t0_ + static_cast<uint32_t>(now), std::memory_order_release);
}

void CycleRelay::updateSettings(const RelaySettings& dialog) {
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) {
        const int32_t value = dialog.*kNumericSettings[i].field;
        int32_t& sent = sent_.*kNumericSettings[i].field;
        if (value != sent && changes_.push({static_cast<uint32_t>(i), value})) sent = value;
    }
}

std::optional<int32_t> CycleRelay::takePatch() {
    int32_t program = 0;
    if (!patches_.pop(program)) return std::nullopt;
    sent_.gmPatch = program;  // the relay has it already
    return program;
}

CycleRun CycleRelay::run() const {
    CycleRun run;
    run.ran = true;
    run.t0 = t0_;
    run.frame0 = frame0_;
    run.coveredMs = coveredMs();
    const std::size_t n = std::min(arrivalCount_.load(std::memory_order_acquire), arrivals_.size());
    run.arrivals.assign(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(n));
    return run;
}

// --- The process thread ---

void CycleRelay::process(const midisys::Cycle& cycle) {
    if (!live_.load(std::memory_order_acquire)) {
        holdArrivals(cycle);
        return;
    }
    if (!begun_) {
        begun_ = true;
        frame0_ = cycle.firstFrame;
        rate_ = cycle.sampleRate > 0 ? cycle.sampleRate : kDefaultRate;
    }
    takeSettings();
    const uint64_t lastFrame = cycle.firstFrame + (cycle.frames > 0 ? cycle.frames - 1 : 0);
    int64_t last = elapsedOf(lastFrame);

    // The millisecond of each input: its frame's, but never one whose pass has run.
    const std::size_t count = std::min(cycle.inputCount, kMaxCycleInputs);
    if (count < cycle.inputCount) rt::countOverload(rt::Overload::kInputDropped);
    int64_t earliest = next_;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t offset = std::min(cycle.inputs[i].offset, cycle.frames > 0 ? cycle.frames - 1 : 0);
        earliest = std::max(earliest, elapsedOf(cycle.firstFrame + offset));
        inputElapsed_[i] = earliest;
        inputOffsets_[i] = offset;
    }
    if (count > 0) last = std::max(last, inputElapsed_[count - 1]);

    runPasses(last, &cycle, count);
    covered_.store(t0_ + static_cast<uint32_t>(last), std::memory_order_release);
}

// Every pass with work up to millisecond last (since t0): the inputs of cycle (count of them,
// their milliseconds in inputElapsed_), the retune steps falling due, a patch to broadcast, and
// in the first pass what came before the hand-over. Without a cycle (the catch-up at the stop)
// there are no inputs.
void CycleRelay::runPasses(int64_t last, const midisys::Cycle* cycle, std::size_t count) {
    bool firstPass = !firstPassDone_;
    std::size_t next = 0;
    for (int64_t t = next_;;) {
        int64_t at = INT64_MAX;
        if (firstPass) at = t;
        if (next < count) at = std::min(at, inputElapsed_[next]);
        const uint32_t ms = t0_ + static_cast<uint32_t>(t);
        if (const std::optional<uint32_t> due = relay_.workDueFrom(ms)) at = std::min(at, t + msDiff(*due, ms));
        if (at > last) break;
        t = at;
        const uint32_t passMs = t0_ + static_cast<uint32_t>(t);
        if (firstPass) takeHeldArrivals(passMs);
        const std::size_t taken = cycle != nullptr ? takeInputs(t, *cycle, next, count) : 0;
        // The first pass runs in the first millisecond of the first cycle, whose first frame is 0.
        uint32_t base = cycle != nullptr && !firstPass ? offsetOf(t, *cycle) : 0;
        if (taken > 0) base = std::min(base, passOffsets_[0]);
        relay_.beginPass(passMs, base);
        if (firstPass) {
            for (std::unique_ptr<MevBase>& e : backlog_) relay_.input(std::move(e), 0);
            backlog_.clear();  // keeps its storage: nothing goes back to the heap here
        }
        for (std::size_t i = 0; i < taken; ++i) relay_.input(std::move(passInputs_[i]), passOffsets_[i]);
        relay_.endPass(passMs);
        tellNews();
        firstPass = false;
        firstPassDone_ = true;
        next_ = ++t;
    }
}

// The input events of cycle at millisecond t (since t0), in passInputs_: how many.
std::size_t CycleRelay::takeInputs(int64_t t, const midisys::Cycle& cycle, std::size_t& next, std::size_t count) {
    const uint32_t passMs = t0_ + static_cast<uint32_t>(t);
    const uint32_t stamp = passMs - inputStartMs_;
    std::size_t taken = 0;
    for (; next < count && inputElapsed_[next] == t; ++next) {
        const midisys::CycleEvent& input = cycle.inputs[next];
        logArrival(passMs, inputOffsets_[next], input.bytes, input.size);
        std::unique_ptr<MevBase> e = eventOf(input.bytes, input.size, stamp);
        if (!e) continue;
        passOffsets_[taken] = inputOffsets_[next];
        passInputs_[taken++] = std::move(e);
    }
    return taken;
}

// What arrived during the hand-over, as input events of the first pass at passMs after those
// the relay loop had not taken (start made room for them).
void CycleRelay::takeHeldArrivals(uint32_t passMs) {
    const uint32_t stamp = passMs - inputStartMs_;
    for (std::size_t pos = 0, k = 0; k < heldCount_; ++k) {
        uint16_t size;
        std::memcpy(&size, held_ + pos, sizeof size);
        const uint8_t* bytes = held_ + pos + sizeof size;
        logArrival(passMs, 0, bytes, size);
        std::unique_ptr<MevBase> e = eventOf(bytes, size, stamp);
        if (e && backlog_.size() < backlog_.capacity()) backlog_.push_back(std::move(e));
        pos += sizeof size + size;
    }
    heldCount_ = heldUsed_ = 0;
}

std::unique_ptr<MevBase> CycleRelay::eventOf(const uint8_t* bytes, std::size_t n, uint32_t stamp) {
    std::unique_ptr<MevBase> e = inputEvent(bytes, n, relay_.inputFilter());
    if (e) e->delta = stamps_.deltaFor(stamp);
    return e;
}

// The patch an input program change chose reaches the dialog's thread.
void CycleRelay::tellNews() {
    const std::optional<int32_t> patch = relay_.takeInputPatch();
    if (!patch) return;
    if (!patches_.push(*patch)) rt::countOverload(rt::Overload::kQueueFull);
    noticeWaiting_.store(true);
    rt::wakeService();
}

// Into the cycle's output at the frame of its cause: no waiting, no lock (long messages too: the
// cycle's buffer takes them whole). At the catch-up the relay sends to the devices instead.
bool CycleRelay::send(const MevBase& message, uint32_t, uint32_t offset) {
    if (io_.outputOpen == 0 || io_.outputGone != 0) return false;
    if (!message.isA(kMidiMessage) || message.byteCount() <= 0 || !message.bytes) return false;
    return out_.write(offset, message.bytes.get(), static_cast<std::size_t>(message.byteCount()));
}

void CycleRelay::holdArrivals(const midisys::Cycle& cycle) {
    for (std::size_t i = 0; i < cycle.inputCount; ++i) {
        const midisys::CycleEvent& input = cycle.inputs[i];
        const std::size_t need = sizeof(uint16_t) + input.size;
        if (input.size > UINT16_MAX || heldUsed_ + need > kHeldBytes) {
            rt::countOverload(rt::Overload::kInputDropped);
            continue;
        }
        const auto size = static_cast<uint16_t>(input.size);
        std::memcpy(held_ + heldUsed_, &size, sizeof size);
        std::memcpy(held_ + heldUsed_ + sizeof size, input.bytes, input.size);
        heldUsed_ += need;
        ++heldCount_;
    }
}

void CycleRelay::takeSettings() {
    SettingChange change{};
    while (changes_.pop(change)) relay_.setSetting(change.index, change.value);
}

int64_t CycleRelay::elapsedOf(uint64_t frame) const {
    if (frame <= frame0_) return 0;
    return static_cast<int64_t>((frame - frame0_) * 1000 / rate_);
}

uint32_t CycleRelay::offsetOf(int64_t elapsed, const midisys::Cycle& cycle) const {
    const uint64_t first = frame0_ + (static_cast<uint64_t>(elapsed) * rate_ + 999) / 1000;
    if (first <= cycle.firstFrame) return 0;
    const uint64_t offset = first - cycle.firstFrame;
    return static_cast<uint32_t>(std::min<uint64_t>(offset, cycle.frames > 0 ? cycle.frames - 1 : 0));
}

void CycleRelay::logArrival(uint32_t ms, uint32_t offset, const uint8_t* bytes, std::size_t n) {
    const std::size_t index = arrivalCount_.load(std::memory_order_relaxed);
    if (index >= arrivals_.size()) return;
    Arrival& a = arrivals_[index];
    a.ms = ms;
    a.offset = offset;
    a.size = static_cast<uint8_t>(std::min<std::size_t>(n, UINT8_MAX));
    std::memcpy(a.bytes, bytes, std::min<std::size_t>(n, sizeof a.bytes));
    arrivalCount_.store(index + 1, std::memory_order_release);
}

}  // namespace tembrix
