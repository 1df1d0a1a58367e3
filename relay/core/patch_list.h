#pragma once

#include <string>
#include <vector>

namespace tembrix {

// The General MIDI programs the patch list offers: at most 128.
inline constexpr int kPatchEntries = 128;

// The patch names of the file at path ("gm.lis": line n names program n; a regular file of at
// most 1 MB, read as a text file, so a byte order mark is skipped and carriage returns dropped),
// up to kPatchEntries of them, each cut at its first zero byte. 0; -1 with error when the file
// cannot be read as far as the names go (missing set when it does not exist), names then
// holding the names read before the fault.
int readPatchNames(const char* path, std::vector<std::string>& names, std::string& error, bool* missing = nullptr);

// The text of the list's entry n: "%3d (%02X)  %.255s".
std::string patchEntryText(int n, const std::string& name);

}  // namespace tembrix
