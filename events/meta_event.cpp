/*
 * Copies a comment event together with its column, which copyInto does not carry.
 */
#include "events/meta_event.h"

namespace tembrix {

std::unique_ptr<MevBase> MetaKip::clone() const {
    std::unique_ptr<MetaKip> copy(new MetaKip(-1, -1));
    if (!copy || !copyInto(*copy)) return nullptr;
    copy->column = column;
    return copy;
}

}  // namespace tembrix
