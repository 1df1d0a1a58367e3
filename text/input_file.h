#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tembrix {

// The most the program reads of an input that is one structure held whole, in bytes. Anything
// larger is refused with a message rather than read into memory: a text file (settings, a tuning
// file, the patch list "gm.lis"), and one line of a text file. A recording (hex event text, a
// Standard MIDI File) has no limit: it is read a message, or a piece of each track, at a time.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// "1 MB", "64 MB" or "N bytes": a limit as the messages name it.
std::string sizeText(std::size_t bytes);

// What an input may be besides a regular file. A pipe (a FIFO, or the /dev/fd/N that a shell's
// process substitution names) can be read only once, so a reader of one takes it in a single
// pass, as far as its limit.
enum class InputKind {
    kRegularFile,
    kRegularFileOrPipe,
};

// Opens path for reading and never waits on it: the open itself does not block (a FIFO with no
// writer opens at once), then the kind is checked, and only a regular file (or a pipe, where kind
// allows one) is kept; a regular file larger than maxBytes is refused before anything is read.
// The stream comes back in blocking mode. None on failure, with error as "path: cannot open:
// why" (the system's reason, "Is a directory", "a character device, not a regular file", ...) or
// "path: larger than 1 MB".
std::FILE* openInputFile(const std::string& path, InputKind kind, std::size_t maxBytes, std::string& error);

// The whole of path into data (replaced), as openInputFile opens it and at most maxBytes of it.
// 0, or -1 with error naming path and why (a read error, or "larger than ...").
int readInputFile(const std::string& path, InputKind kind, std::size_t maxBytes, std::string& data, std::string& error);

}  // namespace tembrix
