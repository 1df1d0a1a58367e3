#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tembrix {

// Writes a file whole or not at all: writeBody fills a temporary file in the target's folder,
// which, once every write, the flush, the sync and the close succeeded, is renamed over target.
// Any failure (writeBody answering non-zero included) removes the temporary file, leaves an old
// target untouched and answers -1; so does a target that exists but may not be written. The
// new file keeps the old one's permissions, or gets the usual ones of a new file. A symbolic
// link stays: the file it leads to is replaced.
int replaceFile(const char* target, const std::function<int(std::FILE*)>& writeBody);

// replaceFile for a file written bit by bit: begin opens the temporary file beside target (none
// when target may not be replaced or no temporary file can be made), commit renames it over
// target once every write, the flush, the sync and the close succeeded (0, or -1 with the old
// target untouched); a replacement not committed is removed.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    std::FILE* begin(const char* target);
    int commit();
    void abandon();

private:
    std::string target_;
    std::string folder_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
};

}  // namespace tembrix
