/*
 * Collects what surrounds the messages of a file: each track's meta events and end tick, the tempo
 * changes, and which tick belongs to which millisecond. begin sizes the tracks and must come
 * before take, which sorts in one event at a time; messageTrack and tickAt then read the result.
 */
#include "events/smf_frame.h"

#include <algorithm>

namespace tembrix {

namespace {

constexpr int kMetaChannelPrefix = 0x20;
constexpr int kMetaPort = 0x21;
constexpr int kMetaTempo = 0x51;

}  // namespace

int SmfFrame::begin(const SmfHeader& header, SmfError& error) {
    header_ = header;
    tracks_.assign(static_cast<std::size_t>(std::max(header.tracks, 0)), SmfTrackFrame{});
    messageTicks_.clear();
    return time_.setDivision(header.division, error);
}

void SmfFrame::take(const SmfEvent& event) {
    // Tracks count from 1, and events outside the header's track count are dropped.
    if (event.track < 1 || static_cast<std::size_t>(event.track) > tracks_.size()) return;
    SmfTrackFrame& track = tracks_[static_cast<std::size_t>(event.track - 1)];
    switch (event.kind) {
    case SmfEvent::Kind::kMessage:
    case SmfEvent::Kind::kRawBytes:
        track.heldMessages = true;
        // Of neighbouring messages in one millisecond the first tick is kept. tickAt searches by
        // halves, so messages must arrive in ascending ms.
        if (messageTicks_.empty() || messageTicks_.back().first != event.ms)
            messageTicks_.emplace_back(event.ms, event.tick);
        break;
    case SmfEvent::Kind::kMetaEvent:
        // Three bytes, highest first: 07 A1 20 gives 500000. The event is also kept in metas
        // below.
        if (event.metaType == kMetaTempo && event.bytes.size() == 3)
            time_.addTempo(event.tick, (uint32_t{event.bytes[0]} << 16) | (uint32_t{event.bytes[1]} << 8) |
                                           uint32_t{event.bytes[2]});
        if (event.metaType != kMetaChannelPrefix && event.metaType != kMetaPort)
            track.metas.push_back({event.tick, event.metaType, event.bytes});
        break;
    case SmfEvent::Kind::kEndOfTrack: track.endTick = event.tick; break;
    }
}

std::size_t SmfFrame::messageTrack() const {
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].heldMessages) return i;
    return 0;
}

uint64_t SmfFrame::tickAt(int64_t ms) const {
    const auto at = std::lower_bound(messageTicks_.begin(), messageTicks_.end(), ms,
                                     [](const std::pair<int64_t, uint64_t>& m, int64_t t) { return m.first < t; });
    // A recorded tick wins over the computed one, which rounding could shift.
    if (at != messageTicks_.end() && at->first == ms) return at->second;
    return time_.tickNearest(ms);
}

}  // namespace tembrix
