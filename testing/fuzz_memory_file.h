#pragma once

// What every fuzz target that reads a file by its path needs: the fuzzer's bytes as a regular
// file in memory, and a way to fail that names the check. Header-only, below every layer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tembrix::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The bytes as a regular file in memory, named by a path that open() and fopen() take, for as
// long as it lives.
class MemoryFile {
public:
    MemoryFile(const void* data, std::size_t size) {
        fd_ = memfd_create("tembrix-fuzz", 0);
        if (fd_ < 0) fail("memfd_create");
        const char* p = static_cast<const char*>(data);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, p + done, size - done);
            if (n <= 0) fail("write");
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace tembrix::fuzz
