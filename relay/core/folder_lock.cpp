#include "relay/core/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tembrix {
namespace {

// The process id written in the lock file, or 0.
long holderOf(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
}

bool FolderLock::acquire(const std::filesystem::path& folder, std::string& error) {
    if (fd_ >= 0) return true;
    const std::filesystem::path path = folder / kFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot make the lock file " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        const long holder = holderOf(fd);
        ::close(fd);
        if (why != EWOULDBLOCK) {
            error = "cannot lock " + path.string() + ": " + std::strerror(why);
            return false;
        }
        error = "another Tembrix" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                " is already working in " + folder.string() +
                "; two would overwrite each other's recording. Close it, or give this one another folder "
                "with --dir DIR.";
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The lock holds whether or not the id gets written; without it a second instance's message
    // names no process.
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    fd_ = fd;
    return true;
}

}  // namespace tembrix
