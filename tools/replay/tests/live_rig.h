#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi_services/clock.h"
#include "platform/midi_services/virtual_devices.h"
#include "relay/core/tembrix_dlg_core.h"
#include "tools/replay/performance.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/tests/replay_host.h"

namespace tembrix {

// The relay dialog's logic between an in-process virtual keyboard and synth, on a manual
// millisecond clock that reads kT0 when relaying starts: the live relay loop, for the tests that
// hold tembrix-replay against it. One rig per run; one at a time in a process (the clock is the
// process's).
class LiveRig {
public:
    static constexpr uint32_t kT0 = kReplayT0;

    explicit LiveRig(ReplayHost& host);
    ~LiveRig();
    LiveRig(const LiveRig&) = delete;
    LiveRig& operator=(const LiveRig&) = delete;

    // The tuning files, checked in this order, and the settings through the dialog's setters and
    // switches. Call before begin.
    void configure(const std::vector<std::string>& tuningFiles, const ReplaySettings& settings);
    // As "Start Relay" does, without its loop: false with error when the devices did not open or
    // a tuning file did not load (error then holds why, a line per file).
    bool begin(std::string& error);
    // The run as "Start Relay" does it, loop included; the host's idle work drives the run.
    void startRelayLoop();

    // Puts the clock at kT0 + ms.
    void setTime(uint32_t ms) { clock_.set(kT0 + ms); }
    uint32_t time() { return clock_.now() - kT0; }
    // One message into the keyboard, stamped with the present time; false when the keyboard is
    // not open.
    bool play(const MessageBytes& bytes);
    // Waits until everything played has reached the input list (or been dropped as the input
    // callback drops it). False when it has not after a long real-time wait.
    bool awaitDelivery();

    // "Stop Relay".
    void stop() { core_->OnStopRelay(); }

    TembrixDlgCore& core() { return *core_; }
    midisys::VirtualOutput& synth() { return *synth_; }

private:
    void countDeliveries();

    ManualClock clock_{kT0};
    ScopedClock scopedClock_{clock_};
    ReplayHost& host_;
    std::shared_ptr<midisys::VirtualInput> keyboard_;
    std::shared_ptr<midisys::VirtualOutput> synth_;
    std::unique_ptr<TembrixDlgCore> core_;

    std::mutex mutex_;  // guards delivered_
    std::condition_variable arrived_;
    uint64_t delivered_ = 0;  // events the input callback completed
    uint64_t expected_ = 0;   // events the messages played make
};

// How many input list events the input callback makes of one message: none for those it drops
// (active sensing, time code, channel pressure when eatChnPres is set and pitch bend when it is
// set and keepPitchBends is not, anything malformed), one per receive buffer for a system
// exclusive, else one.
uint64_t inputEventsOf(const std::vector<uint8_t>& bytes, bool eatChnPres, bool keepPitchBends);

}  // namespace tembrix
