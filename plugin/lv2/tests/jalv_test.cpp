// End to end in a real host: jalv runs the plugin as a JACK client on a dummy server that the
// test starts, a sender of ours plays a C major chord into it and a receiver of ours hears what
// comes out: each note on the channel of its pitch class, in the cycle and at the frame it was
// played, with the bends of 5-limit just intonation (just5.tux, the plugin's start choice): E
// 13.69 cents flat, G 1.96 sharp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "events/bend_cents.h"
#include "testing/child_exec.h"
#include "testing/jack_probes.h"
#include "testing/jack_server.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

namespace tembrix::jacktest {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// jalv hosting the plugin under a client name of its own; stopped with the test. Its messages go
// to a file, shown when a test fails.
class Jalv {
public:
    Jalv(const std::string& clientName, const std::vector<std::string>& controls, const std::string& logPath) {
        std::vector<std::string> args = {"jalv", "-x", "-n", clientName};
        for (const std::string& control : controls) {
            args.push_back("-c");
            args.push_back(control);
        }
        args.push_back("urn:tembrix:relay");
        const std::vector<char*> argv = test::execArray(args);
        std::vector<std::string> added = {std::string("LV2_PATH=") + TEMBRIX_LV2_PATH};
        // A sanitizer build's plugin needs the sanitizer's runtime loaded first.
        if (!std::string_view(TEMBRIX_SANITIZER_PRELOAD).empty()) {
            added.push_back(std::string("LD_PRELOAD=") + TEMBRIX_SANITIZER_PRELOAD);
            added.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        }
        std::vector<std::string> variables = test::environmentWith(added);
        const std::vector<char*> envp = test::execArray(variables);
        int input[2];
        if (::pipe(input) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {  // only what is safe between fork and exec (testing/child_exec.h)
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(input[0], 0);  // jalv reads commands: it gets none, and waits
            ::close(input[1]);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);  // its output and errors
            if (log >= 0) {
                ::dup2(log, STDOUT_FILENO);
                ::dup2(log, STDERR_FILENO);
                if (log > STDERR_FILENO) ::close(log);
            }
            ::execvpe("jalv", argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(input[0]);
        stdin_ = input[1];
    }
    ~Jalv() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (::waitpid(pid_, &status, WNOHANG) != pid_) {
                if (std::chrono::steady_clock::now() > end) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
        }
        if (stdin_ >= 0) ::close(stdin_);
    }
    Jalv(const Jalv&) = delete;
    Jalv& operator=(const Jalv&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

bool jalvInstalled() { return std::system("command -v jalv >/dev/null 2>&1") == 0; }

class JalvTest : public test::InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        if (!jackdInstalled() || !jalvInstalled()) GTEST_SKIP() << "SKIPPED: jackd or jalv is not installed";
        server = std::make_unique<JackServer>("tembrix-lv2-" + std::to_string(::getpid()));
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
        keys = std::make_unique<MidiSender>("keys");
        ears = std::make_unique<MidiReceiver>("ears");
        ASSERT_TRUE(keys->ok() && ears->ok());
    }
    void TearDown() override {
        jalv.reset();
        ears.reset();
        keys.reset();
        server.reset();
        InTempFolder::TearDown();
    }
    // jalv with the plugin, wired between the sender and the receiver.
    void startJalv(const std::vector<std::string>& controls) {
        const std::string name = "tembrix-lv2";
        jalv = std::make_unique<Jalv>(name, controls, logPath());
        ASSERT_TRUE(jalv->started());
        ASSERT_TRUE(
            waitFor([&] { return jack_port_by_name(keys->client(), (name + ":midi_out").c_str()) != nullptr; }, 30s))
            << "jalv did not show the plugin's ports:\n"
            << test::readFile(logPath());
        // Connected once jalv has activated its client (its ports come a moment before).
        const auto connect = [](jack_client_t* client, const std::string& from, const std::string& to) {
            return waitFor(
                [&] {
                    const int result = jack_connect(client, from.c_str(), to.c_str());
                    return result == 0 || result == EEXIST;
                },
                30s, 20ms);
        };
        ASSERT_TRUE(connect(keys->client(), keys->outName(), name + ":midi_in")) << test::readFile(logPath());
        ASSERT_TRUE(connect(ears->client(), name + ":midi_out", ears->inName())) << test::readFile(logPath());
        std::this_thread::sleep_for(200ms);  // the connections take effect in the next cycles
    }
    std::string logPath() const { return (std::filesystem::current_path() / "jalv.log").string(); }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<MidiSender> keys;
    std::unique_ptr<MidiReceiver> ears;
    std::unique_ptr<Jalv> jalv;
};

// The last bend heard on channel in the cycle at cycleFrame, in cents; none when there is none.
std::optional<double> bendIn(const std::vector<TimedMessage>& heard, uint32_t cycleFrame, int channel) {
    std::optional<double> cents;
    for (const TimedMessage& m : heard)
        if (m.cycleFrame == cycleFrame && m.size == 3 && m.bytes[0] == 0xE0 + channel)
            cents = centsOfBend14(m.bytes[1] | (m.bytes[2] << 7));
    return cents;
}

TEST_F(JalvTest, ACMajorChordComesOutRetunedInTheCycleItWasPlayed) {
    // A transition time of 0: the whole retune goes out with the notes.
    ASSERT_NO_FATAL_FAILURE(startJalv({"retune_ms=0"}));
    const std::size_t before = ears->received().size();
    keys->queue({at(3, {0x90, 60, 100}), at(17, {0x90, 64, 100}), at(30, {0x90, 67, 100})});
    ASSERT_TRUE(waitFor([&] {
        int notes = 0;
        for (const TimedMessage& m : ears->received()) notes += (m.bytes[0] & 0xF0) == 0x90 ? 1 : 0;
        return notes == 3;
    })) << test::readFile(logPath());
    const std::vector<TimedMessage> sent = keys->sent();
    ASSERT_EQ(sent.size(), 3u);
    const std::vector<TimedMessage> all = ears->received();
    const std::vector<TimedMessage> heard(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // C, E and G on the channels of pitch classes 0, 4 and 7, at the frames they were played.
    for (const TimedMessage& note : sent) {
        const int channel = note.bytes[1] % 12;
        bool found = false;
        for (const TimedMessage& m : heard) {
            if (m.bytes[0] != 0x90 + channel || m.bytes[1] != note.bytes[1]) continue;
            found = true;
            EXPECT_EQ(m.cycleFrame, note.cycleFrame) << "key " << int(note.bytes[1]) << " came out in another cycle";
            EXPECT_EQ(m.offset, note.offset) << "key " << int(note.bytes[1]);
        }
        EXPECT_TRUE(found) << "key " << int(note.bytes[1]) << " did not come out on channel " << channel;
    }
    const uint32_t cycle = sent[0].cycleFrame;
    const std::optional<double> e = bendIn(heard, cycle, 4), g = bendIn(heard, cycle, 7);
    ASSERT_TRUE(e && g) << "no bends on the channels of E and G in the chord's cycle";
    EXPECT_NEAR(e.value_or(0.0), -13.69, 0.05);
    EXPECT_NEAR(g.value_or(0.0), 1.96, 0.05);
    const std::optional<double> c = bendIn(heard, cycle, 0);
    if (c) {
        EXPECT_NEAR(*c, 0.0, 0.05);
    }
}

}  // namespace
}  // namespace tembrix::jacktest
