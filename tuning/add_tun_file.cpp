/*
 * Loads one tuning file into the list, as a single entry with key -1 or as twelve entries, one per
 * key. The text is parsed into a scratch tuning first, and entries are appended only after that
 * read has succeeded, so a return of -1 means nothing was appended. The bend range check stands
 * between the two steps and only adds warnings; it changes neither the bends nor the result.
 */
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "log/debug_log.h"
#include "text/line_reader.h"
#include "tuning/tun_check.h"
#include "tuning/tuning_list.h"
#include "tuning/tux_read.h"

namespace tembrix {

int TuningList::addTunFile(const char* path) { return addTunFile(path, nullptr); }

int TuningList::addTunFile(const char* path, TunFileReport* report, int bendRangeSemitones) {
    TunFileReport local;
    TunFileReport& r = report != nullptr ? *report : local;
    // Clears a report the caller uses again, so warnings from an earlier file do not carry over.
    r = TunFileReport{};
    if (path == nullptr) {
        r.error = "no tuning file named";
        return -1;
    }
    logPrintf("this is addTunFile() with fileName %s\n", path);
    Tuning scratch;
    std::array<int, kPitchClasses> bendLines{};
    {
        // Read once, so a pipe will do (a shell's <(cat file.tux)).
        LineReader reader(path, LineLimits{kMaxTextFileBytes, kMaxLineBytes, InputKind::kRegularFileOrPipe});
        if (!reader.isOpen()) {
            // One line for the log, the reason for the caller.
            logPrintf("Unable to open file %s.\n", path);
            // A reader that is not open but has not failed stands for an empty file, so the
            // message is made here.
            r.error = reader.failed() ? reader.error() : std::string(path) + ": the file is empty";
            return -1;
        }
        TuxFault fault;
        if (readTuxData(reader, scratch, &fault, nullptr, nullptr, &bendLines) != 0) {
            r.error = reader.failed() ? reader.error()
                                      : std::string(path) + ": not a tuning file: line " + std::to_string(fault.line) +
                                            ": " + fault.what;
            logPrintf("ERROR: %s\n", r.error.c_str());
            return -1;
        }
    }  // the reader closes the file here; whatever follows the 19th data line is never read

    bool anyBend = false;
    for (int p = 0; p < kPitchClasses; ++p) {
        const int32_t b = scratch.bends[static_cast<std::size_t>(p)];
        anyBend = anyBend || b != 0;
        if (tuningBendWithinRange(b, bendRangeSemitones)) continue;
        r.warnings.push_back(std::string(path) + ": line " + std::to_string(bendLines[static_cast<std::size_t>(p)]) +
                             ": the bend " + std::to_string(b) + " lies beyond the pitch bend range of " +
                             std::to_string(bendRangeSemitones) + " semitones; it is sent as the end of the range");
        logPrintf("WARNING: %s\n", r.warnings.back().c_str());
    }
    // With all bends zero, one entry is appended. A single nonzero bend, say 12 on one pitch
    // class, is enough to give twelve transposed entries with keys 0 to 11.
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
