#include "events/finish_free.h"

namespace tembrix {

std::unique_ptr<MevBase> finishFree(std::unique_ptr<MevBase> e) {
    if (!e) return nullptr;
    MevBase* result = e->finish();
    if (result == nullptr) return nullptr;  // e goes with the unique_ptr
    if (result == e.get()) return e;
    e.release();  // finish destroyed e and made result in its place
    return std::unique_ptr<MevBase>(result);
}

}  // namespace tembrix
