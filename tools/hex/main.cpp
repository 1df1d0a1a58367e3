// tembrix-hex: shows a hex event text file (a recording such as "blahq.hp") in the writer's
// layout, or turns a raw MIDI byte stream into hex event text. Output on standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "events/byte_feed.h"
#include "events/hex_check.h"
#include "events/hex_event_file.h"
#include "events/hex_text_stream.h"
#include "events/mev_anch.h"
#include "events/replace_file.h"
#include "log/debug_log.h"
#include "text/input_file.h"

namespace {

using namespace tembrix;

constexpr int kFaults = 1;
constexpr int kUsageError = 2;
// Faults named on standard error; after these the check stops (a garbage file would have one
// at nearly every byte).
constexpr std::size_t kMaxFaultsShown = 100;

constexpr const char* kUsage =
    "Usage: tembrix-hex [--from-bytes] FILE\n"
    "\n"
    "Reads FILE and writes its events to standard output as hex event text, laid out in\n"
    "columns (note-ons at the left, delta times, note-offs, controllers further right).\n"
    "Every fault of FILE (where the reader drops or garbles something) is named on standard\n"
    "error with its line and column (its byte offset for --from-bytes); what was read is still\n"
    "written, and the exit code is then 1. FILE is read twice, a message at a time (first the\n"
    "check, then the events), so memory stays small however long it is.\n"
    "\n"
    "  FILE               hex event text of any length, for example a recorded \"blahq.hp\"\n"
    "  --from-bytes FILE  FILE holds raw MIDI bytes (running status allowed)\n"
    "  --help             show this text\n"
    "  --version          print the version\n";

// Names each fault; true when there was any.
bool reportFaults(const std::string& path, const std::vector<HexFault>& faults) {
    for (const HexFault& fault : faults) errPrintf("tembrix-hex: %s\n", describeHexFault(path, fault).c_str());
    if (faults.size() >= kMaxFaultsShown) errPrintf("tembrix-hex: %s: more faults not shown\n", path.c_str());
    return !faults.empty();
}

// FILE through the check, its faults named, then through its reader once more, each event written
// to standard output once nothing can change it: memory holds a message at a time, whatever the
// length of the file. -1 when it cannot be read (or standard output not written); else 0, with
// faulty set when the check found anything.
int showEvents(const std::string& path, bool fromBytes, bool& faulty) {
    std::string error;
    std::FILE* stream = openInputFile(path, InputKind::kRegularFile, SIZE_MAX, error);
    if (stream == nullptr) {
        errPrintf("tembrix-hex: %s\n", error.c_str());
        return -1;
    }
    faulty = reportFaults(
        path, fromBytes ? midiStreamFaults(stream, kMaxFaultsShown) : hexStreamFaults(stream, kMaxFaultsShown));
    bool failed = std::ferror(stream) != 0 || std::fseek(stream, 0, SEEK_SET) != 0;
    HexTextStream out(stdout);  // byte for byte what the writer puts in a file
    MevAnch list;
    const auto writeFinal = [&](bool all) {
        MevBase* end = all ? &list : trailingDeltaTimes(list);
        out.write(list.first(), end);
        while (list.first() != end) delete list.first();
    };
    if (!failed && fromBytes) {
        MidiByteReader reader(stream);
        while (reader.next(list)) writeFinal(false);
        failed = reader.failed();
    } else if (!failed) {
        HexTextReader reader(stream);
        while (reader.next(list)) writeFinal(false);
        failed = reader.failed();
    }
    writeFinal(true);
    std::fclose(stream);
    if (failed) {
        errPrintf("tembrix-hex: %s: cannot read as %s\n", path.c_str(), fromBytes ? "MIDI bytes" : "hex event text");
        return -1;
    }
    if (out.flush() != 0) {
        errPrintf("tembrix-hex: cannot write to standard output: %s\n", std::strerror(errno));
        return -1;
    }
    return 0;
}

int run(int argc, char** argv) {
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
            return kUsageError;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            errPrintf("tembrix-hex: one FILE only\n%s", kUsage);
            return kUsageError;
        }
    }
    if (path == nullptr) {
        errPrintf("tembrix-hex: no FILE given\n%s", kUsage);
        return kUsageError;
    }
    // Standard output sent to FILE itself (">> FILE") would grow what is being read.
    if (std::string fault = streamIsInputFault(stdout, "standard output", {path}); !fault.empty()) {
        errPrintf("tembrix-hex: %s\n", fault.c_str());
        return kFaults;
    }
    bool faulty = false;
    if (showEvents(path, fromBytes, faulty) != 0) return kFaults;
    return faulty ? kFaults : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever a hostile input makes of memory, the answer is a message and an exit code.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        errPrintf("tembrix-hex: out of memory\n");
    } catch (const std::exception& e) {
        errPrintf("tembrix-hex: %s\n", e.what());
    }
    return kFaults;
}
