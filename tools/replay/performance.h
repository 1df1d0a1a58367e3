#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "events/smf_frame.h"
#include "tools/replay/message_bytes.h"

namespace tembrix {

// One complete MIDI message and when it arrives, in ms after the relay started.
struct Arrival {
    uint32_t atMs = 0;
    MessageBytes bytes;
};

// What a replay plays into the input device: the messages in arrival order, and the time of
// the last event of the input (trailing time included), at which the run ends. A deque: an hour's
// messages grow it without ever being copied to a larger block.
struct Performance {
    std::deque<Arrival> messages;
    uint32_t endMs = 0;
};

// The performance as an event list: each message with the time since the one before, the time
// after the last one as a trailing delta-time event (what readInputFile reads back).
std::unique_ptr<MevAnch> listOfPerformance(const Performance& performance);

// The longest performance a replay runs, in ms: the 32-bit clock must not wrap during the run,
// retune steps due after its end included.
inline constexpr int64_t kMaxPerformanceMs = 2000000000;

// Reads path (a regular file of at most 64 MB) as a Standard MIDI File when it begins like one or
// is named ".mid" or ".midi", else as hex event text, into list (emptied first). Hex text is
// checked first (hexTextFaults) and refused at its first fault. 0, or -1 with error as "path:
// place: what" (line and column for hex text, track and byte offset for MIDI files) or "path:
// cannot open: why".
int readRecording(const std::string& path, MevAnch& list, std::string& error);

// readRecording and performanceOf in one, holding less: hex event text is turned into arrivals
// as it is read, and a MIDI file is read a piece at a time (SmfReader), of any size. Errors as
// both give them. For a MIDI file, frame (when given) is filled with what the file holds besides
// its messages (its timing, tracks and meta events), for a MIDI file written from the replay to
// keep; for hex event text it is left empty.
int readPerformance(const std::string& path, Performance& performance, std::string& error,
                    std::optional<SmfFrame>* frame = nullptr);

// The time, in ms of the performance, at which a replay's recording starts: the arrival of the
// first message that the input keeps (the input drops active sensing and time code, and, with
// eatChannelPressure, channel pressure and pitch bends unless pitchWheel keeps them), since the
// recording counts from its first input. 0 when none is kept.
uint32_t recordingStartMs(const Performance& performance, bool eatChannelPressure, bool pitchWheel);

// The complete MIDI messages of list, each at the sum of the deltas up to it; comments, empty meta
// events and delta times only pass time. 0, or -1 with error when it lasts too long.
int performanceOf(const MevAnch& list, Performance& performance, std::string& error);

}  // namespace tembrix
