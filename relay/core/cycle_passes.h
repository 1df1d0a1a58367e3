#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "midi/input_message.h"
#include "platform/midi_services/cycle.h"

namespace tembrix {

class MevBase;
class Relay;

// The relay clock of a driver that is given its time in frames, and the passes it runs: the JACK
// cycle (CycleRelay) and a plugin's run() map frames to milliseconds here, so that both give the
// same passes, and so the same bytes, for the same arrivals. It knows no device and no thread:
// the driver hands it each cycle (its first frame, its frames, the sample rate and the input
// messages by frame offset) and the relay's sink gets the sends, each at its millisecond and the
// frame offset of its cause.
//
// The clock: the first cycle after start begins at t0 (a relay clock reading in ms); a frame f
// frames after that cycle's first frame lies in millisecond t0 + floor(f * 1000 / rate). A
// millisecond belongs to the cycle in which its first frame lies; an input whose millisecond had
// its pass in an earlier cycle (the millisecond began there) counts to the next one that has not,
// so that every pass still has all the input of its millisecond before it. Every millisecond with
// anything to do (an input, a retune step falling due, a patch to broadcast) gets one pass, as
// tembrix-replay runs them; the first pass runs in the first millisecond. What a pass sends for an
// input goes out at that input's offset; retune steps and the patch broadcast at the first frame
// of their millisecond.
//
// Threads: the thread that owns the relay (the driver's process thread). Real-time safe: the
// input events come from the block pools, and the arrays below are the object's own.
class CyclePasses {
public:
    // What a driver adds to the passes; every call on the thread that runs them.
    class Driver {
    public:
        // The first pass is about to run at passMs, before the cycle's inputs become events: the
        // driver makes the events it has waiting for it (their deltas come first).
        virtual void beforeFirstPass(uint32_t /*passMs*/) {}
        // Inside the first pass, before the cycle's inputs: the driver's waiting events go in.
        virtual void inFirstPass(Relay& /*relay*/) {}
        // An input of the cycle reaches the pass at ms (its frame offset in the cycle, its bytes).
        virtual void arrived(uint32_t /*ms*/, uint32_t /*offset*/, const uint8_t* /*bytes*/, std::size_t /*n*/) {}
        // A pass has ended.
        virtual void passEnded() {}

    protected:
        ~Driver() = default;
    };

    // At most this many inputs of one cycle reach the relay; the rest are counted as dropped.
    static constexpr std::size_t kMaxCycleInputs = 4096;

    explicit CyclePasses(Relay& relay, Driver* driver = nullptr);
    CyclePasses(const CyclePasses&) = delete;
    CyclePasses& operator=(const CyclePasses&) = delete;

    // A new clock: the next cycle is the first, at t0. stamps: the input's deltas go on from
    // these; inputStartMs: the relay clock reading the input's time stamps count from. Not while
    // a cycle runs.
    void start(uint32_t t0, const InputStamps& stamps = {}, uint32_t inputStartMs = 0);

    // One cycle: every pass with work up to the millisecond of its last frame (or of its last
    // input, when that had to move on). Returns that millisecond (since t0).
    int64_t process(const midisys::Cycle& cycle);
    // The passes with work up to the millisecond last (since t0), without input: a driver's
    // catch-up when its cycles stop.
    void catchUp(int64_t last);

    // The input event of a message (bytes, n) taken in the pass at passMs, its delta set; none for
    // what the input drops. For the driver's own waiting events.
    std::unique_ptr<MevBase> eventAt(uint32_t passMs, const uint8_t* bytes, std::size_t n);

    uint32_t t0() const { return t0_; }
    uint64_t frame0() const { return frame0_; }
    // The first millisecond (since t0) whose pass has not run.
    int64_t next() const { return next_; }
    // Milliseconds since t0 of an absolute frame; the first frame of a millisecond in a cycle
    // (0 when it began before the cycle, the last frame when after).
    int64_t elapsedOf(uint64_t frame) const;
    uint32_t offsetOf(int64_t elapsed, const midisys::Cycle& cycle) const;

private:
    void runPasses(int64_t last, const midisys::Cycle* cycle, std::size_t count);
    std::size_t takeInputs(int64_t t, const midisys::Cycle& cycle, std::size_t& next, std::size_t count);

    Relay& relay_;
    Driver* driver_;
    uint32_t t0_ = 0;
    uint32_t inputStartMs_ = 0;  // the input's time stamps count from it
    InputStamps stamps_;
    bool begun_ = false;
    bool firstPassDone_ = false;
    uint64_t frame0_ = 0;
    uint32_t rate_ = 48000;
    int64_t next_ = 0;
    uint32_t inputOffsets_[kMaxCycleInputs];
    int64_t inputElapsed_[kMaxCycleInputs];
    // The input events of the present pass, made before it so that its broadcast goes out at the
    // first of their offsets.
    std::unique_ptr<MevBase> passInputs_[kMaxCycleInputs];
    uint32_t passOffsets_[kMaxCycleInputs];
};

}  // namespace tembrix
