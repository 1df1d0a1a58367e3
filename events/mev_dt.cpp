#include "events/mev_dt.h"

namespace tembrix {

int MevDT::doFeed(int b) {
    const int before = count;
    const int result = MevBase::doFeed(b);
    if (result != 0) return result;
    // Only the byte that completes the record sets the time: closing a short record early or a
    // real-time byte split off after it leaves delta alone.
    if (count == 3 && before == 2) delta = byteAt(2) * 128 + byteAt(1);
    return 0;
}

}  // namespace tembrix
