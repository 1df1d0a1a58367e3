#pragma once

#include <filesystem>
#include <string>

namespace tembrix {

// One Tembrix per work folder: two would write each other's recording, log and settings. The
// lock is flock(2) on "tembrix.lock" in the folder, held while the object lives; the system
// drops it when the process ends however it ends, so a stale lock file never keeps anyone out.
// The file holds the process id of its holder, for the message. Main thread.
class FolderLock {
public:
    static constexpr const char* kFileName = "tembrix.lock";

    FolderLock() = default;
    ~FolderLock();  // unlocks
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // True when this process now holds the folder; false with error saying why not (another
    // process holds it, naming the process when known, or the file cannot be made).
    bool acquire(const std::filesystem::path& folder, std::string& error);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace tembrix
