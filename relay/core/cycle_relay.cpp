#include "relay/core/cycle_relay.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "midi/midi_callbacks.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "rt/overload.h"
#include "rt/service.h"

namespace tembrix {
namespace {

constexpr auto kTakeOverTime = std::chrono::seconds(2);
constexpr uint32_t kDefaultRate = 48000;

}  // namespace

CycleRelay::CycleRelay(TembrixDlgCore& core, MidiIo& io, midisys::CycleOutput& out, std::size_t arrivalLog)
    : core_(core), io_(io), out_(out), arrivals_(arrivalLog) {
    rt::startService();
}

CycleRelay::~CycleRelay() {
    stop();
    if (wakeTask_ >= 0) rt::removeServiceTask(wakeTask_);
}

// --- The dialog's thread ---

bool CycleRelay::start(midisys::CycleHost& host, midisys::InHandle input) {
    // The passes take the dialog's settings from now on only through the queue.
    sent_ = core_.settings();
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) core_.setPassSetting(i, sent_.*kNumericSettings[i].field);
    core_.followDialogSettings(false);
    host.attachProcessor(*this);
    if (!host.waitTakenOver(std::chrono::duration_cast<std::chrono::milliseconds>(kTakeOverTime))) {
        host.detachProcessor();
        core_.followDialogSettings(true);
        return false;
    }
    // What the input heard before the cycle took it reaches the input list, and stays first.
    midisys::inFlush(input);
    const MevBase* cursor = core_.inputCursor();
    backlog_ = io_.withInputList([cursor](MevAnch& list) {
        std::size_t n = 0;
        for (const MevBase* e = cursor != nullptr ? cursor->next : list.next; e != &list; e = e->next) ++n;
        return n;
    });
    io_.enterCycle(out_);
    core_.recorder().enterCycle();
    core_.setPassObserver(this);
    if (wakeTask_ < 0)
        wakeTask_ = rt::addServiceTask(
            [](void* self) {
                auto* relay = static_cast<CycleRelay*>(self);
                if (relay->noticeWaiting_.exchange(false)) relay->core_.wakeDialog();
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
    io_.leaveCycle();
    io_.cycleOffset = 0;
    core_.recorder().leaveCycle();
    core_.setPassObserver(nullptr);
    service();  // a patch the relay chose last reaches the dialog, and the last settings the relay
    takeSettings();
    catchUp();
    core_.followDialogSettings(true);
}

void CycleRelay::service() {
    int32_t program = 0;
    while (patches_.pop(program)) {
        core_.takePatchFromInput(program);
        sent_.gmPatch = program;
    }
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) {
        const int32_t value = core_.settings().*kNumericSettings[i].field;
        int32_t& sent = sent_.*kNumericSettings[i].field;
        if (value != sent && changes_.push({static_cast<uint32_t>(i), value})) sent = value;
    }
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
    if (count < cycle.inputCount) rt::countOverload(rt::Overload::kOutputFull);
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
// there are no inputs and the sends go to the devices.
void CycleRelay::runPasses(int64_t last, const midisys::Cycle* cycle, std::size_t count) {
    bool firstPass = !firstPassDone_;
    std::size_t next = 0;
    for (int64_t t = next_;;) {
        int64_t at = INT64_MAX;
        if (firstPass) at = t;
        if (next < count) at = std::min(at, inputElapsed_[next]);
        const uint32_t ms = t0_ + static_cast<uint32_t>(t);
        if (const std::optional<uint32_t> due = core_.workDueFrom(ms)) at = std::min(at, t + msDiff(*due, ms));
        if (at > last) break;
        t = at;
        const uint32_t passMs = t0_ + static_cast<uint32_t>(t);
        const uint32_t stamp = passMs - io_.inputStartMs();
        std::size_t appended = 0;
        if (firstPass) {
            // What arrived during the hand-over, at the start of the first cycle.
            for (std::size_t pos = 0, k = 0; k < heldCount_; ++k) {
                uint16_t size;
                std::memcpy(&size, held_ + pos, sizeof size);
                const uint8_t* bytes = held_ + pos + sizeof size;
                if (takeCycleInput(io_, bytes, size, stamp) && appended < kMaxCycleInputs)
                    appendedOffsets_[appended++] = 0;
                logArrival(passMs, 0, bytes, size);
                pos += sizeof size + size;
            }
            heldCount_ = heldUsed_ = 0;
        }
        for (; next < count && inputElapsed_[next] == t; ++next) {
            const midisys::CycleEvent& input = cycle->inputs[next];
            if (takeCycleInput(io_, input.bytes, input.size, stamp) && appended < kMaxCycleInputs)
                appendedOffsets_[appended++] = inputOffsets_[next];
            logArrival(passMs, inputOffsets_[next], input.bytes, input.size);
        }
        uint32_t base = cycle != nullptr ? offsetOf(t, *cycle) : 0;
        if (appended > 0) base = std::min(base, appendedOffsets_[0]);
        passOffsets_ = appendedOffsets_;
        passOffsetCount_ = appended;
        passTaken_ = 0;
        runPass(t, base);
        firstPass = false;
        firstPassDone_ = true;
        backlog_ = 0;
        next_ = ++t;
    }
}

// At the stop, on the dialog's thread: the passes with work from the last cycle's end up to
// now, as the relay loop would have run them before the stop (the first pass with its patch
// broadcast too, when no cycle came since the hand-over).
void CycleRelay::catchUp() {
    const int64_t now = std::max<int64_t>(msDiff(msClock(), t0_), next_ - 1);
    runPasses(now, nullptr, 0);
    covered_.store(t0_ + static_cast<uint32_t>(now), std::memory_order_release);
}

void CycleRelay::runPass(int64_t elapsed, uint32_t baseOffset) {
    baseOffset_ = baseOffset;
    io_.cycleOffset = baseOffset;
    core_.relayPassAt(t0_ + static_cast<uint32_t>(elapsed));
}

// Each input event the pass takes: the events the list held at the hand-over first (at the
// pass's first frame), then those of this pass, each at its own offset.
void CycleRelay::beforeInput() {
    if (backlog_ > 0) {
        --backlog_;
        io_.cycleOffset = baseOffset_;
        return;
    }
    io_.cycleOffset = passTaken_ < passOffsetCount_ ? passOffsets_[passTaken_++] : baseOffset_;
}

void CycleRelay::beforeStep() { io_.cycleOffset = std::max(io_.cycleOffset, baseOffset_); }

void CycleRelay::patchFromInput(int32_t program) {
    if (!patches_.push(program)) rt::countOverload(rt::Overload::kOutputFull);
    noticeWaiting_.store(true);
    rt::wakeService();
}

void CycleRelay::holdArrivals(const midisys::Cycle& cycle) {
    for (std::size_t i = 0; i < cycle.inputCount; ++i) {
        const midisys::CycleEvent& input = cycle.inputs[i];
        const std::size_t need = sizeof(uint16_t) + input.size;
        if (input.size > UINT16_MAX || heldUsed_ + need > kHeldBytes) {
            rt::countOverload(rt::Overload::kOutputFull);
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
    while (changes_.pop(change)) core_.setPassSetting(change.index, change.value);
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
