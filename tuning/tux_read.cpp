/*
 * Turns the text of a tuning file into bends and weights. readTuxFile opens the path and hands its
 * reader to readTuxData, which pulls lines through DataLines, so comment lines do not reach the
 * field parsing. The order is fixed, bends before weights, and reading stops after the 19th data
 * line. Values go straight into file as they are read, so after -1 it may hold part of the new
 * tuning.
 */
#include "tuning/tux_read.h"

#include <cstring>

#include "text/line_reader.h"
#include "tuning/tun_check.h"
#include "tuning/tun_lines.h"

namespace tembrix {

namespace {

constexpr int kIntervalLines = 7;  // unison up to the tritone
constexpr int kBendLast = 8;       // a bend is read from columns 1-8
constexpr int kWeightWidth = 6;    // a weight field is 6 columns wide

// The data lines of one file, with their line numbers, and the title on the way.
class DataLines {
public:
    // Cleared at the start, so a file without a title comment does not leave an earlier title
    // standing.
    DataLines(LineReader& reader, std::string* title) : reader_(reader), title_(title) {
        if (title_ != nullptr) title_->clear();
    }

    const char* next() {
        while (const char* line = reader_.readLine()) {
            if (reader_.lineNumber() == 1 && title_ != nullptr && line[0] == '#') {
                const char* t = line + 1;
                while (*t == ' ') ++t;
                *title_ = t;
            }
            if (isDataLine(line)) {
                ++dataLines_;
                return line;
            }
        }
        return nullptr;
    }
    int lineNumber() const { return static_cast<int>(reader_.lineNumber()); }
    int dataLines() const { return dataLines_; }

private:
    LineReader& reader_;
    std::string* title_;
    int dataLines_ = 0;
};

}  // namespace

int readTuxData(LineReader& reader, Tuning& file, TuxFault* fault, std::vector<TuxFault>* notes, std::string* title,
                std::array<int, kPitchClasses>* bendLines) {
    DataLines lines(reader, title);
    const auto failed = [&](int line, std::string what) {
        if (fault != nullptr) *fault = {line, std::move(what)};
        return -1;
    };
    const auto tooShort = [&](const char* what) {
        // next() gives null both at the end of the input and after a failed read. The failure is
        // asked about first, or it would be reported as a file that is too short.
        if (reader.failed()) return failed(lines.lineNumber(), reader.error());
        return failed(lines.lineNumber(), "the file ends after " + std::to_string(lines.dataLines()) +
                                              " data lines, in the " + what +
                                              "; a tuning file has 12 bend lines and then 7 interval lines");
    };
    const auto field = [&](const char* line, int first, int last, bool lastOfLine) {
        std::string why = numberFieldFault(line, first, last, lastOfLine);
        if (why.empty()) return true;
        failed(lines.lineNumber(), std::move(why));
        return false;
    };
    for (int p = 0; p < kPitchClasses; ++p) {
        const char* line = lines.next();
        if (line == nullptr) return tooShort("bends");
        if (!field(line, 1, kBendLast, true)) return -1;
        file.bends[static_cast<std::size_t>(p)] = fieldInt(line, 1, kBendLast);
        if (bendLines != nullptr) (*bendLines)[static_cast<std::size_t>(p)] = lines.lineNumber();
    }
    for (int j = 0; j < kIntervalLines; ++j) {
        const char* line = lines.next();
        if (line == nullptr) return tooShort("interval weights");
        // Fields 7-12 of the tritone line name the pairs of fields 1-6 again and overwrite them.
        for (int f = 0; f < kPitchClasses; ++f) {
            // Columns are 1-based: f = 0 covers columns 1-6, f = 11 columns 67-72.
            const int first = kWeightWidth * f + 1, last = kWeightWidth * f + kWeightWidth;
            if (!field(line, first, last, f == kPitchClasses - 1)) return -1;
            // f + j runs up to 17 here (f = 11, j = 6); setWeight is left to bring it back into
            // 0-11.
            file.setWeight(f, f + j, fieldInt(line, first, last));
        }
        const std::size_t length = std::strlen(line);
        // Only a line of 66 columns or fewer leaves the last field unbegun. One of 40 columns
        // gives 40 / 6 + 1 = 7, so fields 7 to 12 are noted; one of 36 gives 7 too, as field 7
        // would begin at column 37. A short line is a note, not a failure.
        if (notes != nullptr && length <= static_cast<std::size_t>(kWeightWidth) * (kPitchClasses - 1)) {
            const int missing = static_cast<int>(length) / kWeightWidth + 1;  // the first field not begun
            notes->push_back({lines.lineNumber(), "the line ends at column " + std::to_string(length) + ": fields " +
                                                      std::to_string(missing) + " to 12 read as 0"});
        }
    }
    return 0;
}

int readTuxFile(const std::string& path, Tuning& file, TuxFault& fault, std::vector<TuxFault>* notes,
                std::string* title) {
    LineReader reader(path.c_str(), LineLimits{kMaxTextFileBytes, kMaxLineBytes, InputKind::kRegularFileOrPipe});
    if (!reader.isOpen()) {
        // "path: cannot open: why" from the reader: the path is the caller's to name.
        const std::string& why = reader.error();
        // A reader that is not open and has not failed stands for an empty file. rfind from
        // position 0 tests for a prefix only, so a path that turns up later in the message stays.
        fault = {0, reader.failed() ? why.substr(why.rfind(path + ": ", 0) == 0 ? path.size() + 2 : 0)
                                    : std::string("the file is empty")};
        return -1;
    }
    if (readTuxData(reader, file, &fault, notes, title) != 0) {
        // A read error met midway comes through readTuxData with the path in front, while faults
        // in the data have none, so the prefix is taken off only where it stands.
        const std::string prefix = path + ": ";
        if (fault.what.rfind(prefix, 0) == 0) fault.what = fault.what.substr(prefix.size());
        return -1;
    }
    return 0;
}

}  // namespace tembrix
