#include "events/byte_feed.h"

namespace tembrix {

void moveAllToEnd(MevAnch& from, MevAnch& to) {
    while (from.first() != &from) to.linkAtEnd(from.first());
}

long appendEventsFromBytes(MevAnch& list, const unsigned char* data, std::size_t size, RunningStatus& running) {
    MevAnch assembly;
    std::size_t at = 0;
    long messages = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : -1; };
    while (at < size) {
        feedMessage(list, assembly, running, next(), next);
        ++messages;
    }
    return messages;
}

}  // namespace tembrix
