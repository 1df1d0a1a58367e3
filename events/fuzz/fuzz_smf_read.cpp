// Any bytes through the Standard MIDI File reader; what it read is written as a file and read
// again, which must give the same messages at the same times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "events/fuzz/fuzz_support.h"
#include "events/smf_read.h"
#include "events/smf_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tembrix;
    MevAnch first;
    SmfError error;
    if (readSmf(data, size, first, error) != 0) {
        if (error.what.empty() || error.offset < 0 || static_cast<size_t>(error.offset) > size) std::abort();
        return 0;
    }
    int skipped = 0;
    const std::vector<unsigned char> file = smfBytes(first, &skipped);
    MevAnch second;
    if (readSmf(file.data(), file.size(), second, error) != 0) std::abort();
    if (skipped == 0) fuzz::checkSameTimeline(first, second);
    return 0;
}
