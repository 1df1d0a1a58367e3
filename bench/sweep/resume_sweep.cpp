// Resume times, relaying to the built-in synth (the MIDI mapper, "Tembrix GM Synth") with the
// dialog (offscreen) or --no-gui. A keyboard plays middle C over and over (a note-on every second
// cycle) and an ear on "Tembrix:left" hears the synth: relaying is under way again at the first
// loud cycle after the ear was armed.
// - The JACK server is stopped (SIGKILL and SIGTERM in turn), away for a random 0.2 to 1 s, and
//   started again under the same name: the time from a client first opening on the new server to
//   the synth's sound. The keyboard plays into "Tembrix In" once it is there.
// - The keyboard's own client ("keys", the input port "keys:out" given with --in) closes, stays
//   away for a random 0.5 to 1.5 s (and until the synth is silent), and opens again under the same
//   name: the time from its port being there (activated) to the synth's sound.
// A resume that has not come within 20 s is a fault (with the program's stderr, and, when it still
// runs, its threads' stacks by gdb and whether SIGTERM ends it); a new program then takes over in
// the same folder and the sweep goes on. A program that ends by itself is a fault too.
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <thread>

#include "bench/sweep/sweep_clients.h"
#include "bench/sweep/sweep_processes.h"
#include "bench/sweep/sweep_report.h"

namespace tembrix::sweep {

namespace {

using namespace std::chrono_literals;

constexpr float kLoud = 1e-3f;  // -60 dBFS
constexpr auto kResumeTimeout = 20s;

const char* modeName(bool withDialog) { return withDialog ? "dialog" : "--no-gui"; }

// The times of one resume, µs on the sweep's clock (0: not reached).
struct Resume {
    uint64_t inputConnectedUs = 0;  // the keyboard reaches the program's input
    uint64_t soundUs = 0;           // the first loud cycle
    int earReconnects = 0;          // times the ear had to be connected again to "Tembrix:left"
};

// Plays until the ear hears the synth: the keyboard into input (connecting it when the program's
// port is ours, "Tembrix:in"), the ear on "Tembrix:left" (connected whenever it is not).
Resume playUntilHeard(Keys& keys, Ear& ear, bool connectInput, Program& program) {
    Resume resume;
    jack_client_t* c = keys.client();
    const std::string keysOut = keys.outName();
    const std::string earIn = ear.inName();
    ear.arm();
    keys.play(true);
    const auto end = std::chrono::steady_clock::now() + kResumeTimeout;
    while (!ear.heard() && std::chrono::steady_clock::now() < end && program.running()) {
        if (resume.inputConnectedUs == 0) {
            if (connectInput && portThere(c, "Tembrix:in")) jack_connect(c, keysOut.c_str(), "Tembrix:in");
            if (connected(c, keysOut.c_str(), "Tembrix:in")) resume.inputConnectedUs = monotonicUs();
        }
        if (portThere(c, "Tembrix:left") && !connected(c, "Tembrix:left", earIn.c_str())) {
            if (jack_connect(c, "Tembrix:left", earIn.c_str()) == 0) ++resume.earReconnects;
        }
        std::this_thread::sleep_for(1ms);
    }
    if (ear.heard()) resume.soundUs = ear.heardUs();
    return resume;
}

// Waits until the ear has heard nothing for quietMs (at most 10 s).
void waitForSilence(const Ear& ear, int quietMs) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end && msBetween(ear.lastLoudUs(), monotonicUs()) < quietMs)
        std::this_thread::sleep_for(5ms);
}

// Ends the program with SIGTERM: a fault unless it ends with exit 0 within 10 s.
void endProgram(Program& program, const std::string& what, const fs::path& log, Report& report) {
    program.signal(SIGTERM);
    int status = 0;
    if (!program.waitEnded(10s, &status))
        report.fault(what + ": the program did not end within 10 s of SIGTERM; its stderr:\n" + tailOf(log, 12));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report.fault(what + ": the program ended with " + describeStatus(status) + " after SIGTERM");
}

// A resume that did not come: a fault, with the program's state and stderr; when it still runs,
// its threads' stacks and its log are kept in the work folder under the name given.
void noResume(Program& program, const std::string& what, const fs::path& log, const fs::path& folder,
              const fs::path& kept, Report& report) {
    int status = 0;
    std::string state = "ended";
    if (program.running()) {
        state = "still running: its stacks in " + kept.string() + "-stacks.txt";
        dumpStacks(program.pid(), kept.string() + "-stacks.txt");
        program.signal(SIGTERM);
        state += program.waitEnded(10s, &status) ? "; then SIGTERM ended it: " + describeStatus(status)
                                                 : "; SIGTERM did not end it within 10 s";
    } else if (program.waitEnded(0ms, &status)) {
        state = describeStatus(status);
    }
    std::error_code error;
    fs::copy_file(folder / "blah.dbg", kept.string() + "-blah.dbg", fs::copy_options::overwrite_existing, error);
    report.fault(what + ": no sound within 20 s (program " + state + "; its log in " + kept.string() +
                 "-blah.dbg); its stderr:\n" + tailOf(log, 6));
}

}  // namespace

void serverRestartSweep(const Options& options, bool withDialog, Report& report) {
    const std::string mode = modeName(withDialog);
    const std::string tag = withDialog ? "dialog" : "nogui";
    Moments moments(options.seed + (withDialog ? 2 : 1));
    Jackd server("tembrix-figures-" + std::to_string(::getpid()) + "-server-" + tag, options.periodFrames,
                 options.work / ("jackd-server-" + tag + ".log"));
    const fs::path folder = options.work / ("server-" + tag);
    const fs::path log = options.work / ("server-" + tag + "-stderr.txt");
    makeFolder(folder, "in_port_name = Tembrix In\nout_port = -1\ntune_file = just5.tux\n");
    uint64_t readyUs = 0;
    if (!server.start(&readyUs)) return report.fault("server " + mode + ": jackd did not start");
    const auto start = [&] {
        return std::make_unique<Program>(options.program, folder, server.name(), withDialog, std::vector<std::string>{},
                                         log);
    };
    std::unique_ptr<Program> program = start();
    std::vector<double> resumeMs;
    std::vector<double> connectMs;
    int hangs = 0;
    bool resuming = false;  // this round follows a restart of the server (not a start of the program)
    for (int restarts = 0;;) {
        const std::string what = "server " + mode + " restart " + std::to_string(restarts);
        Resume resume;
        {
            Keys keys(server.name(), "keys", 2, false);
            Ear ear(server.name(), "ear", kLoud);
            if (!keys.ok() || !ear.ok()) return report.fault(what + ": the sweep's clients did not open");
            resume = playUntilHeard(keys, ear, true, *program);
            keys.play(false);
        }  // the sweep's clients close before the server goes
        if (resume.soundUs == 0) {
            noResume(*program, what, log, folder,
                     options.work / ("hang-server-" + tag + "-" + std::to_string(restarts)), report);
            if (!resuming) return;  // not even a start relays
            ++hangs;
            program.reset();    // killed, if SIGTERM did not end it
            program = start();  // a new one, to go on measuring
            resuming = false;
            continue;
        }
        if (resuming) {
            resumeMs.push_back(msBetween(readyUs, resume.soundUs));
            connectMs.push_back(msBetween(readyUs, resume.inputConnectedUs));
        }
        if (restarts == options.serverRestarts) break;
        server.stop(restarts % 2 == 0 ? SIGKILL : SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(moments.ms(200, 1000)));
        if (!program->running()) {
            report.fault(what + ": the program ended when the server went; its stderr:\n" + tailOf(log, 6));
            program.reset();
            program = start();
        }
        if (!server.start(&readyUs)) return report.fault(what + ": jackd did not start again");
        ++restarts;
        resuming = true;
    }
    report.note("server " + mode + ": " + std::to_string(options.serverRestarts) +
                " restarts (SIGKILL and SIGTERM in turn), " + std::to_string(resumeMs.size()) + " resumed, " +
                std::to_string(hangs) + " never resumed");
    report.figure("server back -> first note relayed (synth sounds), " + mode, resumeMs);
    report.figure("server back -> keyboard connected to Tembrix:in, " + mode, connectMs);
    endProgram(*program, "server " + mode, log, report);
}

void portReturnSweep(const Options& options, bool withDialog, Report& report) {
    const std::string mode = modeName(withDialog);
    const std::string tag = withDialog ? "dialog" : "nogui";
    Moments moments(options.seed + (withDialog ? 4 : 3));
    Jackd server("tembrix-figures-" + std::to_string(::getpid()) + "-port-" + tag, options.periodFrames,
                 options.work / ("jackd-port-" + tag + ".log"));
    const fs::path folder = options.work / ("port-" + tag);
    const fs::path log = options.work / ("port-" + tag + "-stderr.txt");
    makeFolder(folder, "out_port = -1\ntune_file = just5.tux\n");
    if (!server.start()) return report.fault("port " + mode + ": jackd did not start");
    auto keys = std::make_unique<Keys>(server.name(), "keys", 2, false);
    Ear ear(server.name(), "ear", kLoud);
    if (!keys->ok() || !ear.ok()) return report.fault("port " + mode + ": the sweep's clients did not open");
    const std::vector<std::string> args = {"--in", keys->outName()};
    const auto start = [&] {
        return std::make_unique<Program>(options.program, folder, server.name(), withDialog, args, log);
    };
    std::unique_ptr<Program> program = start();
    std::vector<double> resumeMs;
    std::vector<double> connectMs;
    int earReconnects = 0;
    int reopenTries = 0;
    int hangs = 0;
    bool resuming = false;  // this round follows the keyboard's return (not a start of the program)
    for (int returns = 0;;) {
        const std::string what = "port " + mode + " return " + std::to_string(returns);
        const uint64_t backUs = monotonicUs();
        const Resume resume = playUntilHeard(*keys, ear, false, *program);
        if (resume.soundUs == 0) {
            noResume(*program, what, log, folder, options.work / ("hang-port-" + tag + "-" + std::to_string(returns)),
                     report);
            if (!resuming) return;
            ++hangs;
            program.reset();
            program = start();
            resuming = false;
            continue;
        }
        if (resuming) {
            resumeMs.push_back(msBetween(backUs, resume.soundUs));
            connectMs.push_back(msBetween(backUs, resume.inputConnectedUs));
            earReconnects += resume.earReconnects;
        }
        if (returns == options.portReturns) break;
        keys->play(false);
        keys.reset();  // the keyboard goes
        std::this_thread::sleep_for(std::chrono::milliseconds(moments.ms(500, 1500)));
        waitForSilence(ear, 200);
        if (!program->running()) {
            report.fault(what + ": the program ended when the keyboard went; its stderr:\n" + tailOf(log, 6));
            program.reset();
            program = start();
        }
        for (int tries = 0; tries < 200; ++tries) {  // the old client's name may take a moment to go
            keys = std::make_unique<Keys>(server.name(), "keys", 2, false);
            if (keys->ok()) break;
            ++reopenTries;
            std::this_thread::sleep_for(10ms);
        }
        if (!keys->ok()) return report.fault(what + ": the keyboard's client did not open again");
        ++returns;
        resuming = true;
    }
    report.note("port " + mode + ": " + std::to_string(options.portReturns) + " returns, " +
                std::to_string(resumeMs.size()) + " resumed, " + std::to_string(hangs) +
                " never resumed; the ear connected again " + std::to_string(earReconnects) +
                " times, the keyboard's name waited for " + std::to_string(reopenTries) + " times");
    report.figure("keyboard back -> first note relayed (synth sounds), " + mode, resumeMs);
    report.figure("keyboard back -> program connected to keys:out, " + mode, connectMs);
    keys.reset();
    endProgram(*program, "port " + mode, log, report);
}

}  // namespace tembrix::sweep
