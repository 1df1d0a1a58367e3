#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/midi_services/cycle.h"
#include "platform/midi_services/midi_types.h"
#include "relay/core/cycle_run.h"
#include "relay/core/relay_settings.h"
#include "relay/core/tembrix_dlg_core.h"
#include "rt/spsc_ring.h"

namespace tembrix {

class MidiIo;

// The relay inside the JACK process cycle. In each cycle the messages the MIDI input received
// become input events at the millisecond of their frame on the relay clock, and every
// millisecond of the cycle that has anything to do (an input, a retune step falling due, a patch
// to broadcast) gets one relay pass, as tembrix-replay runs them (relayPassAt). What a pass sends
// goes into the output of the same cycle: at the frame offset of the input that caused it, and
// retune steps and broadcasts at the first frame of their millisecond. So a note comes out at
// the frame it came in, retuned, and live relaying records what the replay of the same arrivals
// records.
//
// The relay clock: the first cycle after the hand-over starts at t0 (the millisecond clock
// then); a frame f frames after that cycle's first frame lies in millisecond t0 + floor(f * 1000
// / rate). A millisecond belongs to the cycle in which its first frame lies; an input whose
// millisecond had its pass in an earlier cycle (the millisecond began there) counts to the next
// one that has not, so that every pass still has all the input of its millisecond before it.
//
// Threads: the dialog's thread makes it, starts and stops it and calls service() between its
// messages; process() runs on the JACK process thread and is real-time safe. Between start and
// stop the relay's state (the dialog logic's passes, the MidiIo's input list and sends) belongs
// to the process thread; the dialog's settings reach it through a lock-free queue, applied
// between passes, and what it has to tell the dialog comes back the same way.
class CycleRelay final : public midisys::CycleProcessor, private PassObserver {
public:
    // out: where the output device takes the cycle's messages. arrivalLog: how many arrivals
    // to keep for arrivals() (tests and tools; 0 keeps none).
    CycleRelay(TembrixDlgCore& core, MidiIo& io, midisys::CycleOutput& out, std::size_t arrivalLog = 0);
    ~CycleRelay();
    CycleRelay(const CycleRelay&) = delete;
    CycleRelay& operator=(const CycleRelay&) = delete;

    // Hands the relay to host's cycles once what the input heard before has reached the input
    // list. False, with nothing changed, when host runs no cycle in time (its server has gone).
    bool start(midisys::CycleHost& host, midisys::InHandle input);
    // Takes the relay back; returns once no pass runs in the cycle, after running on this thread
    // the passes with work since the last cycle up to now. Safe to call twice.
    void stop();
    // Dialog's thread: the dialog's changed settings go to the relay, and an input program
    // change reaches the patch list and the settings.
    void service();

    using Arrival = CycleArrival;
    // The run so far: call it after stop.
    CycleRun run() const;
    // The last millisecond that a cycle has covered (every pass with work up to it has run).
    uint32_t coveredMs() const { return covered_.load(std::memory_order_acquire); }

    // --- The process thread ---
    void process(const midisys::Cycle& cycle) override;

private:
    void beforeInput() override;
    void beforeStep() override;
    void patchFromInput(int32_t program) override;

    void holdArrivals(const midisys::Cycle& cycle);
    void takeSettings();
    int64_t elapsedOf(uint64_t frame) const;                                // ms since t0 of an absolute frame
    uint32_t offsetOf(int64_t elapsed, const midisys::Cycle& cycle) const;  // its first frame
    void runPasses(int64_t last, const midisys::Cycle* cycle, std::size_t count);
    void runPass(int64_t elapsed, uint32_t baseOffset);
    void catchUp();
    void logArrival(uint32_t ms, uint32_t offset, const uint8_t* bytes, std::size_t n);

    struct SettingChange {
        uint32_t index;  // in kNumericSettings
        int32_t value;
    };

    TembrixDlgCore& core_;
    MidiIo& io_;
    midisys::CycleOutput& out_;
    midisys::CycleHost* host_ = nullptr;
    RelaySettings sent_;  // the dialog's settings as last sent to the relay (dialog's thread)
    int wakeTask_ = -1;
    std::atomic<bool> noticeWaiting_{false};

    // Dialog's thread -> process thread, and back.
    rt::SpscRing<SettingChange> changes_{256};
    rt::SpscRing<int32_t> patches_{64};

    // Set by start before the relay goes live, then read by the process thread.
    std::atomic<bool> live_{false};
    uint32_t t0_ = 0;
    std::size_t backlog_ = 0;  // events in the input list from before the hand-over

    // Process thread only.
    bool begun_ = false;
    bool firstPassDone_ = false;
    uint64_t frame0_ = 0;
    uint32_t rate_ = 48000;
    int64_t next_ = 0;  // the first ms (since t0) whose pass has not run
    uint32_t baseOffset_ = 0;
    const uint32_t* passOffsets_ = nullptr;
    std::size_t passOffsetCount_ = 0;
    std::size_t passTaken_ = 0;
    static constexpr std::size_t kMaxCycleInputs = 4096;
    uint32_t inputOffsets_[kMaxCycleInputs];
    int64_t inputElapsed_[kMaxCycleInputs];
    uint32_t appendedOffsets_[kMaxCycleInputs];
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
