#include "text/line_reader.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tembrix {

LineReader::LineReader(const char* path) {
    if (path == nullptr) return;
    file = std::fopen(path, "rb");
    if (file == nullptr) return;
    returned.reset(new (std::nothrow) char[bufferSize]);
    fill.reset(new (std::nothrow) char[bufferSize]);
    if (!returned || !fill) {
        returned.reset();
        fill.reset();
        closeFile();
        return;
    }
    returned[0] = '\0';
    readAhead();
}

LineReader::~LineReader() { closeFile(); }

void LineReader::closeFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}

const char* LineReader::readLine() {
    if (file == nullptr) return nullptr;
    std::swap(returned, fill);
    readAhead();
    return returned.get();
}

void LineReader::readAhead() {
    std::size_t stored = 0;
    for (;;) {
        // The file belongs to this reader alone, so the unlocked read is safe and much cheaper.
        int c = getc_unlocked(file);
        if (c == EOF) {  // a read error counts as end of file
            if (stored == 0) {
                closeFile();
                return;
            }
            break;
        }
        if (c == '\n') break;
        if (c == '\r') continue;
        fill[stored++] = static_cast<char>(c);
        if (stored == bufferSize && !grow()) {
            closeFile();  // the line being read is lost
            return;
        }
    }
    fill[stored] = '\0';
}

bool LineReader::grow() {
    if (bufferSize > SIZE_MAX / 2) return false;
    std::size_t bigger = bufferSize * 2;
    std::unique_ptr<char[]> newReturned(new (std::nothrow) char[bigger]);
    std::unique_ptr<char[]> newFill(new (std::nothrow) char[bigger]);
    if (!newReturned || !newFill) return false;
    std::memcpy(newReturned.get(), returned.get(), bufferSize);
    std::memcpy(newFill.get(), fill.get(), bufferSize);
    returned = std::move(newReturned);
    fill = std::move(newFill);
    bufferSize = bigger;
    return true;
}

}  // namespace tembrix
