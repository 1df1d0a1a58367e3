#pragma once

// The processes a sweep starts and ends by their ids: jackd (dummy driver) under a name of the
// sweep's own, and the tembrix program in a folder of its own, with the dialog (Qt's offscreen
// platform) or --no-gui. Each dies with the sweep (PR_SET_PDEATHSIG), so an interrupted sweep
// leaves nothing running. All on the sweep's thread.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tembrix::sweep {

namespace fs = std::filesystem;

// Waits for the process to end within the timeout: its status (as waitpid gives it) in *status,
// true when it ended; never kills it.
bool waitEnded(pid_t pid, std::chrono::milliseconds timeout, int* status);
// "exit 0", "signal 9 (Killed)" and the like for a status of waitpid.
std::string describeStatus(int status);

class Jackd {
public:
    // jackd -n name -d dummy -r 48000 -p periodFrames, its output appended to log.
    Jackd(std::string name, int periodFrames, fs::path log);
    ~Jackd();  // stopped with SIGTERM (SIGKILL after 10 s)
    Jackd(const Jackd&) = delete;
    Jackd& operator=(const Jackd&) = delete;

    const std::string& name() const { return name_; }
    // Starts it and waits until a client can open (false after 20 s, or when it ended).
    // *readyUs: when the first client opened.
    bool start(uint64_t* readyUs = nullptr);
    // Sends the signal and waits for it to end (SIGKILL after 10 s).
    void stop(int signal);
    bool running() const { return pid_ > 0; }

private:
    std::string name_;
    int periodFrames_;
    fs::path log_;
    pid_t pid_ = -1;
};

// The tembrix program started in folder on the named JACK server, with --no-gui or the dialog
// offscreen, the arguments added after those, its standard error to stderrFile.
class Program {
public:
    Program(const fs::path& binary, const fs::path& folder, const std::string& server, bool withDialog,
            const std::vector<std::string>& args, const fs::path& stderrFile);
    ~Program();  // killed (SIGKILL) if still running
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // False once it has ended (reaped; waitEnded then gives its status at once).
    bool running();
    void signal(int number);
    // Waits for its end: true with the status of waitpid in *status.
    bool waitEnded(std::chrono::milliseconds timeout, int* status);

private:
    pid_t pid_ = -1;  // -1 once reaped
    int status_ = 0;  // waitpid's, once reaped
};

// Every thread's stack of a running process, by gdb, into file (for a hang).
void dumpStacks(pid_t pid, const fs::path& file);

// A folder for the program: gm.lis and just5.tux from the source tree, and settings.txt holding
// settings (the files there before are removed).
void makeFolder(const fs::path& folder, const std::string& settings);
// The last lines of a text file, for a report of what went wrong.
std::string tailOf(const fs::path& file, int lines);

}  // namespace tembrix::sweep
