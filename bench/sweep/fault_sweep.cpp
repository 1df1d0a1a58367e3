// fault-sweep: the tembrix program under the faults a live set meets, measured. Run by hand (not
// by ctest), from a build: build/default/bench/sweep/fault-sweep [options]; --help lists them. It
// starts its own JACK servers (jackd -d dummy, under names of its own), kills only the processes
// it started, and takes about 10 minutes with the defaults.
//   kill     kill -9 while relaying, and again started in the same folder: every take recovered
//            exactly once and unchanged, and the age of the oldest note a kill lost
//   server   the JACK server killed and started again while relaying to the built-in synth
//   port     the keyboard's client (the input port's source) gone and back
// The figures and every fault found are printed at the end; the exit status is 1 when any fault
// was found. The program's standard error of every run stays in the work folder.
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/sweep/sweep_report.h"

namespace {

using tembrix::sweep::Options;

constexpr const char* kUsage =
    "usage: fault-sweep [--kills N] [--server-restarts N] [--port-returns N] [--period FRAMES]\n"
    "                   [--seed N] [--only kill|server|port] [--program PATH] [--work DIR]\n"
    "\n"
    "Measures the tembrix program under faults, on JACK servers (jackd -d dummy, 48 kHz) of its own:\n"
    "  kill    SIGKILL at random moments while relaying (every fifth round while starting), the\n"
    "          program started again in the same folder each time: every journal recovered exactly\n"
    "          once with its bytes, and how old the oldest note a kill lost was (ms)\n"
    "  server  the JACK server killed and started again while relaying to the built-in synth: the\n"
    "          time from the server being back to the first note relayed (the synth sounding)\n"
    "  port    the keyboard's JACK client (the input port's source) gone and back: the time from\n"
    "          the port being back to the first note relayed\n"
    "server and port run with the dialog (Qt's offscreen platform) and with --no-gui.\n"
    "\n"
    "  --kills N            kills while relaying (60), and one while starting after every four\n"
    "  --server-restarts N  server restarts for each of the dialog and --no-gui (30)\n"
    "  --port-returns N     returns of the keyboard for each of the dialog and --no-gui (20)\n"
    "  --period FRAMES      the servers' period (256)\n"
    "  --seed N             the random moments' seed (1)\n"
    "  --only WHICH         run only the kill, server or port sweep\n"
    "  --program PATH       the tembrix program (this build's)\n"
    "  --work DIR           the folders and logs (/tmp/tembrix-figures-PID); kept afterwards\n"
    "Exit status: 0 when no fault was found, 1 when one was, 2 for a wrong command line.\n";

// libjack's own messages (a server not there yet, a port not there yet): the sweep polls for both.
void quiet(const char*) {}

bool number(const char* text, int low, int* value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > 1000000) return false;
    *value = static_cast<int>(n);
    return true;
}

// 0 with options filled, 1 for --help (printed), 2 for a wrong command line (said).
int parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "fault-sweep: %s: unknown, or its value is missing\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        int seed = 0;
        bool ok = true;
        if (arg == "--kills") {
            ok = number(value, 0, &options.kills);
        } else if (arg == "--server-restarts") {
            ok = number(value, 0, &options.serverRestarts);
        } else if (arg == "--port-returns") {
            ok = number(value, 0, &options.portReturns);
        } else if (arg == "--period") {
            ok = number(value, 16, &options.periodFrames);
        } else if (arg == "--seed") {
            ok = number(value, 0, &seed);
            options.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--only") {
            options.only = value;
            ok = options.only == "kill" || options.only == "server" || options.only == "port";
        } else if (arg == "--program") {
            options.program = value;
        } else if (arg == "--work") {
            options.work = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "fault-sweep: %s %s: not understood\n%s", arg.c_str(), value, kUsage);
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace sweep = tembrix::sweep;
    Options options;
    options.program = TEMBRIX_BINARY;
    options.work = sweep::fs::temp_directory_path() / ("tembrix-figures-" + std::to_string(::getpid()));
    if (const int parsed = parse(argc, argv, options); parsed != 0) return parsed == 1 ? 0 : 2;
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    std::error_code error;
    sweep::fs::create_directories(options.work, error);
    if (error) {
        std::fprintf(stderr, "fault-sweep: %s: %s\n", options.work.c_str(), error.message().c_str());
        return 1;
    }
    std::printf("fault-sweep: %s in %s, period %d frames at 48 kHz, seed %u\n", options.program.c_str(),
                options.work.c_str(), options.periodFrames, options.seed);
    sweep::Report report;
    const auto wanted = [&](const char* which) { return options.only.empty() || options.only == which; };
    if (wanted("kill")) sweep::killSweep(options, report);
    for (bool withDialog : {false, true}) {
        if (wanted("server")) sweep::serverRestartSweep(options, withDialog, report);
        if (wanted("port")) sweep::portReturnSweep(options, withDialog, report);
    }
    std::printf("\nthe logs: %s\n", options.work.c_str());
    return report.summary() == 0 ? 0 : 1;
}
