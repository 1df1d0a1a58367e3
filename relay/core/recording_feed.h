#pragma once

#include <vector>

namespace tembrix {

class MevAnch;
class MevBase;

// Where the recording of a run goes while it is made: the journal on disk, the outputs of
// tembrix-replay.
class RecordingSink {
public:
    virtual ~RecordingSink() = default;
    // The events from first up to, not including, end: the next events of the recording, final
    // now, in order.
    virtual void take(MevBase* first, const MevBase* end) = 0;
};

// Hands the events of a run's recording to its sinks as they become final, each exactly once, in
// order. An event is final once appended, but for delta times at the end of the list, which the
// next append folds into its event. Dialog thread only.
class RecordingFeed {
public:
    // A new run on list: nothing handed on yet; the sinks stay.
    void begin(const MevAnch* list);
    void addSink(RecordingSink* sink);
    void removeSink(RecordingSink* sink);
    bool hasSinks() const { return !sinks_.empty(); }

    // Every final event appended since the last call.
    void deliverFinal();
    // Everything not yet handed on, delta times at the end too: the run's recording is complete.
    // Nothing more is handed on until the next begin.
    void deliverRest();

    // The last event handed on, or the list's anchor when none was: the events before it are in
    // the sinks, so the list may forget them; this one it must keep (the feed goes on from it).
    const MevBase* lastDelivered() const { return last_; }

private:
    void deliverUpTo(const MevBase* end);

    const MevAnch* list_ = nullptr;
    const MevBase* last_ = nullptr;
    bool ended_ = true;
    std::vector<RecordingSink*> sinks_;
};

}  // namespace tembrix
