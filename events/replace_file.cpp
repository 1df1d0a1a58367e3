/*
 * Replaces files by writing a temporary file beside the target and renaming it into place, so a
 * reader finds either the old text or the new. The free functions check a target before any work
 * starts; FileReplacement then goes through begin, finish and rename, and any failure on the way
 * ends in abandon, which removes the temporary file. commitTogether splits those steps across
 * several files, finishing all before renaming the first, and replaceFile wraps the whole course
 * around one callback.
 */
#include "events/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log/regular_file.h"

namespace tembrix {

namespace {

// "a.hp" gives ".", "/a.hp" gives "/" and "x/a.hp" gives "x". The temporary file goes in this
// folder because a rename cannot cross file systems.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string cannotWrite(const std::string& path, const std::string& why) { return path + ": cannot write: " + why; }

// The reason of the last failed call, or a plain one when the call left none.
std::string reason(int error) { return error != 0 ? std::strerror(error) : "the write failed"; }

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask() {
    // Stays at 022 when the status file cannot be opened or has no Umask line.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The number is printed in octal, hence base 8.
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// mkstemp makes its file readable and writable by the owner alone, so begin sets the mode itself.
// An old regular file passes on its permission bits; a new one gets, with a umask of 022, 0666 &
// ~022 = 0644.
mode_t modeFor(const std::string& target) {
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return 0666 & ~currentUmask();
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename is already done
    close(fd);
}

// Empty when a file can be made in folder (for the temporary file and the rename).
std::string folderFault(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    // Making and renaming entries needs both write and search permission on the folder. AT_EACCESS
    // asks for the effective user, the one the later calls run as.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return "";
}

// The name that is replaced: a symbolic link's file (so that the link stays and its file gets
// the new text, as writing through the link would give), else target as it stands.
std::string resolvedTarget(const std::string& target) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = realpath(target.c_str(), nullptr);
    if (real == nullptr) return target;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The fault of a name that is there (lstat succeeded with st).
std::string existingFault(const std::string& target, struct stat st) {
    // This stat overwrites the local copy of st with the linked file's data, so the checks below
    // judge the file and not the link.
    if (S_ISLNK(st.st_mode) && stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? "a symbolic link that leads nowhere" : std::strerror(errno);
    if (const char* refused = notRegularFile(st.st_mode)) return refused;
    // A recording made read-only to keep it is not replaced, just as opening it would fail.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return folderFault(folderOf(resolvedTarget(target)));
}

}  // namespace

std::string outputFault(const std::string& target) {
    if (target.empty()) return cannotWrite("\"\"", std::strerror(ENOENT));
    struct stat st {};
    std::string why;
    // lstat sees a dangling link as a name that is taken, where stat would report it as missing
    // and so as free.
    if (lstat(target.c_str(), &st) == 0)
        why = existingFault(target, st);
    else
        why = errno == ENOENT ? folderFault(folderOf(target)) : std::strerror(errno);
    return why.empty() ? "" : cannotWrite(target, why);
}

bool namesSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat x {
    }, y{};
    // An inode number is unique only within its device, so both must match.
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string outputIsInputFault(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (!input.empty() && namesSameFile(output, input))
            return cannotWrite(output, "the same file as the input " + input);
    return "";
}

std::string streamIsInputFault(std::FILE* stream, const std::string& name, const std::vector<std::string>& inputs) {
    struct stat out {};
    if (stream == nullptr || fstat(fileno(stream), &out) != 0) return "";
    for (const std::string& input : inputs) {
        struct stat in {};
        if (!input.empty() && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return cannotWrite(name, "the same file as the input " + input);
    }
    return "";
}

FileReplacement::~FileReplacement() { abandon(); }

std::FILE* FileReplacement::begin(const char* target) {
    std::string ignored;
    return begin(target, ignored);
}

std::FILE* FileReplacement::begin(const char* target, std::string& error) {
    // An object can be used again: whatever an earlier begin left uncommitted is dropped first.
    abandon();
    name_ = target != nullptr ? target : "";
    if (std::string fault = outputFault(name_); !fault.empty()) {
        error = fault;
        return nullptr;
    }
    target_ = resolvedTarget(name_);
    struct stat old {};
    existed_ = lstat(target_.c_str(), &old) == 0;
    std::string pattern = folderOf(target_) + "/.tembrix-XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    tempName.push_back('\0');
    const int fd = mkstemp(tempName.data());
    if (fd < 0) {
        error = cannotWrite(name_, std::strerror(errno));
        return nullptr;
    }
    temp_ = tempName.data();
    // stream_ is null since abandon, so a failed fchmod and a failed fdopen both end in the branch
    // below.
    if (fchmod(fd, modeFor(target_)) == 0) stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        error = cannotWrite(name_, std::strerror(errno));
        // No stream owns fd yet, so abandon would not close it. The message is built first because
        // close may change errno.
        close(fd);
        abandon();
        return nullptr;
    }
    return stream_;
}

int FileReplacement::finish(std::string& error) {
    if (stream_ == nullptr) {
        error = cannotWrite(name_, "nothing was begun");
        return -1;
    }
    errno = 0;
    // The order matters: fflush hands the buffered bytes to the system, and only then can fsync
    // put them on disk.
    const bool written = !std::ferror(stream_) && std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(stream_) == 0;
    // fclose gives up the stream even when it fails, so the pointer is cleared before abandon
    // could close it again.
    stream_ = nullptr;
    if (written && closed) return 0;
    error = cannotWrite(name_, reason(written ? errno : writeErrno));
    abandon();
    return -1;
}

int FileReplacement::rename(std::string& error) {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = cannotWrite(name_, std::strerror(errno));
        abandon();
        return -1;
    }
    // With the name cleared, a later abandon or the destructor has nothing to unlink.
    temp_.clear();
    syncFolder(folderOf(target_));
    return 0;
}

int FileReplacement::commit(std::string& error) {
    if (finish(error) != 0) return -1;
    return rename(error);
}

int FileReplacement::commit() {
    std::string ignored;
    return commit(ignored);
}

void FileReplacement::abandon() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

int commitTogether(const std::vector<FileReplacement*>& files, std::string& error) {
    for (FileReplacement* f : files) {
        if (f->finish(error) == 0) continue;
        for (FileReplacement* other : files) other->abandon();
        return -1;
    }
    // A second name for every old target, so that a failed rename can give the earlier ones back.
    std::vector<std::string> previous(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string second = files[i]->temp_ + ".old";
        // A hard link keeps the old file alive under a second name when the rename takes its
        // first. Where linking fails, previous[i] stays empty and that target cannot be given
        // back.
        if (files[i]->existed_ && link(files[i]->target_.c_str(), second.c_str()) == 0) previous[i] = second;
    }
    std::size_t renamed = 0;
    while (renamed < files.size() && files[renamed]->rename(error) == 0) ++renamed;
    const bool all = renamed == files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // If the third of three renames fails, renamed is 2 and files 0 and 1 are undone: an old
        // file is moved back, a target that did not exist before is removed.
        if (!all && i < renamed) {
            const FileReplacement& f = *files[i];
            if (!previous[i].empty())
                std::rename(previous[i].c_str(), f.target_.c_str());
            else if (!f.existed_)
                unlink(f.target_.c_str());
        }
        if (!previous[i].empty()) unlink(previous[i].c_str());
        if (!all) files[i]->abandon();
    }
    return all ? 0 : -1;
}

int replaceFile(const char* target, const WriteBody& writeBody, std::string* error) {
    std::string why;
    FileReplacement file;
    std::FILE* stream = file.begin(target, why);
    int result = -1;
    if (stream != nullptr) {
        // Cleared so that a stale errno is not reported as the reason writeBody failed. In that
        // case nothing is committed, and the destructor of file removes the temporary file.
        errno = 0;
        if (writeBody(stream) == 0) {
            result = file.commit(why);
        } else {
            why = cannotWrite(target, reason(errno));
        }
    }
    if (result != 0 && error != nullptr) *error = why;
    return result;
}

}  // namespace tembrix
