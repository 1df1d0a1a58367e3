/*
 * Opens an input without waiting on it and, for callers that want it whole, reads it into a string
 * under a byte limit. The limit is checked twice: openInputFile compares the size of a regular
 * file before any read, and readInputFile counts what arrives, since a pipe has no size to ask for
 * and a file may grow. Both report failure through their return value and error.
 */
#include "text/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/regular_file.h"

namespace tembrix {

namespace {

// Why a file of this kind is not read; none for a kind that is.
const char* refusedKind(mode_t mode, InputKind kind) {
    if (S_ISFIFO(mode)) return kind == InputKind::kRegularFileOrPipe ? nullptr : "a pipe or FIFO, not a regular file";
    return notRegularFile(mode);
}

std::string tooLarge(const std::string& path, std::size_t maxBytes) {
    return path + ": larger than " + sizeText(maxBytes);
}

}  // namespace

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    // The first test keeps 0 from becoming "0 MB"; 1572864, a megabyte and a half, stays "1572864
    // bytes".
    if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
    return std::to_string(bytes) + " bytes";
}

std::FILE* openInputFile(const std::string& path, InputKind kind, std::size_t maxBytes, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Asked of the descriptor, not the path, so kind and size belong to the file that was opened
    // even if the name is replaced meanwhile.
    const char* refused = fstat(fd, &st) != 0 ? std::strerror(errno) : refusedKind(st.st_mode, kind);
    if (refused == nullptr && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > maxBytes) {
        close(fd);
        error = tooLarge(path, maxBytes);
        return nullptr;
    }
    // Reads wait again from here on: a pipe's writer is still writing.
    const int flags = refused == nullptr ? fcntl(fd, F_GETFL) : -1;
    if (refused == nullptr && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        refused = std::strerror(errno);
    // Once fdopen succeeds the stream owns fd and fclose closes it; fd is closed by hand only
    // where there is no stream.
    std::FILE* stream = refused == nullptr ? fdopen(fd, "rb") : nullptr;
    if (refused == nullptr && stream == nullptr) refused = std::strerror(errno);
    if (stream == nullptr) {
        close(fd);
        error = path + ": cannot open: " + refused;
    }
    return stream;
}

int readInputFile(const std::string& path, InputKind kind, std::size_t maxBytes, std::string& data,
                  std::string& error) {
    data.clear();
    std::FILE* stream = openInputFile(path, kind, maxBytes, error);
    if (stream == nullptr) return -1;
    char buffer[65536];
    bool over = false;
    while (!over) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stream);
        if (n == 0) break;
        // data never holds more than maxBytes, so the subtraction cannot wrap. With a limit of
        // 1000 and 1500 bytes in a pipe, 1500 > 1000 ends the loop with nothing appended.
        over = n > maxBytes - data.size();  // a file that grew, or a pipe
        if (!over) data.append(buffer, n);
    }
    // Taken before fclose, which may change errno.
    const int readErrno = std::ferror(stream) ? errno : 0;
    std::fclose(stream);
    if (over) {
        data.clear();
        error = tooLarge(path, maxBytes);
        return -1;
    }
    if (readErrno != 0) {
        data.clear();
        error = path + ": cannot read: " + std::strerror(readErrno);
        return -1;
    }
    return 0;
}

}  // namespace tembrix
