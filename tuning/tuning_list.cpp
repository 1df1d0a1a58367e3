#include "tuning/tuning_list.h"

#include "rt/process_thread.h"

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
    if (entry == this->prev()) return 0;  // already last: nothing to do
    // A new member at the end extends an up-to-date table; one moved from elsewhere in this
    // list (its unlinking told us) leaves it out of date.
    const bool extend = tableGeneration_ == generation_ && entry->next() == entry;
    entry->linkBefore(this);
    ++generation_;
    if (extend) {
        table_.append(*static_cast<const Tuning*>(entry));
        tableGeneration_ = generation_;
    }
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
    table_.clear();
    tableGeneration_ = generation_;
    return n;
}

const ScoreTable* TuningList::scoreTable() const {
    if (tableGeneration_ != generation_) {
        if (rt::onProcessThread()) return nullptr;
        table_.rebuild(*this);
        tableGeneration_ = generation_;
    }
    return &table_;
}

}  // namespace tembrix
