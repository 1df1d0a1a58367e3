/*
 * Opens output files for writing in place and words the reason when a name is refused. The open
 * comes first, the mode check on the resulting descriptor second, emptying third; a failure at any
 * step skips the later ones and ends in one message.
 */
#include "log/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tembrix {

const char* notRegularFile(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISCHR(mode)) return "a character device, not a regular file";
    if (S_ISBLK(mode)) return "a block device, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    if (S_ISLNK(mode)) return "a symbolic link, not a regular file";
    return "not a regular file";
}

std::FILE* openRegularOutput(const char* path, bool append, std::string& error) {
    const std::string name = path != nullptr ? path : "";
    const auto refuse = [&](const char* why) -> std::FILE* {
        error = name + ": cannot write: " + why;
        return nullptr;
    };
    const int fd =
        open(name.c_str(),
             O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        // Saved first, since lstat may overwrite errno.
        const int why = errno;
        struct stat st {};
        // A link answers ELOOP, a FIFO without a reader ENXIO: say what stands there instead.
        if (lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(notRegularFile(st.st_mode));
        return refuse(std::strerror(why));
    }
    struct stat st {};
    // Checks the descriptor, not the name, which could point elsewhere by now.
    const char* refused = fstat(fd, &st) != 0 ? std::strerror(errno) : notRegularFile(st.st_mode);
    if (refused == nullptr && !append && ftruncate(fd, 0) != 0) refused = std::strerror(errno);
    // O_NONBLOCK served the open alone; clearing just that bit keeps O_APPEND for later writes.
    const int flags = refused == nullptr ? fcntl(fd, F_GETFL) : -1;
    if (refused == nullptr && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        refused = std::strerror(errno);
    std::FILE* stream = refused == nullptr ? fdopen(fd, append ? "a" : "w") : nullptr;
    if (refused == nullptr && stream == nullptr) refused = std::strerror(errno);
    // No stream owns fd yet, so it is closed here; refused was set before close could change
    // errno.
    if (stream == nullptr) {
        close(fd);
        return refuse(refused);
    }
    // The stream now owns fd, and error stays untouched.
    return stream;
}

}  // namespace tembrix
