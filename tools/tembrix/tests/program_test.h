#pragma once

// What the tests of the tembrix program from end to end share: the program started as a user
// would (offscreen, in a folder of its own) on a JACK server (dummy driver) of the test's own,
// and a probe client that plays into its ports and hears what comes out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testing/child_exec.h"
#include "testing/jack_server.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

#if defined(__SANITIZE_THREAD__)
#define TEMBRIX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEMBRIX_TSAN 1
#endif
#endif

namespace tembrix::e2e {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using jacktest::JackServer;
using jacktest::ProbeClient;
using namespace std::chrono_literals;
using test::linesOf;
using test::readFile;

// The program writes its files as it goes; a look every 5 ms is enough.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
    return test::waitFor(condition, timeout, 5ms);
}

// This build's program, or another build's (a sanitizer build, say) named by TEMBRIX_E2E_PROGRAM:
// the test's own JACK client is too slow for the server's deadlines when it is instrumented.
inline const char* programPath() {
    const char* other = std::getenv("TEMBRIX_E2E_PROGRAM");
    return other != nullptr && other[0] != '\0' ? other : TEMBRIX_BINARY;
}

// The program, started in `folder` on Qt's offscreen platform with the arguments given and the
// environment variables added ("NAME=value"), its standard error going to stderrFile there;
// killed if the test leaves it running.
class Program {
public:
    explicit Program(const fs::path& folder, std::vector<std::string> args = {}, const char* stderrFile = "stderr.txt",
                     std::vector<std::string> environment = {}) {
        args.insert(args.begin(), "tembrix");
        const std::vector<char*> argv = test::execArray(args);
        environment.insert(environment.begin(), "QT_QPA_PLATFORM=offscreen");
        std::vector<std::string> variables = test::environmentWith(environment);
        const std::vector<char*> envp = test::execArray(variables);
        const char* program = programPath();
        pid_ = ::fork();
        if (pid_ == 0) {  // only what is safe between fork and exec (testing/child_exec.h)
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            const int err = ::open(stderrFile, O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(126);
            if (err != STDERR_FILENO) ::close(err);
            ::execve(program, argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool running() { return pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) { ::kill(pid_, number); }
    // The exit status once it has ended, or -1 when it is still running after the timeout.
    int waitExit(std::chrono::milliseconds timeout) {
        if (!waitFor([this] { return ::waitpid(pid_, &status_, WNOHANG) == pid_; }, timeout)) return -1;
        pid_ = -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// The program's two ports on the JACK server, once it relays; empty when they did not appear.
struct ProgramPorts {
    std::string in, out;
};

inline ProgramPorts waitForProgramPorts(const std::string& client = "Tembrix") {
    // A client without ports watches, so that the test's own ports are not in the program's lists.
    jack_status_t status;
    jack_client_t* watch = jack_client_open("watch", JackNoStartServer, &status);
    if (watch == nullptr) return {};
    auto portOf = [watch](const char* part, unsigned long flags) {
        const char** ports = jack_get_ports(watch, part, JACK_DEFAULT_MIDI_TYPE, flags);
        std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
        if (ports != nullptr) jack_free(ports);
        return name;
    };
    ProgramPorts ports;
    const bool appeared = waitFor(
        [&] {
            ports.in = portOf(("^" + client + ":in$").c_str(), JackPortIsInput);
            ports.out = portOf(("^" + client + ":out$").c_str(), JackPortIsOutput);
            return !ports.in.empty() && !ports.out.empty();
        },
        20s);
    jack_client_close(watch);
    return appeared ? ports : ProgramPorts{};
}

inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

inline bool hasMessage(const std::vector<Bytes>& messages, const Bytes& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class TembrixProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled()) GTEST_SKIP() << "SKIPPED: jackd is not installed, so the program was not run";
#ifdef TEMBRIX_TSAN
        // Instrumented, the test's JACK client of a forking process gets no periods in time
        // and nothing reaches the program.
        if (std::getenv("TEMBRIX_E2E_PROGRAM") == nullptr)
            GTEST_SKIP() << "SKIPPED under ThreadSanitizer: run the test of a normal build with "
                            "TEMBRIX_E2E_PROGRAM=<this build>/tools/tembrix/tembrix instead";
#endif
        folder = fs::temp_directory_path() / ("tembrix-e2e-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "relay" / "data" / "gm.lis", folder / "gm.lis");
        fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", folder / "just5.tux");
        // Our own ports by name, "Tembrix In" and "Tembrix Out", and the tuning.
        std::ofstream(folder / "settings.txt") << "in_port_name = Tembrix In\nout_port_name = Tembrix Out\n"
                                                  "tune_file = just5.tux\n";
        // What the program does is under test here, not its timing: periods long enough that a
        // loaded machine does not miss one (a missed period can drop a message between clients).
        server = std::make_unique<JackServer>("tembrix-e2e-" + std::to_string(::getpid()), jacktest::kLongPeriodFrames);
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
    }
    void TearDown() override {
        probe.reset();
        server.reset();
        if (!folder.empty() && !HasFailure()) fs::remove_all(folder);
    }

    // Waits for the program's ports and connects a probe client to them: its output to "Tembrix
    // In", "Tembrix Out" to its input. The probe's own ports appear only once the program relays,
    // so that they are not in its device lists: a client without ports watches for the program's.
    ::testing::AssertionResult connectProbe(const std::string& client = "Tembrix") {
        probe.reset();
        const ProgramPorts ports = waitForProgramPorts(client);
        if (ports.in.empty())
            return ::testing::AssertionFailure() << "the program's ports did not appear; its stderr:\n"
                                                 << readFile(folder / "stderr.txt");
        const std::string& in = ports.in;
        const std::string& out = ports.out;
        probe = std::make_unique<ProbeClient>();
        if (!probe->ok() || jack_connect(probe->client(), probe->outName().c_str(), in.c_str()) != 0 ||
            jack_connect(probe->client(), out.c_str(), probe->inName().c_str()) != 0)
            return ::testing::AssertionFailure() << "the probe did not connect";
        return ::testing::AssertionSuccess();
    }

    // Whether the probe hears the message within the timeout.
    bool hears(const Bytes& message, std::chrono::milliseconds timeout) {
        return waitFor([&] { return hasMessage(probe->received(), message); }, timeout);
    }
    // For a relayed message that did not come: the log tells a JACK period missed (an xrun).
    std::string programLog() const { return "\nthe program's log:\n" + readFile(folder / "blah.dbg"); }

    fs::path folder;
    std::unique_ptr<JackServer> server;
    std::unique_ptr<ProbeClient> probe;
};

// The files of the folder's takes/, by name.
// The recordings in takes/ (hex text and journals; the MIDI file beside each take is not one of
// its own).
inline std::vector<std::string> takesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder / "takes", error))
        if (entry.path().extension() != ".mid") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace tembrix::e2e
