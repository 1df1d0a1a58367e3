#include "relay/core/cycle_passes.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "events/mev_base.h"
#include "platform/midi_services/clock.h"
#include "relay/core/relay.h"
#include "rt/overload.h"

namespace tembrix {
namespace {

constexpr uint32_t kDefaultRate = 48000;

}  // namespace

CyclePasses::CyclePasses(Relay& relay, Driver* driver) : relay_(relay), driver_(driver) {}

void CyclePasses::start(uint32_t t0, const InputStamps& stamps, uint32_t inputStartMs) {
    t0_ = t0;
    stamps_ = stamps;
    inputStartMs_ = inputStartMs;
    begun_ = false;
    firstPassDone_ = false;
    frame0_ = 0;
    rate_ = kDefaultRate;
    next_ = 0;
}

int64_t CyclePasses::process(const midisys::Cycle& cycle) {
    if (!begun_) {
        begun_ = true;
        frame0_ = cycle.firstFrame;
        rate_ = cycle.sampleRate > 0 ? cycle.sampleRate : kDefaultRate;
    }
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
    return last;
}

void CyclePasses::catchUp(int64_t last) { runPasses(last, nullptr, 0); }

// Every pass with work up to millisecond last (since t0): the inputs of cycle (count of them,
// their milliseconds in inputElapsed_), the retune steps falling due, a patch to broadcast, and
// in the first pass the driver's waiting events. Without a cycle (a catch-up) there are no
// inputs.
void CyclePasses::runPasses(int64_t last, const midisys::Cycle* cycle, std::size_t count) {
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
        if (firstPass && driver_ != nullptr) driver_->beforeFirstPass(passMs);
        const std::size_t taken = cycle != nullptr ? takeInputs(t, *cycle, next, count) : 0;
        // The first pass runs in the first millisecond of the first cycle, whose first frame is 0.
        uint32_t base = cycle != nullptr && !firstPass ? offsetOf(t, *cycle) : 0;
        if (taken > 0) base = std::min(base, passOffsets_[0]);
        relay_.beginPass(passMs, base);
        if (firstPass && driver_ != nullptr) driver_->inFirstPass(relay_);
        for (std::size_t i = 0; i < taken; ++i) relay_.input(std::move(passInputs_[i]), passOffsets_[i]);
        relay_.endPass(passMs);
        if (driver_ != nullptr) driver_->passEnded();
        firstPass = false;
        firstPassDone_ = true;
        next_ = ++t;
    }
}

// The input events of cycle at millisecond t (since t0), in passInputs_: how many.
std::size_t CyclePasses::takeInputs(int64_t t, const midisys::Cycle& cycle, std::size_t& next, std::size_t count) {
    const uint32_t passMs = t0_ + static_cast<uint32_t>(t);
    std::size_t taken = 0;
    for (; next < count && inputElapsed_[next] == t; ++next) {
        const midisys::CycleEvent& input = cycle.inputs[next];
        if (driver_ != nullptr) driver_->arrived(passMs, inputOffsets_[next], input.bytes, input.size);
        std::unique_ptr<MevBase> e = eventAt(passMs, input.bytes, input.size);
        if (!e) continue;
        passOffsets_[taken] = inputOffsets_[next];
        passInputs_[taken++] = std::move(e);
    }
    return taken;
}

std::unique_ptr<MevBase> CyclePasses::eventAt(uint32_t passMs, const uint8_t* bytes, std::size_t n) {
    std::unique_ptr<MevBase> e = inputEvent(bytes, n, relay_.inputFilter());
    if (e) e->delta = stamps_.deltaFor(passMs - inputStartMs_);
    return e;
}

int64_t CyclePasses::elapsedOf(uint64_t frame) const {
    if (frame <= frame0_) return 0;
    return static_cast<int64_t>((frame - frame0_) * 1000 / rate_);
}

uint32_t CyclePasses::offsetOf(int64_t elapsed, const midisys::Cycle& cycle) const {
    const uint64_t first = frame0_ + (static_cast<uint64_t>(elapsed) * rate_ + 999) / 1000;
    if (first <= cycle.firstFrame) return 0;
    const uint64_t offset = first - cycle.firstFrame;
    return static_cast<uint32_t>(std::min<uint64_t>(offset, cycle.frames > 0 ? cycle.frames - 1 : 0));
}

}  // namespace tembrix
