/*
 * Copies a comment event, adding the column that copyInto leaves out.
 */
#include "events/meta_event.h"

namespace tembrix {

std::unique_ptr<MevBase> MetaKip::clone() const {
    auto copy = std::make_unique<MetaKip>(-1, -1);
    copyInto(*copy);
    copy->column = column;
    return copy;
}

}  // namespace tembrix
