#include "events/mev_anch.h"

#include "events/delta_math.h"

namespace tembrix {

MevAnch::MevAnch(int status, int capacityBytes) : MevBase(status, capacityBytes) {}

MevAnch::~MevAnch() { clear(); }

std::unique_ptr<MevBase> MevAnch::clone() const {
    std::unique_ptr<MevAnch> copy(new MevAnch());
    if (!copy) return nullptr;  // the pools are dry on the process thread
    copy->prevTime = prevTime;
    for (const MevBase* e = next; e != this; e = e->next) copy->linkAtEnd(e->clone());
    return copy;
}

int MevAnch::linkAtEnd(MevBase* newGuy) {
    if (newGuy == nullptr || newGuy->isAnchor()) return -1;
    // Events split off a free-standing newGuy come first and take the pending time themselves.
    if (newGuy->ownsRing) {
        while (newGuy->next != newGuy) linkAtEnd(newGuy->next);
        newGuy->ownsRing = false;
    }
    newGuy->linkAfter(prev);
    // Walks back over the delta times: 100 and 20 standing before an event of delta 0 give it 120,
    // and both are deleted.
    while (newGuy->prev->isDT() && newGuy->prev != this) {
        MevBase* pendingTime = newGuy->prev;
        newGuy->delta = addDeltas(newGuy->delta, pendingTime->delta);
        delete pendingTime;
    }
    return 0;
}

int MevAnch::clear() {
    int n = 0;
    while (next != this) {
        // Deleting an event unlinks it, which moves next on to the one after.
        delete next;
        ++n;
    }
    delta = 0;
    return n;
}

}  // namespace tembrix
