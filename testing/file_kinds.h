#pragma once

// Files of every kind that a path may name, made in a test's own folder, for the tests of what
// the programs read and write: FIFOs, device nodes (when the test may make them), sockets and
// symbolic links. Never under /dev. Header-only.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tembrix::test {

// A FIFO; false when it could not be made.
inline bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

// A character device node like /dev/zero (major 1, minor 5), which reads zeros for ever: only
// the superuser may make one, so false (the test then skips it) for anyone else.
inline bool makeZeroDevice(const std::string& path) {
    return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

// A socket bound to path (the socket itself is closed; the name stays); false when it failed.
inline bool makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

inline bool makeLink(const std::string& target, const std::string& path) {
    return symlink(target.c_str(), path.c_str()) == 0;
}

}  // namespace tembrix::test
