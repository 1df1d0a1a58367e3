#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>
#include <memory>
#include <string>

#include "text/input_file.h"

namespace tembrix {

// How much a LineReader reads, and of what kind of file.
struct LineLimits {
    std::size_t maxFileBytes = kMaxTextFileBytes;
    std::size_t maxLineBytes = kMaxLineBytes;
    InputKind kind = InputKind::kRegularFile;
};

// Reads a text file, or a stream, one line at a time, always one line ahead: the one line reader
// of every text the program reads (settings, tuning files, "gm.lis", Scala scales and keyboard
// mappings). A line ends at a line feed; carriage returns are dropped wherever they stand; a
// UTF-8 byte order mark at the start of the file is skipped (it is no text); any other byte (0
// included) is kept. It never holds more of a line than its limit, so a file of any size costs
// bounded memory. Used on one thread at a time.
//
// It reads within its limits: a file or a line larger than they allow, or a file of a kind they
// do not allow (a folder, a device, a FIFO), ends the reading with failed() true and error()
// saying why and where; a caller that must not act on part of a file checks failed() once it
// has read what it needs.
class LineReader {
public:
    // Opens path (without ever blocking on it, see openInputFile) and reads the first line ahead.
    // A file that cannot be opened, or is empty, leaves the reader closed; only the first is a
    // failure.
    explicit LineReader(const char* path, const LineLimits& limits = {});
    // Reads in from where it stands (the stream is neither opened nor closed here), named name in
    // the messages; limits.kind plays no part.
    LineReader(std::istream& in, std::string name, const LineLimits& limits);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True while the file is open: right after construction, false for a missing or empty file.
    bool isOpen() const { return file != nullptr || stream != nullptr; }

    // The next line without its line end, or none when no line is left (or the reading failed).
    // The text belongs to the reader and stays valid until the next call or the reader's end.
    const char* readLine();
    // Bytes of the line readLine returned last (zero bytes inside it included).
    std::size_t lineLength() const { return returnedLength; }
    // The number of that line in the file, from 1; 0 before the first.
    long lineNumber() const { return returnedNumber; }

    // Whether the reading stopped short of the end of the file, and why: "path: cannot open: ...",
    // "path: larger than 1 MB", "path:12: a line longer than 1 MB", "path: cannot read: ...".
    bool failed() const { return !failure.empty(); }
    const std::string& error() const { return failure; }
    // The line the reading failed in (a line too long, a read error inside it), from 1; 0 when
    // it did not fail, or failed for the file as a whole (it would not open, it is too large).
    long failedLine() const { return failureLine; }

    // Bytes in each of the two buffers (1024 at first, doubled as long lines need; 0 when the
    // file never opened).
    std::size_t capacity() const { return returned ? bufferSize : 0; }

private:
    void start();      // the buffers, and the first line read ahead
    int nextByte();    // 0-255, or EOF
    void readAhead();  // fills `fill` with the next line, or closes the file at its end
    bool grow();       // doubles both buffers, keeping their texts; false when out of memory
    void fail(const std::string& why, long line = 0);  // closes the file; the line being read is lost
    void closeFile();

    std::string path;
    LineLimits limits;
    std::FILE* file = nullptr;
    std::streambuf* stream = nullptr;  // the stream read instead of a file, not ours to close
    std::unique_ptr<char[]> returned;  // the line the last readLine handed out
    std::unique_ptr<char[]> fill;      // the line after it, being read
    std::size_t bufferSize = 1024;
    std::size_t returnedLength = 0;
    std::size_t fillLength = 0;
    long returnedNumber = 0;
    long fillNumber = 0;
    std::size_t bytesRead = 0;  // of the whole file, line ends and the order mark included
    std::string failure;
    long failureLine = 0;
};

}  // namespace tembrix
