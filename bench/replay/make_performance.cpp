// make-performance MINUTES SEED FILE: a generated dense piano performance as hex event text, for
// timing and measuring tembrix-replay as a whole program (peak memory of long replays).
#include <cstdio>
#include <cstdlib>

#include "events/hex_event_file.h"
#include "tools/replay/performance.h"
#include "tools/replay/performance_generator.h"

int main(int argc, char** argv) {
    using namespace tembrix;
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-performance MINUTES SEED FILE\n");
        return 2;
    }
    const auto minutes = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto list = listOfPerformance(generatePianoPerformance({minutes * 60 * 1000, seed, true}));
    if (HexEventFile(argv[3], list.get()).write(nullptr) != 0) {
        std::fprintf(stderr, "make-performance: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
