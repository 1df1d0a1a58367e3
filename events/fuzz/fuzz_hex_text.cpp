// Any file through the hex event text reader; what it read is written and read again.
#include <cstddef>
#include <cstdint>

#include "events/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tembrix;
    MevAnch first;
    fuzz::readHex(data, size, first);
    const std::string text = fuzz::writeHex(first);
    MevAnch second;
    fuzz::readHex(text.data(), text.size(), second);
    fuzz::checkSameTimeline(first, second);
    return 0;
}
