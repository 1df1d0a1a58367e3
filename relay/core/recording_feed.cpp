/*
 * Walks the linked event list on from the last event handed over, gives each new stretch to every
 * sink and moves the mark; begin must come before any delivery.
 */
#include "relay/core/recording_feed.h"

#include <algorithm>

#include "events/mev_anch.h"

namespace tembrix {

void RecordingFeed::begin(const MevAnch* list) {
    list_ = list;
    last_ = list;
    ended_ = false;
}

void RecordingFeed::addSink(RecordingSink* sink) {
    if (sink != nullptr && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void RecordingFeed::removeSink(RecordingSink* sink) { std::erase(sinks_, sink); }

void RecordingFeed::deliverFinal() {
    if (ended_) return;
    // With E1 delivered and E2 and a delta time appended, end stops at the delta time: only E2
    // goes out.
    const MevBase* end = list_;
    while (end->prev != last_ && end->prev->isDT()) end = end->prev;  // may still be folded away
    deliverUpTo(end);
}

void RecordingFeed::deliverRest() {
    if (ended_) return;
    deliverUpTo(list_);
    ended_ = true;
}

void RecordingFeed::deliverUpTo(const MevBase* end) {
    MevBase* first = last_->next;
    if (first == end) return;
    for (RecordingSink* sink : sinks_) sink->take(first, end);
    last_ = end->prev;
}

}  // namespace tembrix
