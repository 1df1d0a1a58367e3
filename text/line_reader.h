#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace tembrix {

// Reads a text file one line at a time, always one line ahead. A line ends at a line feed;
// carriage returns are dropped wherever they stand; any other byte (0 included) is kept; lines
// may be of any length. Used on one thread at a time.
class LineReader {
public:
    // Opens path with "rb" and reads the first line ahead. A file that cannot be opened, or is
    // empty, leaves the reader closed (no message).
    explicit LineReader(const char* path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True while the file is open: right after construction, false for a missing or empty file.
    bool isOpen() const { return file != nullptr; }

    // The next line without its line end, or none when no line is left. The text belongs to the
    // reader and stays valid until the next call or the reader's end.
    const char* readLine();

    // Bytes in each of the two buffers (1024 at first, doubled as long lines need; 0 when the
    // file never opened).
    std::size_t capacity() const { return returned ? bufferSize : 0; }

private:
    void readAhead();    // fills `fill` with the next line, or closes the file at its end
    bool grow();         // doubles both buffers, keeping their texts; false when out of memory
    void closeFile();

    std::FILE* file = nullptr;
    std::unique_ptr<char[]> returned;  // the line the last readLine handed out
    std::unique_ptr<char[]> fill;      // the line after it, being read
    std::size_t bufferSize = 1024;
};

}  // namespace tembrix
