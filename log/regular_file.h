#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace tembrix {

// The one rule by which every file of ours is read or written: a regular file, or (to write) a
// name not yet taken. Here, at the bottom of the layers, since the debug log opens a file too;
// the readers (text/input_file.h) and the writers (events/replace_file.h) name what they refuse
// with the same words.

// Why a file of this mode is not a regular file, as the messages say it ("a FIFO, not a regular
// file", "Is a directory", "a character device, not a regular file", ...); none for a regular
// file.
const char* notRegularFile(mode_t mode);

// Opens path to write it in place: a regular file, or a free name (made as a new file is). The
// open never blocks (a FIFO with no reader would hold it for ever), never follows a symbolic link
// (writing through one overwrites its target), and the file is emptied (append false) only once
// fstat has shown a regular file. None with error as "path: cannot write: why" ("a symbolic
// link, not a regular file", "a FIFO, not a regular file", the system's reason).
std::FILE* openRegularOutput(const char* path, bool append, std::string& error);

}  // namespace tembrix
