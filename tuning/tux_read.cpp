#include "tuning/tux_read.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/line_reader.h"
#include "tuning/tun_lines.h"

namespace tembrix {

namespace {

constexpr int kIntervalLines = 7;  // unison up to the tritone
constexpr int kBendLast = 8;       // a bend is read from columns 1-8
constexpr int kWeightWidth = 6;    // a weight field is 6 columns wide

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// True when columns first..last (1-based) hold nothing but a whole number between blanks.
bool plainNumber(const char* text) {
    const char* c = text;
    while (isBlank(*c)) ++c;
    if (*c == '+' || *c == '-') ++c;
    const char* digits = c;
    while (*c >= '0' && *c <= '9') ++c;
    if (c == digits) return false;
    while (isBlank(*c)) ++c;
    return *c == '\0';
}

// Notes a field whose columns hold more than a number (or something that is none).
void noteField(const char* line, int first, int last, int lineNumber, std::vector<TuxFault>& notes) {
    char buffer[16];
    if (copyColumns(line, first - 1, last - 1, buffer) <= 0) return;
    bool blank = true;
    for (const char* c = buffer; *c != '\0'; ++c) blank = blank && isBlank(*c);
    if (blank || plainNumber(buffer)) return;
    std::string shown;
    for (const char* c = buffer; *c != '\0'; ++c)
        shown += (static_cast<unsigned char>(*c) < 32 || static_cast<unsigned char>(*c) >= 127) ? '?' : *c;
    notes.push_back({lineNumber, "columns " + std::to_string(first) + "-" + std::to_string(last) + " hold \"" + shown +
                                     "\", read as " + std::to_string(fieldInt(line, first, last))});
}

}  // namespace

int readTuxData(LineReader& reader, Tuning& file, TuxFault* fault, std::vector<TuxFault>* notes) {
    int lineNumber = 0;
    int dataLines = 0;
    const auto tooShort = [&](const char* what) {
        if (fault != nullptr)
            *fault = {lineNumber, "the file ends after " + std::to_string(dataLines) + " data lines, in the " + what +
                                      "; a tuning file has 12 bend lines and then 7 interval lines"};
        return -1;
    };
    for (int p = 0; p < kPitchClasses; ++p) {
        const char* line = nextDataLine(reader, &lineNumber);
        if (line == nullptr) return tooShort("bends");
        ++dataLines;
        file.bends[static_cast<std::size_t>(p)] = fieldInt(line, 1, kBendLast);
        if (notes != nullptr) noteField(line, 1, kBendLast, lineNumber, *notes);
    }
    for (int j = 0; j < kIntervalLines; ++j) {
        const char* line = nextDataLine(reader, &lineNumber);
        if (line == nullptr) return tooShort("interval weights");
        ++dataLines;
        // Fields 7-12 of the tritone line name the pairs of fields 1-6 again and overwrite them.
        for (int f = 0; f < kPitchClasses; ++f) {
            const int first = kWeightWidth * f + 1, last = kWeightWidth * f + kWeightWidth;
            file.setWeight(f, f + j, fieldInt(line, first, last));
            if (notes != nullptr) noteField(line, first, last, lineNumber, *notes);
        }
        const std::size_t length = std::strlen(line);
        if (notes != nullptr && length <= static_cast<std::size_t>(kWeightWidth * (kPitchClasses - 1))) {
            const int missing = static_cast<int>(length) / kWeightWidth + 1;  // the first field not begun
            notes->push_back({lineNumber, "the line ends at column " + std::to_string(length) + ": fields " +
                                              std::to_string(missing) + " to 12 read as 0"});
        }
    }
    return 0;
}

int readTuxFile(const std::string& path, Tuning& file, TuxFault& fault, std::vector<TuxFault>* notes,
                std::string* title) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        fault = {0, std::string("cannot open: ") + std::strerror(errno)};
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        fault = {0, "cannot open: Is a directory"};
        return -1;
    }
    LineReader reader(path.c_str());
    if (!reader.isOpen()) {
        errno = 0;
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        const int error = errno;
        if (probe != nullptr) std::fclose(probe);
        fault = {0, probe != nullptr ? std::string("the file is empty") : std::string("cannot open: ") + std::strerror(error)};
        return -1;
    }
    if (title != nullptr) {
        LineReader first(path.c_str());
        const char* line = first.readLine();
        title->clear();
        if (line != nullptr && line[0] == '#') {
            ++line;
            while (*line == ' ') ++line;
            *title = line;
        }
    }
    return readTuxData(reader, file, &fault, notes);
}

}  // namespace tembrix
