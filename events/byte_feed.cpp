/*
 * Builds events from raw MIDI bytes, in memory or on a stdio stream, through the shared
 * feedMessage, whose byte callback returns -1 at the end.
 */
#include "events/byte_feed.h"

namespace tembrix {

// Ends only because linkAtEnd takes each event out of from, so the two must be different lists.
void moveAllToEnd(MevAnch& from, MevAnch& to) {
    while (from.first() != &from) to.linkAtEnd(from.first());
}

MevBase* trailingDeltaTimes(MevAnch& list) {
    MevBase* from = &list;
    while (from->prev != &list && from->prev->isDT()) from = from->prev;
    return from;
}

bool MidiByteReader::next(MevAnch& list) {
    if (stream_ == nullptr) return false;
    auto nextByte = [this]() -> int {
        const int b = getc_unlocked(stream_);
        return b == EOF ? -1 : b;
    };
    const int first = nextByte();
    if (first < 0) return false;
    feedMessage(list, assembly_, running_, first, nextByte);
    return true;
}

long appendEventsFromBytes(MevAnch& list, const unsigned char* data, std::size_t size, RunningStatus& running) {
    MevAnch assembly;
    std::size_t at = 0;
    long messages = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : -1; };
    while (at < size) {
        feedMessage(list, assembly, running, next(), next);
        // 90 3C 64 3E 64 counts as 2: the second message starts at 3E, under running status.
        ++messages;
    }
    return messages;
}

}  // namespace tembrix
