// tembrix-hex: shows a hex event text file (a recording such as "blahq.hp") in the writer's
// layout, or turns a raw MIDI byte stream into hex event text. Output on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "events/byte_feed.h"
#include "events/hex_event_file.h"
#include "events/mev_anch.h"
#include "events/text_settings.h"
#include "log/debug_log.h"

namespace {

using namespace tembrix;

constexpr const char* kUsage =
    "Usage: tembrix-hex [--from-bytes] FILE\n"
    "\n"
    "Reads FILE and writes its events to standard output as hex event text, laid out in\n"
    "columns (note-ons at the left, delta times, note-offs, controllers further right).\n"
    "\n"
    "  FILE               hex event text, for example a recorded \"blahq.hp\"\n"
    "  --from-bytes FILE  FILE holds raw MIDI bytes (running status allowed)\n"
    "  --help             show this text\n"
    "  --version          print the version\n";

const char* reason() { return errno != 0 ? std::strerror(errno) : "not a readable file"; }

int readHexText(const char* path, MevAnch& list) {
    HexEventFile file(path, &list);
    errno = 0;
    if (file.read(nullptr) != 0) {
        errPrintf("tembrix-hex: cannot read %s: %s\n", path, reason());
        return -1;
    }
    return 0;
}

int readRawBytes(const char* path, MevAnch& list) {
    errno = 0;
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        errPrintf("tembrix-hex: cannot read %s: %s\n", path, reason());
        return -1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        errPrintf("tembrix-hex: cannot read %s: %s\n", path, reason());
        return -1;
    }
    resetTextSettings();  // no running status before the first byte
    appendEventsFromBytes(list, bytes.data(), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool fromBytes = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tembrix-hex %s\n", TEMBRIX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--from-bytes") == 0) {
            fromBytes = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            errPrintf("tembrix-hex: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            errPrintf("tembrix-hex: one FILE only\n%s", kUsage);
            return 2;
        }
    }
    if (path == nullptr) {
        errPrintf("tembrix-hex: no FILE given\n%s", kUsage);
        return 2;
    }
    MevAnch list;
    if ((fromBytes ? readRawBytes(path, list) : readHexText(path, list)) != 0) return 1;
    HexEventFile out(path, &list);
    if (out.writeTo(stdout) != 0) {  // byte for byte what the writer puts in a file
        errPrintf("tembrix-hex: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
