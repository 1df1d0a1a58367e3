// Raw MIDI bytes through the byte factory and the feed protocol into a list, which is written
// as hex event text and read again.
#include <cstddef>
#include <cstdint>

#include "events/byte_feed.h"
#include "events/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tembrix;
    RunningStatus running;
    MevAnch list;
    appendEventsFromBytes(list, data, size, running);
    const std::string text = fuzz::writeHex(list);
    MevAnch back;
    fuzz::readHex(text.data(), text.size(), back);
    fuzz::checkSameTimeline(list, back);
    return 0;
}
