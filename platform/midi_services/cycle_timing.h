#pragma once

#include <time.h>

#include <cstdint>

#include "rt/spsc_ring.h"

// Where the time of a JACK cycle goes, for benchmarks: while a ring is handed to our JACK
// client (JackClient::timeCycles), every cycle pushes one CycleTiming with the monotonic clock
// read at its start, where the relay begins and ends, and at its end. The process thread pushes
// (no heap, no lock, only clock_gettime); the thread that set the ring pops. Off by default: a
// cycle without a ring reads no clock.
namespace tembrix::midisys {

struct CycleTiming {
    enum Flags : uint32_t {
        kProcessor = 1,  // the relay ran in the cycle (else the inputs went to the listeners)
        kRenderer = 2,   // the synth rendered the cycle's audio
    };
    uint64_t startNs = 0;       // process() begins: then the queued sends and the inputs are taken
    uint64_t relayStartNs = 0;  // the relay (or the hand-over to the listeners) begins
    uint64_t relayEndNs = 0;    // the relay ends; the synth renders from here on
    uint64_t endNs = 0;         // process() ends
    uint32_t frameTime = 0;     // jack_last_frame_time of the cycle
    uint32_t inputs = 0;        // MIDI messages the cycle took from "in"
    uint32_t flags = 0;
};

using CycleTimingRing = rt::SpscRing<CycleTiming>;

// CLOCK_MONOTONIC in nanoseconds: the clock of CycleTiming (real-time safe).
inline uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace tembrix::midisys
