#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/midi_services/cycle.h"
#include "platform/midi_services/midi_types.h"
#include "relay/core/cycle_passes.h"
#include "relay/core/cycle_run.h"
#include "relay/core/relay_settings.h"
#include "relay/core/relay_sink.h"
#include "rt/spsc_ring.h"

namespace tembrix {

class LoopRelay;
class MevBase;
class MidiIo;
class Relay;

// The relay inside the JACK process cycle. In each cycle the messages the MIDI input received
// go straight into the relay as input events at the millisecond of their frame on the relay
// clock, and every millisecond of the cycle that has anything to do (an input, a retune step
// falling due, a patch to broadcast) gets one pass, as tembrix-replay runs them. What a pass
// sends goes into the output of the same cycle: at the frame offset of the input that caused it,
// and retune steps and broadcasts at the first frame of their millisecond. So a note comes out at
// the frame it came in, retuned, and live relaying records what the replay of the same arrivals
// records.
//
// The relay clock and the passes are CyclePasses' (relay/core/cycle_passes.h), which a plugin's
// run() shares: the first cycle after the hand-over starts at t0, the millisecond clock then.
//
// Threads: the dialog's thread makes it, starts and stops it and brings it the dialog's settings
// and takes its news (updateSettings, takePatch); process() runs on the JACK process thread and
// is real-time safe. From start to stop the relay belongs to the process thread; the settings
// reach it through a lock-free queue, applied at the start of a cycle, and its news come back the
// same way.
class CycleRelay final : public midisys::CycleProcessor, private RelaySink, private CyclePasses::Driver {
public:
    // out: where the output device takes the cycle's messages; io: the devices, whose output
    // state a send looks at. wake: called (on the service thread) when the relay has news for
    // the dialog's thread. arrivalLog: how many arrivals to keep for run() (tests and tools; 0
    // keeps none).
    CycleRelay(Relay& relay, MidiIo& io, midisys::CycleOutput& out, std::function<void()> wake,
               std::size_t arrivalLog = 0);
    ~CycleRelay();
    CycleRelay(const CycleRelay&) = delete;
    CycleRelay& operator=(const CycleRelay&) = delete;

    // Hands the relay to host's cycles with the dialog's settings, once what the input heard
    // before has reached the input list; the events loop has not taken yet go to the first pass.
    // False, with nothing changed, when host runs no cycle in time (its server has gone).
    bool start(midisys::CycleHost& host, midisys::InHandle input, LoopRelay& loop, const RelaySettings& settings);
    // Takes the relay back: returns once no pass runs in the cycle (the relay is this thread's
    // again). Then bring the dialog's news and settings over, and catchUp.
    void stop();
    // After stop: the passes with work since the last cycle up to now, as the relay loop would
    // have run them before the stop, their sends to after (the devices).
    void catchUp(RelaySink& after);

    // Dialog's thread: the dialog's settings that changed since the last call go to the relay.
    void updateSettings(const RelaySettings& dialog);
    // Dialog's thread: the patch an input program change chose, for the dialog to show and keep.
    std::optional<int32_t> takePatch();

    using Arrival = CycleArrival;
    // The run so far: call it after stop.
    CycleRun run() const;
    // The last millisecond that a cycle has covered (every pass with work up to it has run).
    uint32_t coveredMs() const { return covered_.load(std::memory_order_acquire); }

    // --- The process thread ---
    void process(const midisys::Cycle& cycle) override;

    // At most this many inputs of one cycle reach the relay; the rest are counted as dropped.
    static constexpr std::size_t kMaxCycleInputs = CyclePasses::kMaxCycleInputs;

private:
    bool send(const MevBase& message, uint32_t ms, uint32_t offset) override;
    // CyclePasses::Driver: in the first pass what came before the hand-over, the arrivals kept,
    // the news told after each pass.
    void beforeFirstPass(uint32_t passMs) override;
    void inFirstPass(Relay& relay) override;
    void arrived(uint32_t ms, uint32_t offset, const uint8_t* bytes, std::size_t n) override;
    void passEnded() override;

    void holdArrivals(const midisys::Cycle& cycle);
    void takeSettings();

    struct SettingChange {
        uint32_t index;  // in kNumericSettings
        int32_t value;
    };

    Relay& relay_;
    MidiIo& io_;
    midisys::CycleOutput& out_;
    std::function<void()> wake_;
    midisys::CycleHost* host_ = nullptr;
    RelaySettings sent_;  // the dialog's settings as last sent to the relay (dialog's thread)
    int wakeTask_ = -1;
    std::atomic<bool> noticeWaiting_{false};

    // Dialog's thread -> process thread, and back.
    rt::SpscRing<SettingChange> changes_{256};
    rt::SpscRing<int32_t> patches_{64};

    // Set by start before the relay goes live, then the process thread's: what the loop had not
    // taken at the hand-over, and the clock (its t0, the input's deltas going on from the input
    // list's) with the passes.
    std::atomic<bool> live_{false};
    std::vector<std::unique_ptr<MevBase>> backlog_;
    CyclePasses passes_;

    // Process thread only.
    // What arrived while the relay was being handed over: taken in the first live pass.
    static constexpr std::size_t kHeldBytes = 1 << 16;
    uint8_t held_[kHeldBytes];
    std::size_t heldUsed_ = 0;
    std::size_t heldCount_ = 0;
    std::atomic<uint32_t> covered_{0};
    std::vector<Arrival> arrivals_;  // sized by the constructor; process thread writes
    std::atomic<std::size_t> arrivalCount_{0};
};

}  // namespace tembrix
