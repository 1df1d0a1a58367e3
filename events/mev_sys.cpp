/*
 * Gathers a system exclusive message in a large buffer and trims it when 0xF7 arrives.
 */
#include "events/mev_sys.h"

namespace tembrix {

MevSysExcl::MevSysExcl(int status, int capacityBytes) : MevSys(status, capacityBytes) {
    expected = -1;
    if (capacity < kOpenCapacity) setBytes(kOpenCapacity, nullptr);
    if (count == 0) MevSysExcl::doFeed(status);  // without a status byte: the end mark
}

int MevSysExcl::doFeed(int b) {
    const int result = MevBase::doFeed(b);
    if (result != 0) return result;
    if (b == 0xF7) {
        // Equal expected and count make wantsMore false, which closes the message.
        expected = count;
        setBytes(count, nullptr);
    }
    return 0;
}

}  // namespace tembrix
