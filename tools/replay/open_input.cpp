/*
 * Opens input files and reads them whole, turning failures into messages that name the path.
 */
#include "tools/replay/open_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tembrix {

std::FILE* openInput(const std::string& path, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    struct stat st{};
    if (stream != nullptr && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        stream = nullptr;
        // Set after fclose, which may change errno itself, so that the message below gives the
        // folder as the reason.
        errno = EISDIR;
    }
    if (stream == nullptr) error = path + ": cannot open: " + std::strerror(errno);
    return stream;
}

int readWholeFile(const std::string& path, std::string& data, std::string& error) {
    std::FILE* stream = openInput(path, error);
    if (stream == nullptr) return -1;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) data.append(buffer, n);
    // fread returns 0 at the end and on an error alike; only the stream, while still open, tells
    // which.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        error = path + ": read error";
        return -1;
    }
    return 0;
}

}  // namespace tembrix
