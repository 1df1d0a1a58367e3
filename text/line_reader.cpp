/*
 * Splits a file or a stream buffer into lines, staying one line ahead of the caller. readAhead
 * gathers bytes in fill, and readLine swaps that buffer into returned before reading on, so the
 * end of the input is known before the caller asks for more. Reaching the end or failing closes
 * the source, which is what isOpen and readLine go by; a line already swapped into returned is
 * still handed over.
 */
#include "text/line_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tembrix {

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool isByteOrderMark(const char* bytes) { return std::memcmp(bytes, kByteOrderMark, sizeof kByteOrderMark) == 0; }

}  // namespace

LineReader::LineReader(const char* filePath, const LineLimits& lineLimits) : limits(lineLimits) {
    if (filePath == nullptr) return;
    path = filePath;
    std::string why;
    file = openInputFile(path, limits.kind, limits.maxFileBytes, why);
    if (file == nullptr) {
        failure = why;
        return;
    }
    start();
}

LineReader::LineReader(std::istream& in, std::string name, const LineLimits& lineLimits)
    : path(std::move(name)), limits(lineLimits), stream(in.rdbuf()) {
    if (stream != nullptr) start();
}

void LineReader::start() {
    returned.reset(new (std::nothrow) char[bufferSize]);
    fill.reset(new (std::nothrow) char[bufferSize]);
    if (!returned || !fill) {
        returned.reset();
        fill.reset();
        fail(path + ": out of memory");
        return;
    }
    returned[0] = '\0';
    readAhead();
}

LineReader::~LineReader() { closeFile(); }

void LineReader::closeFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    stream = nullptr;
}

void LineReader::fail(const std::string& why, long line) {
    failure = why;
    failureLine = line;
    closeFile();
}

int LineReader::nextByte() {
    // The file belongs to this reader alone, so the unlocked read is safe and much cheaper.
    if (file != nullptr) return getc_unlocked(file);
    const auto c = stream->sbumpc();
    // The values stay within 0 to 255, so a byte 0xFF is not taken for EOF, which is negative.
    return c == std::char_traits<char>::eof() ? EOF : static_cast<unsigned char>(c);
}

const char* LineReader::readLine() {
    if (!isOpen()) return nullptr;
    std::swap(returned, fill);
    returnedLength = fillLength;
    returnedNumber = fillNumber;
    // This may replace both buffers through grow, so the pointer to return is fetched only
    // afterwards.
    readAhead();
    return returned.get();
}

void LineReader::readAhead() {
    std::size_t stored = 0;
    for (;;) {
        const int c = nextByte();
        if (c == EOF) {
            if (file != nullptr && std::ferror(file)) {
                fail(path + ": cannot read: " + std::strerror(errno), fillNumber + 1);
                return;
            }
            // With bytes stored, this is a last line without a line feed: the source stays open,
            // and the next call, which meets the end with nothing stored, closes it.
            if (stored == 0) {
                closeFile();
                return;
            }
            break;
        }
        if (++bytesRead > limits.maxFileBytes) {  // a pipe, or a file that grew
            fail(path + ": larger than " + sizeText(limits.maxFileBytes));
            return;
        }
        if (c == '\n') break;
        if (c == '\r') continue;
        fill[stored++] = static_cast<char>(c);
        // Both counts are 3 only if the first three bytes were all stored, none of them a line
        // feed or carriage return.
        if (bytesRead == sizeof kByteOrderMark && stored == bytesRead && isByteOrderMark(fill.get())) stored = 0;
        if (stored > limits.maxLineBytes) {
            fail(path + ":" + std::to_string(fillNumber + 1) + ": a line longer than " + sizeText(limits.maxLineBytes),
                 fillNumber + 1);
            return;
        }
        // Keeps one place free for the closing zero: a line of 1023 bytes fits in 1024, one of
        // 1024 doubles the buffers.
        if (stored == bufferSize && !grow()) {
            fail(path + ": out of memory");
            return;
        }
    }
    fill[stored] = '\0';
    fillLength = stored;
    ++fillNumber;
}

bool LineReader::grow() {
    if (bufferSize > SIZE_MAX / 2) return false;
    std::size_t bigger = bufferSize * 2;
    // Both are made before either is replaced, so running out of memory leaves the old pair as it
    // was. They grow together because readLine swaps them and bufferSize stands for both.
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
