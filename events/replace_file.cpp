#include "events/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tembrix {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

mode_t modeFor(const char* target) {
    struct stat old{};
    if (stat(target, &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return 0666 & ~currentUmask();
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename is already done
    close(fd);
}

// A file that is there but that we may not write (a recording made read-only to keep it) is
// not replaced, just as opening it for writing would fail.
bool mayReplace(const char* target) {
    if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0) return true;
    return errno == ENOENT;
}

// The file a symbolic link leads to, so that the link stays and its file gets the new text, as
// writing through the link would give; any other name (a dangling link too) as it stands.
std::string resolvedTarget(const char* target) {
    struct stat st{};
    if (lstat(target, &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = realpath(target, nullptr);
    if (real == nullptr) return target;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

}  // namespace

FileReplacement::~FileReplacement() { abandon(); }

std::FILE* FileReplacement::begin(const char* name) {
    abandon();
    if (name == nullptr || *name == '\0' || !mayReplace(name)) return nullptr;
    target_ = resolvedTarget(name);
    folder_ = folderOf(target_);
    std::string pattern = folder_ + "/.tembrix-XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    const int fd = mkstemp(tempName.data());
    if (fd < 0) return nullptr;
    temp_ = tempName.data();
    if (fchmod(fd, modeFor(target_.c_str())) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        close(fd);
        abandon();
        return nullptr;
    }
    return stream_;
}

int FileReplacement::commit() {
    if (stream_ == nullptr) return -1;
    const bool written = !std::ferror(stream_) && std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        abandon();
        return -1;
    }
    temp_.clear();
    syncFolder(folder_);
    return 0;
}

void FileReplacement::abandon() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

int replaceFile(const char* name, const std::function<int(std::FILE*)>& writeBody) {
    FileReplacement file;
    std::FILE* stream = file.begin(name);
    if (stream == nullptr || writeBody(stream) != 0) return -1;  // the replacement goes
    return file.commit();
}

}  // namespace tembrix
