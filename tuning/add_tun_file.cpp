#include <cstdint>
#include <memory>

#include "log/debug_log.h"
#include "text/line_reader.h"
#include "tuning/tun_lines.h"
#include "tuning/tuning_list.h"

namespace tembrix {

namespace {

constexpr int kIntervalLines = 7;  // unison up to the tritone
constexpr int kBendLast = 8;       // a bend is read from columns 1-8
constexpr int kWeightWidth = 6;    // a weight field is 6 columns wide

// Reads the 12 bend lines and the 7 interval lines that follow the comments. False when the file
// has fewer than 19 data lines.
bool readTunFile(LineReader& reader, std::array<int32_t, kPitchClasses>& bends,
                 Tuning& weights) {
    for (int p = 0; p < kPitchClasses; ++p) {
        const char* line = nextDataLine(reader);
        if (line == nullptr) return false;
        bends[static_cast<std::size_t>(p)] = fieldInt(line, 1, kBendLast);
    }
    for (int j = 0; j < kIntervalLines; ++j) {
        const char* line = nextDataLine(reader);
        if (line == nullptr) return false;
        // Fields 7-12 of the tritone line name the pairs of fields 1-6 again and overwrite them.
        for (int f = 0; f < kPitchClasses; ++f)
            weights.setWeight(f, f + j,
                              fieldInt(line, kWeightWidth * f + 1, kWeightWidth * f + kWeightWidth));
    }
    return true;
}

// The file's tuning (written for the key of pitch class 0) moved up by key semitones.
std::unique_ptr<Tuning> transposed(const Tuning& file, int key, const char* path) {
    auto t = std::make_unique<Tuning>();
    t->setName(path);
    t->setKey(key);
    for (int l = 0; l < kPitchClasses; ++l) {
        t->bends[static_cast<std::size_t>((key + l) % kPitchClasses)] = file.bends[static_cast<std::size_t>(l)];
        for (int m = 0; m < kPitchClasses; ++m)
            t->setWeight((key + l) % kPitchClasses, (key + m) % kPitchClasses, file.weight(l, m));
    }
    return t;
}

}  // namespace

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
        if (!readTunFile(reader, scratch.bends, scratch)) return -1;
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
    for (int k = 0; k < kPitchClasses; ++k) append(transposed(scratch, k, path));
    return 0;
}

}  // namespace tembrix
