#include "events/finish_free.h"

namespace tembrix {

std::unique_ptr<MevBase> finishFree(std::unique_ptr<MevBase> e) {
    if (!e) return nullptr;
    // finish gives back the event itself, or destroys it and gives the one made in its place,
    // or none for an event left incomplete, which is destroyed here.
    MevBase* const event = e.release();
    MevBase* const result = event->finish();
    if (result == nullptr) delete event;
    return std::unique_ptr<MevBase>(result);
}

}  // namespace tembrix
