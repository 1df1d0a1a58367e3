#pragma once

#include <cstdio>
#include <functional>

namespace tembrix {

// Writes a file whole or not at all: writeBody fills a temporary file in the target's folder,
// which, once every write, the flush, the sync and the close succeeded, is renamed over target.
// Any failure (writeBody answering non-zero included) removes the temporary file, leaves an old
// target untouched and answers -1; so does a target that exists but may not be written. The
// new file keeps the old one's permissions, or gets the usual ones of a new file. A symbolic
// link stays: the file it leads to is replaced.
int replaceFile(const char* target, const std::function<int(std::FILE*)>& writeBody);

}  // namespace tembrix
