#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "relay/core/recording_feed.h"
#include "relay/core/relay_settings.h"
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
    bool keepSent = false;  // fill ReplayResult::sent
    // Told of every message sent, at its time after the start, as it is sent (the WAV rendering);
    // may be empty.
    std::function<void(uint32_t atMs, const uint8_t* bytes, std::size_t n)> onSent;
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

// The relay clock's reading when a replay starts (its time 0).
inline constexpr uint32_t kReplayT0 = 1000;

// Relays performance through the relay on a clock of its own: a run begins at time 0, each
// message goes into the relay as an input event in the pass of its arrival time, one pass per
// millisecond up to the end of the performance (passes with nothing to do skipped), then the run
// ends. The settings are taken as the dialog's setters take them, and each message as the input
// takes it. The recording goes to the request's sinks, exactly what the dialog's loop records in
// "blahq.hp" for the same arrivals. Each tuning file is read once, as a start reads it (so a
// pipe will do). 0, or -1 with error (a tuning file that does not load is one).
int runReplay(const Performance& performance, const ReplayRequest& request, ReplayResult& result, std::string& error);

// The relay's settings for a replay's: each given value as the dialog's setter or switch takes
// it (a time clamped into its range, a negative one keeping the start value; a switch on for any
// value but 0; a patch or a layout only within its list), the others at their start values.
RelaySettings relaySettingsOf(const ReplaySettings& settings);

}  // namespace tembrix
