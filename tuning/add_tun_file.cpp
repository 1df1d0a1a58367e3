#include <cstdint>
#include <memory>

#include "log/debug_log.h"
#include "text/line_reader.h"
#include "tuning/tuning_list.h"
#include "tuning/tux_read.h"

namespace tembrix {

int TuningList::addTunFile(const char* path) {
    if (path == nullptr) return -1;
    logPrintf("this is addTunFile() with fileName %s\n", path);
    Tuning scratch;
    {
        LineReader reader(path);
        if (!reader.isOpen()) {
            logPrintf("Unable to open file %s.\n", path);
            return -1;
        }
        if (readTuxData(reader, scratch) != 0) return -1;
    }  // the reader closes the file here

    bool anyBend = false;
    for (int32_t b : scratch.bends) anyBend = anyBend || b != 0;
    if (!anyBend) {
        auto t = std::make_unique<Tuning>(scratch);
        t->setName(path);
        t->setKey(-1);
        append(std::move(t));
        return 0;
    }
    for (int k = 0; k < kPitchClasses; ++k) {
        auto t = std::make_unique<Tuning>(scratch.transposed(k));
        t->setName(path);
        t->setKey(k);
        append(std::move(t));
    }
    return 0;
}

}  // namespace tembrix
