/*
 * Treats the list object itself as the anchor of a ring of linked objects, so a walk ends, and the
 * list counts as empty, when next() comes back to this.
 */
#include "tuning/tuning_list.h"

namespace tembrix {

TuningList::~TuningList() { clear(); }

std::unique_ptr<TunBase> TuningList::clone() const {
    auto copy = std::make_unique<TuningList>();
    copy->setName(name());
    copy->setKey(key());
    return copy;
}

int TuningList::append(TunBase* entry) {
    if (entry == nullptr || entry->isAnchor()) return -1;
    if (entry != this->prev()) entry->linkBefore(this);  // already last: nothing to do
    return 0;
}

int TuningList::append(std::unique_ptr<TunBase> entry) {
    if (!entry || entry->isAnchor()) return -1;  // entry is deleted on return
    // The checks above match those of the raw overload, so it can't refuse the released pointer
    // and leave it without an owner.
    return append(entry.release());
}

int TuningList::count() const {
    int n = 0;
    for (const TunBase* t = next(); t != this; t = t->next()) ++n;
    return n;
}

int TuningList::clear() {
    int n = 0;
    while (next() != this) {
        delete next();  // the destructor unlinks it
        ++n;
    }
    return n;
}

}  // namespace tembrix
