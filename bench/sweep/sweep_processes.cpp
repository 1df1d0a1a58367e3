/*
 * Children are started by fork and exec with their output redirected to a file first, then
 * followed by polling waitpid every 2 ms. When an owner reaps its child it sets pid_ to -1, so
 * that no later signal or wait can reach a number the system has since given to another process.
 * Forced endings go through endProcess, which falls back to SIGKILL. The last helpers prepare a
 * program's folder and read back the tail of a log.
 */
#include "bench/sweep/sweep_processes.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>
#include <utility>

#include "bench/sweep/sweep_clients.h"

namespace tembrix::sweep {

using namespace std::chrono_literals;

bool waitEnded(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // With WNOHANG waitpid gives 0 while the process runs. It is asked before the deadline is
        // tested, so a timeout of 0 still polls once.
        if (::waitpid(pid, status, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + sigdescr_np(WTERMSIG(status)) + ")";
    return "status " + std::to_string(status);
}

namespace {

// Sends the signal and reaps the process; SIGKILL when it has not ended within 10 s.
void endProcess(pid_t pid, int signal) {
    int status = 0;
    ::kill(pid, signal);
    // A process can catch or ignore the first signal but not SIGKILL, so the second wait needs no
    // timeout.
    if (!waitEnded(pid, 10s, &status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

// In a forked child: it dies with the sweep, its standard output and error go to file.
void childOfTheSweep(const fs::path& file) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Should the redirection fail, the output goes to the sweep's own streams.
    [[maybe_unused]] std::FILE* out = std::freopen(file.c_str(), "a", stdout);
    [[maybe_unused]] std::FILE* err = std::freopen(file.c_str(), "a", stderr);
}

}  // namespace

Jackd::Jackd(std::string name, int periodFrames, fs::path log)
    : name_(std::move(name)), periodFrames_(periodFrames), log_(std::move(log)) {}

Jackd::~Jackd() {
    if (pid_ > 0) stop(SIGTERM);
}

bool Jackd::start(uint64_t* readyUs) {
    const std::string period = std::to_string(periodFrames_);
    std::fflush(nullptr);  // the child's freopen would write out the buffers' copies again
    pid_ = ::fork();
    if (pid_ == 0) {
        // Exec returns only when it fails. _exit then leaves without running the destructors and
        // exit handlers copied from the sweep, and 127 is what a shell reports for a command it
        // cannot start.
        childOfTheSweep(log_);
        ::execlp("jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", period.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        // The server counts as ready once a client opens on it; the probe is closed again so that
        // it does not stay connected.
        if (jack_client_t* probe = openClient(name_, "sweep-ready")) {
            if (readyUs != nullptr) *readyUs = monotonicUs();
            jack_client_close(probe);
            return true;
        }
        int status = 0;
        // jackd ended before it answered, which includes an exec that failed. It is reaped here,
        // and with pid_ at -1 the destructor has nothing left to stop.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    // Timed out with jackd still alive: pid_ is kept, so running() stays true and stop() or the
    // destructor ends it.
    return false;
}

void Jackd::stop(int signal) {
    if (pid_ <= 0) return;
    endProcess(pid_, signal);
    pid_ = -1;
}

Program::Program(const fs::path& binary, const fs::path& folder, const std::string& server, bool withDialog,
                 const std::vector<std::string>& args, const fs::path& stderrFile) {
    std::vector<std::string> argv = {"tembrix"};
    if (!withDialog) argv.emplace_back("--no-gui");
    argv.insert(argv.end(), args.begin(), args.end());
    // execv wants char pointers closed by a null. They point into argv's strings, so argv must not
    // change after this loop. Without the dialog and with args {"x"} the program sees tembrix,
    // --no-gui, x.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    std::fflush(nullptr);  // the child's freopen would write out the buffers' copies again
    pid_ = ::fork();
    if (pid_ == 0) {
        childOfTheSweep(stderrFile);
        // Exit 126 tells a folder that cannot be entered from a program that cannot be started
        // (127). The redirection came before this step, so a relative stderrFile is resolved in
        // the sweep's directory, but a relative binary is looked up in folder.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        // The child alone, before exec: no other thread reads the environment.
        ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);         // NOLINT(concurrency-mt-unsafe)
        ::execv(binary.c_str(), pointers.data());
        ::_exit(127);
    }
}

Program::~Program() {
    if (pid_ > 0) endProcess(pid_, SIGKILL);
}

bool Program::running() {
    if (pid_ <= 0) return false;
    // The status is saved in status_ as the process is reaped, because waitpid gives it only once.
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
}

void Program::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

bool Program::waitEnded(std::chrono::milliseconds timeout, int* status) {
    // After running() has reaped the process the wait is skipped and the saved status is handed
    // out. The qualifier is needed: the member of the same name hides the free function.
    if (pid_ > 0 && !sweep::waitEnded(pid_, timeout, &status_)) return false;
    pid_ = -1;
    *status = status_;
    return true;
}

void dumpStacks(pid_t pid, const fs::path& file) {
    const std::string process = std::to_string(pid);
    std::fflush(nullptr);
    const pid_t gdb = ::fork();
    if (gdb == 0) {
        childOfTheSweep(file);
        ::execlp("gdb", "gdb", "-p", process.c_str(), "-batch", "-ex", "thread apply all bt",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // A failed fork must not get past this test: with -1, waitpid would reap any child of the
    // sweep and kill would signal every process it is allowed to.
    if (gdb > 0 && !waitEnded(gdb, 60s, &status)) endProcess(gdb, SIGKILL);
}

void makeFolder(const fs::path& folder, const std::string& settings) {
    // Removed first because copy_file fails when its target exists. These calls take no
    // error_code, so a failure throws.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path source = TEMBRIX_SOURCE_DIR;
    fs::copy_file(source / "relay" / "data" / "gm.lis", folder / "gm.lis");
    fs::copy_file(source / "tunings" / "just5.tux", folder / "just5.tux");
    std::ofstream(folder / "settings.txt") << settings;
}

std::string tailOf(const fs::path& file, int lines) {
    std::ifstream in(file);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (static_cast<int>(last.size()) > lines) last.pop_front();
    }
    std::string text;
    for (const std::string& line : last) text += "    | " + line + "\n";
    return text;
}

}  // namespace tembrix::sweep
