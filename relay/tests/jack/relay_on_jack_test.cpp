// The relay dialog's logic on a JACK server (dummy driver, started here), its dialog thread
// running as the dialog's message loop would: Start, Stop and Cancel arrive as commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "testing/jack_server.h"
#include "testing/text_files.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using jacktest::JackServer;
using jacktest::ProbeClient;

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool heard(ProbeClient& probe, const Bytes& message) {
    for (const Bytes& m : probe.received())
        if (m == message) return true;
    return false;
}

class RelayOnJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled()) GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("tembrix-relay-jack-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", dir / "just5.tux");
        fs::current_path(dir);
        openLog(0);
        serverName = "tembrix-relay-" + std::to_string(::getpid());
        startServer();
        core = std::make_unique<TembrixDlgCore>(host);
        host.attach(core.get());
        host.addTuningFile("just5.tux");
        host.setTuningFileChecked(0, true);
    }
    void TearDown() override {
        if (dialog.joinable()) {
            host.postCommand(dlg::kCancel);
            dialog.join();
        }
        core.reset();
        probe.reset();
        server.reset();
        closeLog();
        fs::current_path(oldDir);
        if (!HasFailure()) fs::remove_all(dir);
    }

    void startServer() {
        server = std::make_unique<JackServer>(serverName);
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
        probe = std::make_unique<ProbeClient>();
        ASSERT_TRUE(probe->ok());
    }
    void choosePorts() {
        core->settings().inPort = midisys::findInputDevice("Tembrix In");
        core->settings().outPort = midisys::findOutputDevice("Tembrix Out");
    }
    // Our ports appear once the relay opens them; the probe then plays into and hears them.
    void connectProbeOnceRelaying(int run) {
        ASSERT_TRUE(connectOnceActive(probe->outName().c_str(), "Tembrix:in")) << "our ports did not appear";
        ASSERT_TRUE(connectOnceActive("Tembrix:out", probe->inName().c_str()));
        ASSERT_TRUE(waitFor([run] { return inputStarted(run); }));
    }
    // The dialog's message loop on a thread of its own, from "Start Relay" until the dialog ends.
    void runDialog() {
        dialog = std::thread([this] {
            host.postCommand(dlg::kStartRelay);
            host.runModal();
        });
    }
    static std::string recording() { return test::readFile("blahq.hp"); }
    // The input of the nth run is started (its events reach the relay from then on).
    static bool inputStarted(int run) { return countOf(test::readFile("blah.dbg"), "midiInStart() results: 0.") >= run; }
    // Ports of a client just opened take connections once it is active.
    bool connectOnceActive(const char* source, const char* sink) {
        return waitFor([&] { return jack_connect(probe->client(), source, sink) == 0; });
    }

    fs::path oldDir, dir;
    std::string serverName;
    std::unique_ptr<JackServer> server;
    std::unique_ptr<ProbeClient> probe;
    HeadlessHost host;
    std::unique_ptr<TembrixDlgCore> core;
    std::thread dialog;
};

TEST_F(RelayOnJackTest, TheServerStoppingAndStartingAgainWhileRelayingIsSurvived) {
    choosePorts();
    runDialog();
    connectProbeOnceRelaying(1);
    probe->queue({0x90, 60, 100});
    ASSERT_TRUE(waitFor([&] { return heard(*probe, {0x90, 60, 100}); })) << "the relay did not start";

    probe.reset();
    server->stop();
    // The relay runs on without a server; its loop closes our dead client (before any other
    // client of this process opens: libjack would give that one the old server's state).
    ASSERT_TRUE(waitFor([] { return test::readFile("blah.dbg").find("has gone; the client is closed") != std::string::npos; }))
        << test::readFile("blah.dbg");
    host.postCommand(dlg::kStopRelay);
    ASSERT_TRUE(waitFor([&] { return recording().find("90 5:0 64") != std::string::npos; }))
        << "the recording of the first run was not written:\n" << recording();

    startServer();
    host.postCommand(dlg::kStartRelay);
    connectProbeOnceRelaying(2);
    probe->queue({0x90, 64, 100});
    EXPECT_TRUE(waitFor([&] { return heard(*probe, {0x94, 64, 100}); })) << "the second run does not relay";
    host.postCommand(dlg::kCancel);
    dialog.join();
    EXPECT_NE(recording().find("94 5:4 64"), std::string::npos) << recording();
    EXPECT_EQ(recording().find("90 5:0 64"), std::string::npos) << "the second run's recording starts afresh";
}

}  // namespace
}  // namespace tembrix
