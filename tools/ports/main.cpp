// tembrix-ports: lists the MIDI input and output devices with the indexes Tembrix gives them,
// and shows what one input device receives, so a keyboard can be checked before relaying.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "events/hex_event_file.h"
#include "events/mev_anch.h"
#include "log/debug_log.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/midi_systems.h"
#include "platform/synth/synth_backend.h"

namespace {

using namespace tembrix;

constexpr const char* kUsage =
    "Usage: tembrix-ports [--monitor N]\n"
    "\n"
    "Without options, lists the MIDI input and output devices with their indexes as Tembrix\n"
    "numbers them (output -1 is the MIDI mapper, the default output).\n"
    "\n"
    "  --monitor N  print what input device N receives, as hex event text, until interrupted\n"
    "  --help       show this text\n"
    "  --version    print the version\n";

constexpr uint32_t kPollMs = 5;
constexpr uint32_t kPresenceCheckMs = 1000;

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

void listDevices() {
    // No port of JACK can be listed while no server answers; under PipeWire, pw-jack is the way.
    const std::string advice = midisys::pipewireAdvice(midisys::probeMidiSystems());
    if (!advice.empty()) errPrintf("tembrix-ports: %s", advice.c_str());
    std::string name;
    std::printf("MIDI input devices:\n");
    const int inputs = static_cast<int>(midisys::inDeviceCount());
    for (int i = 0; i < inputs; ++i)
        if (midisys::inDeviceName(i, name) == midisys::kOk) std::printf("  %3d  %s\n", i, name.c_str());
    std::printf("MIDI output devices:\n");
    if (midisys::outDeviceName(midisys::kMapper, name) == midisys::kOk)
        std::printf("  %3d  MIDI mapper (%s)\n", midisys::kMapper, name.c_str());
    const int outputs = static_cast<int>(midisys::outDeviceCount());
    for (int i = 0; i < outputs; ++i)
        if (midisys::outDeviceName(i, name) == midisys::kOk) std::printf("  %3d  %s\n", i, name.c_str());
}

// Moves clones of the complete events after cursor into batch, as the relay loop reads them.
MevBase* takeNewEvents(MidiIo& io, MevBase* cursor, MevAnch& batch) {
    for (MidiIo::NextInput next = io.cloneNextInput(cursor); next.clone; next = io.cloneNextInput(cursor)) {
        batch.linkAtEnd(std::move(next.clone));
        cursor = next.event;
    }
    return cursor;
}

int monitor(const char* arg) {
    char* end = nullptr;
    const long index = std::strtol(arg, &end, 10);
    std::string name;
    if (end == arg || *end != '\0' || index < 0 ||
        midisys::inDeviceName(static_cast<int>(index), name) != midisys::kOk) {
        errPrintf("tembrix-ports: there is no input device %s (run tembrix-ports for the list)\n", arg);
        return 1;
    }
    MidiIo io(-2, -2);
    io.eatChnPres = 0;  // show everything the device sends
    const int result = io.openInput(static_cast<int32_t>(index));
    if (result != 0) {
        errPrintf("tembrix-ports: cannot open input device %ld (%s): result %d\n", index, name.c_str(), result);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    errPrintf("Monitoring input device %ld (%s); press Ctrl-C to stop.\n", index, name.c_str());
    MevBase* cursor = io.inputList.get();
    uint32_t lastCheck = msClock();
    int status = 0;
    while (!interrupted) {
        MevAnch batch;
        cursor = takeNewEvents(io, cursor, batch);
        if (batch.first() != &batch && HexEventFile("monitor", &batch).writeTo(stdout) != 0) break;
        if (msDiff(msClock(), lastCheck) >= static_cast<int32_t>(kPresenceCheckMs)) {
            lastCheck = msClock();
            if (midisys::findInputDevice(name) < 0) {
                errPrintf("tembrix-ports: input device %ld (%s) has gone away\n", index, name.c_str());
                status = 1;
                break;
            }
        }
        sleepMs(kPollMs);
    }
    io.closeInput();
    return status;
}

// What is wrong with a command line that is neither empty, --help nor --monitor N.
void reportBadArguments(int argc, char** argv) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "--version") == 0;
    if (std::strcmp(argv[1], "--monitor") == 0 && argc == 2)
        errPrintf("tembrix-ports: --monitor needs a device number\n");
    else if (std::strcmp(argv[1], "--monitor") == 0 || help)
        errPrintf("tembrix-ports: unexpected argument %s\n", argv[help ? 2 : 3]);
    else
        errPrintf("tembrix-ports: unknown argument %s\n", argv[1]);
    errPrintf("%s", kUsage);
}

int run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tembrix-ports %s\n", TEMBRIX_VERSION);
        return 0;
    }
    // The devices as the program numbers them: it registers the built-in synth at start-up.
    synth::registerSynthBackend();
    if (argc == 1) {
        listDevices();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--monitor") == 0) return monitor(argv[2]);
    reportBadArguments(argc, argv);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        errPrintf("tembrix-ports: out of memory\n");
    } catch (const std::exception& e) {
        errPrintf("tembrix-ports: %s\n", e.what());
    }
    return 1;
}
