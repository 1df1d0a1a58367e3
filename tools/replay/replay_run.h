#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "relay/core/recording_feed.h"
#include "tools/replay/performance.h"
#include "tools/replay/replay_options.h"

namespace tembrix {

// One retune as the engine planned it.
struct RetuneRow {
    uint32_t atMs = 0;  // after the start of the relay
    std::string tuningFile;
    int key = -1;                        // pitch class 0-11
    std::array<bool, 12> sounding{};     // per pitch class
    std::array<int, 12> targetBend14{};  // the 14-bit pitch bend each channel glides to
    int bendRangeSemitones = 2;          // the range targetBend14 is sent for (wheel centred)
    std::array<int, 12> fromBend14{};    // the 14-bit pitch bend each channel carried before
};

// A message that reached the output device, and when.
struct SentMessage {
    uint32_t atMs = 0;
    std::vector<uint8_t> bytes;
};

struct ReplayRequest {
    std::vector<std::string> tuningFiles;  // loaded in this order
    ReplaySettings settings;
    // Where the recording goes as the run makes it (tembrix-replay's -o and --mid); the run keeps
    // no take and writes no "blahq.hp" of its own.
    std::vector<RecordingSink*> sinks;
    bool keepSent = false;     // fill ReplayResult::sent (for rendering)
    bool keepRetunes = false;  // fill ReplayResult::retunes
    // Told of the clock as the run goes, with the time the run ends; may be empty.
    std::function<void(uint32_t nowMs, uint32_t endMs)> progress;
    // Told just before each relay pass, with the clock (benchmarks time the pass); may be empty.
    std::function<void(uint32_t nowMs)> beforePass;
};

struct ReplayResult {
    std::vector<std::string> warnings;  // of the tuning files that loaded
    std::vector<RetuneRow> retunes;
    std::vector<SentMessage> sent;
};

// Relays performance through the relay dialog's logic on virtual devices and a simulated clock:
// one "Start Relay", each message into the input device at its arrival time, one relay pass per
// clock millisecond up to the end of the performance (passes with nothing to do skipped), then
// "Stop Relay". The recording goes to the request's sinks, exactly what the dialog's loop records
// in "blahq.hp" for the same arrivals. Each tuning file is read once, as the start reads it (so a
// pipe will do). 0, or -1 with error (a tuning file that does not load is one).
int runReplay(const Performance& performance, const ReplayRequest& request, ReplayResult& result, std::string& error);

}  // namespace tembrix
