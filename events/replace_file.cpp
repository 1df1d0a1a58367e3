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

int fail(std::FILE* stream, const char* tempName) {
    if (stream != nullptr) std::fclose(stream);
    unlink(tempName);
    return -1;
}

}  // namespace

int replaceFile(const char* name, const std::function<int(std::FILE*)>& writeBody) {
    if (name == nullptr || *name == '\0' || !mayReplace(name)) return -1;
    const std::string resolved = resolvedTarget(name);
    const char* target = resolved.c_str();
    const std::string folder = folderOf(resolved);
    std::string pattern = folder + "/.tembrix-XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    const int fd = mkstemp(tempName.data());
    if (fd < 0) return -1;
    if (fchmod(fd, modeFor(target)) != 0) {
        close(fd);
        return fail(nullptr, tempName.data());
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
        return fail(nullptr, tempName.data());
    }
    if (writeBody(stream) != 0 || std::ferror(stream) || std::fflush(stream) != 0 ||
        fsync(fileno(stream)) != 0) {
        return fail(stream, tempName.data());
    }
    if (std::fclose(stream) != 0) return fail(nullptr, tempName.data());
    if (std::rename(tempName.data(), target) != 0) return fail(nullptr, tempName.data());
    syncFolder(folder);
    return 0;
}

}  // namespace tembrix
