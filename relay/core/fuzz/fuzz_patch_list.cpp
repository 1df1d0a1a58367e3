// Any bytes as "gm.lis": the patch names the dialog lists are the file's first 128 lines, as a
// plain reading of the bytes finds them (a byte order mark at the start skipped, lines ended by
// line feeds, carriage returns dropped, each name up to its first zero byte).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "relay/core/patch_list.h"
#include "testing/fuzz_memory_file.h"
#include "text/input_file.h"

namespace {

std::vector<std::string> linesOf(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t at = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    std::string line;
    bool open = false;  // a line has begun (bytes other than CR since the last line feed)
    for (; at < size && lines.size() < static_cast<size_t>(tembrix::kPatchEntries); ++at) {
        const char c = static_cast<char>(data[at]);
        if (c == '\n') {
            lines.push_back(line.substr(0, line.find('\0')));
            line.clear();
            open = false;
        } else if (c != '\r') {
            line += c;
            open = true;
        }
    }
    if (open && lines.size() < static_cast<size_t>(tembrix::kPatchEntries))
        lines.push_back(line.substr(0, line.find('\0')));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tembrix;
    const fuzz::MemoryFile file(data, size);
    std::vector<std::string> names;
    std::string error;
    const int result = readPatchNames(file.path().c_str(), names, error);
    const bool fits = size <= kMaxTextFileBytes;
    if (fits && result != 0) {
        // Only a line longer than the limit stops it; the names before it are kept.
        if (error.find("a line longer than") == std::string::npos) fuzz::fail("a file within the limits failed");
        const std::vector<std::string> expected = linesOf(data, size);
        if (names.size() > expected.size()) fuzz::fail("more names than lines");
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] != expected[i]) fuzz::fail("a name before the long line differs from its line");
        return 0;
    }
    if (!fits) {
        if (result == 0 || !names.empty()) fuzz::fail("a file beyond the limit was read");
        return 0;
    }
    if (names != linesOf(data, size)) fuzz::fail("the names differ from the file's lines");
    for (size_t n = 0; n < names.size(); ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%3d (%02X)  ", static_cast<int>(n), static_cast<unsigned>(n));
        if (patchEntryText(static_cast<int>(n), names[n]) != number + names[n].substr(0, 255))
            fuzz::fail("an entry is not its number and the first 255 bytes of its name");
    }
    return 0;
}
