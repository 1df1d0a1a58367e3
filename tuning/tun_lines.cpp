#include "tuning/tun_lines.h"

#include <algorithm>
#include <cstring>

#include "text/line_reader.h"
#include "text/saturated_int.h"

namespace tembrix {

int countNonSpace(const char* line) {
    int n = 0;
    for (const char* c = line; *c != '\0'; ++c)
        if (*c != ' ') ++n;
    return n;
}

bool isDataLine(const char* line) { return line[0] != '\0' && line[0] != '#' && countNonSpace(line) != 0; }

const char* nextDataLine(LineReader& reader, int* lineNumber) {
    while (const char* line = reader.readLine()) {
        if (lineNumber != nullptr) ++*lineNumber;
        if (isDataLine(line)) return line;
    }
    return nullptr;
}

int copyColumns(const char* line, int first, int last, char* buffer) {
    buffer[0] = '\0';
    if (first < 0 || last < first - 1) return -1;
    // memchr bounds the look to columns 0..first, so a short line is never read past its end.
    if (std::memchr(line, '\0', static_cast<std::size_t>(first) + 1) != nullptr) return -1;
    int n = 0;
    for (int col = first; col <= last && line[col] != '\0'; ++col) buffer[n++] = line[col];
    buffer[n] = '\0';
    return n;
}

int32_t fieldInt(const char* line, int first, int last) {
    constexpr int kBufferSize = 128;
    char buffer[kBufferSize];
    // A field wider than the buffer keeps its first kBufferSize - 1 characters.
    last = static_cast<int>(std::min<int64_t>(last, int64_t{first} + kBufferSize - 2));
    copyColumns(line, first - 1, last - 1, buffer);
    return parseSaturated(buffer);
}

}  // namespace tembrix
