/*
 * Reads patch names line by line into a list and formats one entry of it for display.
 */
#include "relay/core/patch_list.h"

#include <unistd.h>

#include <cstdio>

#include "text/line_reader.h"

namespace tembrix {

int readPatchNames(const char* path, std::vector<std::string>& names, std::string& error, bool* missing) {
    names.clear();
    if (missing != nullptr) *missing = false;
    LineReader reader(path);
    while (static_cast<int>(names.size()) < kPatchEntries) {
        const char* line = reader.readLine();
        if (line == nullptr) break;
        names.emplace_back(line);
    }
    if (!reader.failed()) return 0;
    error = reader.error();
    if (missing != nullptr) *missing = names.empty() && access(path, F_OK) != 0;
    return -1;
}

std::string patchEntryText(int n, const std::string& name) {
    // Room for any int: at most 11 decimal and 8 hex characters, 5 fixed ones and 255 of the name
    // make 279, plus the zero byte.
    char entry[300];
    std::snprintf(entry, sizeof entry, "%3d (%02X)  %.255s", n, n, name.c_str());
    return entry;
}

}  // namespace tembrix
