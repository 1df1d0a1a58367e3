#include "events/tied_record.h"

#include "events/mev_base.h"

namespace tembrix {

void TiedRecord::tieTo(MevBase* e) {
    if (event != nullptr) event->setV1p(nullptr);
    if (e != nullptr) e->setV1p(this);
}

TiedRecord::~TiedRecord() {
    if (event != nullptr && event->v1p == this) event->v1p = nullptr;
    event = nullptr;
}

// Kept here beside the record's side of the tie: the two links change together.
void MevBase::setV1p(TiedRecord* record) {
    if (v1p == record) {
        if (record != nullptr) record->event = this;
        return;
    }
    if (v1p != nullptr && v1p->event == this) v1p->event = nullptr;
    v1p = record;
    if (record == nullptr) return;
    MevBase* old = record->event;
    if (old != nullptr && old != this && old->v1p == record) old->v1p = nullptr;
    record->event = this;
}

}  // namespace tembrix
