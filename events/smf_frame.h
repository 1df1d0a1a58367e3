#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "events/smf_read.h"

namespace tembrix {

// A meta event of a track, at its tick.
struct SmfMeta {
    uint64_t tick = 0;
    int type = 0;
    std::vector<unsigned char> data;
};

struct SmfTrackFrame {
    std::vector<SmfMeta> metas;  // in the track's order
    uint64_t endTick = 0;        // where the track ends
    bool heldMessages = false;   // the track held MIDI messages
};

// What a Standard MIDI File holds around its messages, for a file made from its performance to
// keep: its format and division, each track's meta events at their ticks (the tempo map, time
// and key signatures, track names, markers, texts), where each track ends, and the ticks its
// messages stood at. Channel prefix and port meta events are left out: they address messages
// that a relay sends on other channels.
class SmfFrame {
public:
    // A new file of this header: everything of the last one forgotten.
    int begin(const SmfHeader& header, SmfError& error);
    // What matters of the next event a reader gave (the reader's order).
    void take(const SmfEvent& event);

    const SmfHeader& header() const { return header_; }
    const SmfTimeMap& timeMap() const { return time_; }
    const std::vector<SmfTrackFrame>& tracks() const { return tracks_; }
    // The track that messages made from the file's messages go to: the first that held messages,
    // else the first.
    std::size_t messageTrack() const;
    // The tick for a message at ms (from the file's start): the tick of the file's first message
    // at ms, where one stood at that millisecond, else the tick nearest ms (a tick is then either
    // side of it by at most half a tick).
    uint64_t tickAt(int64_t ms) const;

private:
    SmfHeader header_;
    SmfTimeMap time_;
    std::vector<SmfTrackFrame> tracks_;
    std::vector<std::pair<int64_t, uint64_t>> messageTicks_;  // ms and the tick of the first message there
};

}  // namespace tembrix
