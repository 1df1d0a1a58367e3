#include "tuning/state_for_event.h"

#include "events/delta_math.h"
#include "events/mev_base.h"
#include "log/debug_log.h"
#include "tuning/pitch_state.h"

namespace tembrix {

namespace {

void logNoAnchorLink() { logPrintf("ERROR: mbp anchor has no v1p link!\n"); }

// The state of the nearest event before e that has one; *sum becomes the ms from that event to
// e. None when the walk meets the list's anchor untied, or comes round to e (no anchor at all).
PitchState* earlierState(MevBase* e, int64_t* sum) {
    MevBase* q = e->prev;
    for (;;) {
        *sum += q->next->delta;
        if (q->v1p != nullptr) return static_cast<PitchState*>(q->v1p);
        if (q->isAnchor() || q == e) return nullptr;
        q = q->prev;
    }
}

}  // namespace

PitchState* stateForEvent(MevBase* e) {
    if (e == nullptr) return nullptr;
    if (e->v1p != nullptr) return static_cast<PitchState*>(e->v1p);

    int64_t sum = 0;
    PitchState* s = earlierState(e, &sum);
    if (s == nullptr) {
        logNoAnchorLink();
        return nullptr;
    }

    // Find the span of the history that e falls into.
    PitchState* r = s->next;
    while (!r->isAnchor() && r != s) {
        sum -= r->delta;
        if (sum <= 0) {
            PitchState* n = r->clone().release();  // r's list owns it once inserted
            if (n == nullptr) return nullptr;      // the pools are dry on the process thread
            n->delta = addDeltas(n->delta, sum);
            n->insertAfter(r->prev);
            n->linkEvent(e);
            // The runs of one time from here on are reckoned again: n's, r's, and those that
            // hang on r's.
            n->joinSameTimeRun();
            for (PitchState* k = n->next; k->isEntry() != 0; k = k->next) {
                k->joinSameTimeRun();
                if (k->next->delta != 0) break;
            }
            return n;
        }
        r = r->next;
    }
    if (!r->isAnchor()) {  // a tied record in no list: there is no history to extend
        logNoAnchorLink();
        return nullptr;
    }

    auto* anchor = static_cast<PitchStateAnch*>(r);
    auto* n = new PitchStateNode;      // owned by the anchor once appended
    if (n == nullptr) return nullptr;  // the pools are dry on the process thread
    n->delta = addDeltas(0, sum);      // a span beyond the int32 range is held at its limit
    anchor->append(n);
    n->linkEvent(e);
    n->copyVols(*anchor);
    n->copyBends(*anchor);
    n->joinSameTimeRun();
    return n;
}

}  // namespace tembrix
