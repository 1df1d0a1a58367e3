#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tembrix {

// Files are written whole or not at all: each goes to a temporary file in its target's folder,
// which, once every write, the flush, the sync and the close succeeded, is renamed over the
// target. Only a regular file is ever replaced, or a name not yet taken; a symbolic link to a
// regular file stays, and the file it leads to is replaced. Anything else (a device node, a FIFO,
// a socket, a folder, a link that leads nowhere) is refused, never replaced by a regular file. The
// new file keeps the old one's permissions, or gets the usual ones of a new file.
//
// Errors read "path: cannot write: why", why being the system's reason (a missing folder, a
// permission, a full disk) or the kind of file found there.

// Empty when target can be replaced as above: a regular file (or a link to one) that may be
// written, or a free name, in a folder where a file may be made; else the error.
std::string outputFault(const std::string& target);

// Whether a and b name one file: the same name (there or not), or the same device and inode of a
// file that is there (a hard link, a symbolic link and its file, "a.hp" and "./a.hp").
bool namesSameFile(const std::string& a, const std::string& b);

// Empty when output names none of inputs (as namesSameFile finds), else "output: cannot write:
// the same file as the input in": a tool checks its outputs so before it reads anything, since
// writing one would replace or garble what it reads.
std::string outputIsInputFault(const std::string& output, const std::vector<std::string>& inputs);
// The same for a stream already open for writing (standard output sent to a file), named name.
std::string streamIsInputFault(std::FILE* stream, const std::string& name, const std::vector<std::string>& inputs);

// One file replaced as above, written bit by bit: begin opens the temporary file beside target,
// commit renames it over target; a replacement not committed is removed. Dialog's thread or a
// tool's main thread.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file's stream; none, with error, when target may not be replaced (see
    // outputFault) or no temporary file can be made.
    std::FILE* begin(const char* target, std::string& error);
    std::FILE* begin(const char* target);
    // The temporary file's name, once begun, for writers that open files by name (they write it
    // over; the stream then has nothing of its own to add).
    const std::string& temporaryPath() const { return temp_; }
    // Every write, the flush, the sync and the close, then the rename: 0, or -1 with error (the
    // old target untouched, the temporary file gone).
    int commit(std::string& error);
    int commit();
    void abandon();

private:
    friend int commitTogether(const std::vector<FileReplacement*>& files, std::string& error);
    int finish(std::string& error);  // everything but the rename
    int rename(std::string& error);

    std::string name_;    // the target as given, for the messages
    std::string target_;  // the file the name leads to (a link's target)
    std::string temp_;
    std::FILE* stream_ = nullptr;
    bool existed_ = false;  // the target was there at begin
};

// Several replacements of one piece of work made together, all or none: every file is finished
// first (any failure leaves every target as it was); then they are renamed in order, and should a
// rename still fail, the targets renamed before it get their old files back where that is
// possible. 0, or -1 with error naming the file that failed.
int commitTogether(const std::vector<FileReplacement*>& files, std::string& error);

// Fills an open stream; 0, or non-zero when it failed (errno may say why).
using WriteBody = std::function<int(std::FILE*)>;

// One file replaced with what writeBody writes: 0, or -1 with *error (when given) set; an old
// target stays untouched.
int replaceFile(const char* target, const WriteBody& writeBody, std::string* error = nullptr);

}  // namespace tembrix
