#include <cstdint>
#include <memory>
#include <string>

#include "log/debug_log.h"
#include "text/line_reader.h"
#include "tuning/tun_check.h"
#include "tuning/tun_lines.h"
#include "tuning/tuning_list.h"

namespace tembrix {

namespace {

constexpr int kIntervalLines = 7;  // unison up to the tritone
constexpr int kBendLast = 8;       // a bend is read from columns 1-8
constexpr int kWeightWidth = 6;    // a weight field is 6 columns wide

// A tuning file read with every check: the bends and weights, and what was wrong or odd.
class TunFileReader {
public:
    TunFileReader(const char* path, int bendRangeSemitones)
        : path_(path), range_(bendRangeSemitones),
          reader_(path, LineLimits{kMaxTextFileBytes, kMaxLineBytes, InputKind::kRegularFileOrPipe}) {}

    bool isOpen() const { return reader_.isOpen(); }
    const LineReader& lines() const { return reader_; }

    // The 12 bend lines and the 7 interval lines that follow the comments, into scratch. False,
    // with error set, at the first fault.
    bool read(Tuning& scratch, TunFileReport& report) {
        for (int p = 0; p < kPitchClasses; ++p) {
            const char* line = dataLine(report);
            if (line == nullptr || !field(line, 1, kBendLast, report)) return false;
            scratch.bends[p] = fieldInt(line, 1, kBendLast);
            if (!tuningBendWithinRange(scratch.bends[p], range_))
                report.warnings.push_back(at() + "the bend " + std::to_string(scratch.bends[p]) +
                                          " lies beyond the pitch bend range of " + std::to_string(range_) +
                                          " semitones; it is sent as the end of the range");
        }
        for (int j = 0; j < kIntervalLines; ++j) {
            const char* line = dataLine(report);
            if (line == nullptr) return false;
            // Fields 7-12 of the tritone line name the pairs of fields 1-6 again and overwrite them.
            for (int f = 0; f < kPitchClasses; ++f) {
                const int first = kWeightWidth * f + 1, last = kWeightWidth * f + kWeightWidth;
                if (!field(line, first, last, report)) return false;
                scratch.setWeight(f, f + j, fieldInt(line, first, last));
            }
        }
        return true;
    }

private:
    std::string at() const { return std::string(path_) + ": line " + std::to_string(reader_.lineNumber()) + ": "; }

    const char* dataLine(TunFileReport& report) {
        const char* line = nextDataLine(reader_);
        if (line != nullptr) {
            ++dataLines_;
            return line;
        }
        if (reader_.failed()) {
            report.error = reader_.error();
        } else {
            report.error = std::string(path_) + ": not a tuning file: it ends after " + std::to_string(dataLines_) +
                           " data lines; a tuning file has " + std::to_string(kPitchClasses) +
                           " bend lines and then " + std::to_string(kIntervalLines) + " lines of interval weights";
        }
        return nullptr;
    }

    bool field(const char* line, int first, int last, TunFileReport& report) {
        const std::string fault = numberFieldFault(line, first, last);
        if (fault.empty()) return true;
        report.error = std::string(path_) + ": not a tuning file: line " + std::to_string(reader_.lineNumber()) +
                       ": " + fault;
        return false;
    }

    const char* path_;
    int range_;
    LineReader reader_;
    int dataLines_ = 0;
};

// The file's tuning (written for the key of pitch class 0) moved up by key semitones.
std::unique_ptr<Tuning> transposed(const Tuning& file, int key, const char* path) {
    auto t = std::make_unique<Tuning>();
    t->setName(path);
    t->setKey(key);
    for (int l = 0; l < kPitchClasses; ++l) {
        t->bends[(key + l) % kPitchClasses] = file.bends[l];
        for (int m = 0; m < kPitchClasses; ++m)
            t->setWeight((key + l) % kPitchClasses, (key + m) % kPitchClasses, file.weight(l, m));
    }
    return t;
}

}  // namespace

int TuningList::addTunFile(const char* path) { return addTunFile(path, nullptr); }

int TuningList::addTunFile(const char* path, TunFileReport* report, int bendRangeSemitones) {
    TunFileReport local;
    TunFileReport& r = report != nullptr ? *report : local;
    r = TunFileReport{};
    if (path == nullptr) {
        r.error = "no tuning file named";
        return -1;
    }
    logPrintf("this is addTunFile() with fileName %s\n", path);
    Tuning scratch;
    {
        TunFileReader reader(path, bendRangeSemitones);
        if (!reader.isOpen()) {
            // One line for the log, the reason for the caller.
            logPrintf("Unable to open file %s.\n", path);
            r.error = reader.lines().failed() ? reader.lines().error() : std::string(path) + ": the file is empty";
            return -1;
        }
        if (!reader.read(scratch, r)) {
            logPrintf("ERROR: %s\n", r.error.c_str());
            r.warnings.clear();
            return -1;
        }
    }  // the reader closes the file here; whatever follows the 19th data line is never read
    for (const std::string& warning : r.warnings) logPrintf("WARNING: %s\n", warning.c_str());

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
