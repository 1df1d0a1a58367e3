#include "events/smf_of_hex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "events/event_from_byte.h"
#include "events/hex_event_file.h"
#include "events/replace_file.h"
#include "events/smf_write.h"
#include "events/text_settings.h"

namespace tembrix {

namespace {

// Opens a regular file for reading without waiting on it (a FIFO of that name is refused).
std::FILE* openRegular(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        close(fd);
        error = path + ": cannot read: not a regular file";
        return nullptr;
    }
    std::FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (stream == nullptr) {
        error = path + ": cannot read: " + std::strerror(errno);
        if (fd >= 0) close(fd);
    }
    return stream;
}

// Every event of list before its trailing delta times, which the reader's next event folds in
// (all of them when last), into the file and off the list.
void takeEvents(MevAnch& list, SmfFileStream& smf, bool last) {
    const MevBase* end = &list;
    if (!last)
        while (end->prev != &list && end->prev->isDT()) end = end->prev;
    while (list.first() != end) {
        MevBase* e = list.first();
        smf.add(*e);
        delete e;  // unlinks it
    }
}

}  // namespace

std::string smfPathBeside(const std::string& recordingPath) {
    const std::size_t slash = recordingPath.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = recordingPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > name;  // ".hidden" has none
    return (hasExtension ? recordingPath.substr(0, dot) : recordingPath) + ".mid";
}

int writeSmfOfHexFile(const std::string& hexPath, const std::string& smfPath, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openRegular(hexPath, error), std::fclose);
    if (!in) return -1;
    bool readFailed = false;
    const int written = replaceFile(
        smfPath.c_str(),
        [&](std::FILE* out) {
            SmfFileStream smf(out);
            MevAnch list;
            HexEventFile hex(hexPath.c_str(), &list);
            if (hex.readFrom(in.get(), [&](MevAnch& l) { takeEvents(l, smf, false); }) != 0) {
                readFailed = true;
                return -1;
            }
            takeEvents(list, smf, true);
            return smf.finish();
        },
        &error);
    if (readFailed) error = hexPath + ": cannot read: " + std::strerror(errno != 0 ? errno : EIO);
    return written;
}

}  // namespace tembrix
