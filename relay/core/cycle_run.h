#pragma once

#include <cstdint>
#include <vector>

namespace tembrix {

// What came into the relay in the JACK cycle, as its passes took it.
struct CycleArrival {
    uint32_t ms = 0;      // on the relay clock
    uint32_t offset = 0;  // frame within its cycle
    uint8_t size = 0;     // of the message; its first 3 bytes are kept
    uint8_t bytes[3] = {};
};

// One relay run in the JACK cycle, from hand-over to stop: the relay clock's origin, how far the
// passes went, and the arrivals (as many as were asked to be kept).
struct CycleRun {
    bool ran = false;
    uint32_t t0 = 0;         // the relay clock at the first cycle (ms)
    uint64_t frame0 = 0;     // that cycle's first frame (CycleRelay's Cycle::firstFrame)
    uint32_t coveredMs = 0;  // every pass with work up to this millisecond ran
    std::vector<CycleArrival> arrivals;
};

}  // namespace tembrix
