#pragma once

namespace tembrix {

class MevBase;
class PitchState;

// The pitch-state snapshot tied to event e of an output list, made when e has none: a clone of
// the next later snapshot when e lies inside the history, else a copy of the live state
// appended to its end. The walk back from e ends at the nearest earlier event with a state (at
// the latest the list's anchor, which is tied to the live state). None, with an "ERROR:" log
// line, when no such event exists (the anchor is untied, or e stands in no list); none too,
// without a line, when the block pools are dry on the process thread (e then has no state, as
// the events between snapshots have none).
PitchState* stateForEvent(MevBase* e);

}  // namespace tembrix
