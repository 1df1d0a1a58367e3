/*
 * Moves a relay between the thread that controls it and the JACK process callback, so that passes
 * run inside the cycle. While start prepares the move, process only stores raw input bytes; once
 * live_ is set, it applies queued settings and lets CyclePasses run the passes, which call back
 * here for waiting events, arrivals, sends and news. Settings travel in through one ring and
 * patches back through another, the service thread giving the wake-up. After stop, catchUp runs
 * what the last cycle left, on the caller's thread.
 */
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

}  // namespace

CycleRelay::CycleRelay(Relay& relay, MidiIo& io, midisys::CycleOutput& out, std::function<void()> wake,
                       std::size_t arrivalLog)
    : relay_(relay), io_(io), out_(out), wake_(std::move(wake)), passes_(relay, this), arrivals_(arrivalLog) {
    rt::startService();
}

CycleRelay::~CycleRelay() {
    // Comes before the task is removed, because a pass still running could wake the service on
    // this object.
    stop();
    if (wakeTask_ >= 0) rt::removeServiceTask(wakeTask_);
}

// --- The dialog's thread ---

bool CycleRelay::start(midisys::CycleHost& host, midisys::InHandle input, LoopRelay& loop,
                       const RelaySettings& settings) {
    // The baseline for updateSettings, which queues only what differs from it.
    sent_ = settings;
    relay_.setSettings(settings);
    host.attachProcessor(*this);
    // From the attachment on, cycles may call process while live_ is still false, so input
    // arriving during this wait is held.
    if (!host.waitTakenOver(std::chrono::duration_cast<std::chrono::milliseconds>(kTakeOverTime))) {
        host.detachProcessor();
        return false;
    }
    // What the input heard before the cycle took it reaches the input list, and comes first.
    midisys::inFlush(input);
    backlog_ = loop.takeBacklog();
    // A held message of one byte takes three with its length, so 65536 / 3 gives 21845 extra
    // places. The process thread can then append without reallocating.
    backlog_.reserve(backlog_.size() + kHeldBytes / (sizeof(uint16_t) + 1));  // what may be held
    const InputStamps stamps = io_.inputStamps();
    const uint32_t inputStartMs = io_.inputStartMs();
    relay_.recorder().enterCycle();
    relay_.setSink(this);
    // Registered once and kept across later starts; the destructor removes it.
    if (wakeTask_ < 0)
        wakeTask_ = rt::addServiceTask(
            [](void* self) {
                auto* relay = static_cast<CycleRelay*>(self);
                // The flag is cleared before the call, so news arriving during wake_ raises it
                // again and is not lost.
                if (relay->noticeWaiting_.exchange(false) && relay->wake_) relay->wake_();
            },
            this);
    passes_.start(msClock(), stamps, inputStartMs);
    host_ = &host;
    // Must come last: the release store publishes the backlog, the sink and the clock to the
    // process thread, which reads the flag with acquire.
    live_.store(true, std::memory_order_release);
    return true;
}

void CycleRelay::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (host_ == nullptr) return;
    host_->detachProcessor();  // no pass runs after this
    host_ = nullptr;
    live_.store(false, std::memory_order_release);
    relay_.recorder().leaveCycle();
}

void CycleRelay::catchUp(RelaySink& after) {
    takeSettings();
    relay_.setSink(&after);
    // Input moved on to a later millisecond can put the passes ahead of the clock. With next() at
    // 501 and the clock at 498, now becomes 500, so covered_ does not go back.
    const int64_t now = std::max<int64_t>(msDiff(msClock(), passes_.t0()), passes_.next() - 1);
    passes_.catchUp(now);
    covered_.store(passes_.t0() + static_cast<uint32_t>(now), std::memory_order_release);
}

void CycleRelay::updateSettings(const RelaySettings& dialog) {
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) {
        const int32_t value = dialog.*kNumericSettings[i].field;
        int32_t& sent = sent_.*kNumericSettings[i].field;
        // sent changes only if the push succeeded; with the ring full, the difference remains and
        // the next call tries again.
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
    run.t0 = passes_.t0();
    run.frame0 = passes_.frame0();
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
    // Before the passes, so that one cycle runs wholly under the same settings.
    takeSettings();
    const int64_t last = passes_.process(cycle);
    covered_.store(passes_.t0() + static_cast<uint32_t>(last), std::memory_order_release);
}

// What arrived during the hand-over, as input events of the first pass at passMs after those
// the relay loop had not taken (start made room for them).
void CycleRelay::beforeFirstPass(uint32_t passMs) {
    // Walks the records holdArrivals packed: a two-byte length, then the bytes. A three-byte
    // message fills 5 bytes, so the next record starts at 5.
    for (std::size_t pos = 0, k = 0; k < heldCount_; ++k) {
        uint16_t size;
        std::memcpy(&size, held_ + pos, sizeof size);
        const uint8_t* bytes = held_ + pos + sizeof size;
        arrived(passMs, 0, bytes, size);
        std::unique_ptr<MevBase> e = passes_.eventAt(passMs, bytes, size);
        if (e && backlog_.size() < backlog_.capacity()) backlog_.push_back(std::move(e));
        pos += sizeof size + size;
    }
    heldCount_ = heldUsed_ = 0;
}

void CycleRelay::inFirstPass(Relay& relay) {
    for (std::unique_ptr<MevBase>& e : backlog_) relay.input(std::move(e), 0);
    backlog_.clear();  // keeps its storage: nothing goes back to the heap here
}

// The patch an input program change chose reaches the dialog's thread.
void CycleRelay::passEnded() {
    const std::optional<int32_t> patch = relay_.takeInputPatch();
    if (!patch) return;
    if (!patches_.push(*patch)) rt::countOverload(rt::Overload::kQueueFull);
    // Set after the push, so that whoever sees the flag finds the patch already in the ring.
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
        // The length must fit its two-byte prefix and the whole record the buffer; a message that
        // does not fit is counted and skipped, while a shorter one after it may still be held.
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

void CycleRelay::arrived(uint32_t ms, uint32_t offset, const uint8_t* bytes, std::size_t n) {
    const std::size_t index = arrivalCount_.load(std::memory_order_relaxed);
    // A full log keeps the earliest arrivals; with a log of size 0 every call ends here.
    if (index >= arrivals_.size()) return;
    Arrival& a = arrivals_[index];
    a.ms = ms;
    a.offset = offset;
    // The size stops at 255: a 300-byte message is logged as 255 with its first three bytes.
    a.size = static_cast<uint8_t>(std::min<std::size_t>(n, UINT8_MAX));
    std::memcpy(a.bytes, bytes, std::min<std::size_t>(n, sizeof a.bytes));
    // Raised only once the entry is complete, so that run, loading the count with acquire, copies
    // finished entries.
    arrivalCount_.store(index + 1, std::memory_order_release);
}

}  // namespace tembrix
