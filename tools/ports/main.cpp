// tembrix-ports: lists the MIDI input and output devices with the indexes Tembrix gives them,
// and shows what one input device receives, so a keyboard can be checked before relaying. On
// JACK it is a client of its own ("tembrix-ports"), which leaves the running Tembrix's ports out
// of the other clients' as Tembrix's dialog does, so both list the same ports in the same order.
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
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/midi_systems.h"
#include "platform/synth/synth_backend.h"

namespace {

using namespace tembrix;

constexpr const char* kUsage =
    "Usage: tembrix-ports [--name NAME] [--monitor N]\n"
    "\n"
    "Without --monitor, lists the MIDI input and output devices with their indexes as Tembrix\n"
    "numbers them (output -1 is the MIDI mapper, the default output), whether Tembrix runs or not.\n"
    "On JACK its own client is named tembrix-ports.\n"
    "\n"
    "  --name NAME  list them as the Tembrix whose JACK client is NAME (tembrix --name NAME)\n"
    "               numbers them; without it, as the one named Tembrix\n"
    "  --monitor N  print what input device N receives, as hex event text, until interrupted\n"
    "  --help       show this text\n"
    "  --version    print the version\n";

constexpr const char* kOwnJackName = "tembrix-ports";

constexpr uint32_t kPollMs = 5;
constexpr uint32_t kPresenceCheckMs = 1000;

// Set by the signal handler and read by the monitor loop. Being atomic, the change is seen by the
// loop, and the handler does nothing but this one store.
std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

// Prints both device lists to standard output, while the advice goes to standard error so that it
// does not mix with the list. A device whose name cannot be read is left out, but the others keep
// their index, so the printed numbers may have gaps and can still be passed to --monitor.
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
const MevBase* takeNewEvents(MidiIo& io, const MevBase* cursor, MevAnch& batch) {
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
    const MevBase* cursor = io.inputAnchor();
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

struct PortsOptions {
    bool help = false;
    bool version = false;
    std::string name = midisys::kDefaultJackClientName;  // --name: the Tembrix whose list this is
    const char* monitor = nullptr;                       // --monitor N
};

// The command line: 0, or -1 with what is wrong said on the standard error stream.
int parse(int argc, char** argv, PortsOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--monitor" || arg == "--name";
        if (valued && (i + 1 >= argc || argv[i + 1][0] == '\0')) {
            errPrintf("tembrix-ports: %s needs %s\n", arg.c_str(),
                      arg == "--monitor" ? "a device number" : "a JACK client name");
            return -1;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--monitor") {
            if (options.monitor != nullptr) {
                errPrintf("tembrix-ports: --monitor is given twice\n");
                return -1;
            }
            options.monitor = argv[++i];
        } else if (arg == "--name") {
            options.name = argv[++i];
            const std::string problem = midisys::jackClientNameProblem(options.name);
            if (!problem.empty()) {
                errPrintf("tembrix-ports: --name: %s\n", problem.c_str());
                return -1;
            }
        } else {
            errPrintf("tembrix-ports: %s argument %s\n", arg[0] == '-' ? "unknown" : "unexpected", arg.c_str());
            return -1;
        }
    }
    return 0;
}

int run(int argc, char** argv) {
    PortsOptions options;
    if (parse(argc, argv, options) != 0) {
        errPrintf("%s", kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tembrix-ports %s\n", TEMBRIX_VERSION);
        return 0;
    }
    midisys::setJackToolClient(kOwnJackName, options.name);
    // The devices as the program numbers them: it registers the built-in synth at start-up.
    synth::registerSynthBackend();
    if (options.monitor != nullptr) return monitor(options.monitor);
    listDevices();
    return 0;
}

}  // namespace

// std::bad_alloc is itself a std::exception, so its handler has to come first to give its own
// message. Both handlers fall through to the exit code 1.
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
