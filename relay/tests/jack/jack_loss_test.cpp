// The relay on a JACK server (the dummy driver) that goes away and comes back while relaying,
// with the built-in synth as the output, and another client's ports that come, go, move and are
// renamed: nothing crashes, the recording is kept, the ports are found by name, and relaying
// starts again by itself on the same named ports once the server is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/synth/synth_backend.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "testing/jack_server.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

// A client whose server has gone is never closed: libjack crashes unregistering its ports.
void leaveBehind(std::unique_ptr<jacktest::ProbeClient> client) {
    static auto* clients = new std::vector<jacktest::ProbeClient*>;  // reachable, never freed
    clients->push_back(client.release());
}

// Another program's JACK client with one MIDI output port, "NAME:out".
class PortClient {
public:
    explicit PortClient(const std::string& name) {
        jack_status_t status;
        client_ =
            jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
        if (client_ == nullptr) return;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_activate(client_);
    }
    ~PortClient() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return port_ != nullptr; }
    std::string name() const { return jack_port_name(port_); }
    void rename(const std::string& shortName) { jack_port_rename(client_, port_, shortName.c_str()); }

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
};

// The relay dialog's logic with its own loop on a thread of its own, in a scratch folder; the
// test reads its state through the host's messages.
class JackLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        serverName = "tembrix-loss-" + std::to_string(::getpid());
        server = std::make_unique<jacktest::JackServer>(serverName);
        ASSERT_TRUE(server->waitReady());
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("tembrix-jack-loss-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        openLog(0);
        synth::registerSynthBackend();
        probe = std::make_unique<jacktest::ProbeClient>();
        ASSERT_TRUE(probe->ok());
    }
    void TearDown() override {
        stopDialog();
        probe.reset();
        if (server) server->stop();
        closeLog();
        if (!old.empty()) fs::current_path(old);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Relaying from the probe's output port, named, to the built-in synth (the MIDI mapper).
    void startDialog(const std::string& inName) {
        dialog = std::thread([this, inName] {
            TembrixDlgCore core(host);
            host.attach(&core);
            core.settings().inPortName = inName;
            core.settings().outPort = midisys::kMapper;
            core.initDialog();
            corePtr = &core;
            host.runModal();
            corePtr = nullptr;
            host.attach(nullptr);
        });
    }
    void stopDialog() {
        if (!dialog.joinable()) return;
        host.postCommand(dlg::kCancel);
        dialog.join();
    }
    // Waits (real time) until what the log says satisfies ready.
    bool waitForLog(const std::function<bool(const std::string&)>& ready,
                    std::chrono::seconds limit = std::chrono::seconds(20)) {
        return test::waitFor([&ready] { return ready(logText()); }, limit, std::chrono::milliseconds(20));
    }
    static std::string logText() { return test::readFile("blah.dbg"); }
    static std::size_t countOf(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }
    // Whether the journal of the running take holds text (it is written within a second).
    static bool journalHolds(const std::string& text) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("takes", error))
            if (entry.path().extension() == ".journal" && test::readFile(entry.path()).find(text) != std::string::npos)
                return true;
        return false;
    }
    // The recordings in takes/ (not the MIDI file beside each take).
    static std::vector<std::string> takes() {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("takes", error))
            if (entry.path().extension() != ".mid") names.push_back(entry.path().filename().string());
        return names;
    }
    static constexpr const char* kStart = "This is CTembrixDlg::OnStartRelay()";
    static constexpr const char* kLeaving = "Leaving watchNPump()...";

    std::string serverName;
    std::unique_ptr<jacktest::JackServer> server;
    std::unique_ptr<jacktest::ProbeClient> probe;
    fs::path old, dir;
    HeadlessHost host;
    std::thread dialog;
    std::atomic<TembrixDlgCore*> corePtr{nullptr};
};

TEST_F(JackLossTest, TheServerStoppingAndStartingWhileRelayingToTheSynthIsSurvivedAndRelayingResumes) {
    startDialog(probe->outName());
    ASSERT_TRUE(waitForLog([](const std::string& log) {
        return log.find("midiOutOpen() results: 0.") != std::string::npos;
    })) << logText();
    ASSERT_NE(logText().find("sounding through the jack audio driver"), std::string::npos) << logText();
    probe->queue({0x90, 60, 100});
    ASSERT_TRUE(waitForLog([](const std::string&) { return journalHolds("90 5:0 64"); })) << "the note was not relayed";

    leaveBehind(std::move(probe));  // the keyboard's client ends with the server
    server->stop();
    ASSERT_TRUE(waitForLog([](const std::string& log) { return log.find(kLeaving) != std::string::npos; }))
        << "the relay did not stop when the server went\n"
        << logText();
    EXPECT_NE(logText().find("ERROR: The JACK server has gone. Relaying has stopped; the recording is saved."),
              std::string::npos)
        << logText();
    EXPECT_EQ(takes().size(), 1u) << "the run's recording is kept";
    EXPECT_NE(test::readFile("blahq.hp").find("90 5:0 64"), std::string::npos) << test::readFile("blahq.hp");

    server = std::make_unique<jacktest::JackServer>(serverName);
    ASSERT_TRUE(server->waitReady());
    probe = std::make_unique<jacktest::ProbeClient>();  // the same client and port names as before
    ASSERT_TRUE(probe->ok());
    ASSERT_TRUE(waitForLog([](const std::string& log) {
        return countOf(log, kStart) == 2 && countOf(log, "midiOutOpen() results: 0.") == 2;
    })) << "relaying did not start again by itself\n"
        << logText();
    stopDialog();
    EXPECT_EQ(countOf(logText(), kLeaving), 2u);
    EXPECT_EQ(countOf(logText(), "midiInOpen() results: 0."), 2u);
}

// The keyboard's port is the named input; another client's port takes its place in the list, and
// later it is renamed away and back.
TEST_F(JackLossTest, AJackPortIsFoundByNameWhereverItMovesAndRelayingFollowsItsName) {
    auto keys = std::make_unique<PortClient>("keys");
    const auto other = std::make_unique<PortClient>("other");
    ASSERT_TRUE(keys->ok() && other->ok());
    startDialog("keys:out");
    ASSERT_TRUE(waitForLog([](const std::string& log) { return countOf(log, "midiInOpen() results: 0.") == 1; }))
        << logText();
    const int32_t first = midisys::findInputDevice("keys:out");
    // The keyboard's client goes and comes again; meanwhile a third one took the place it had.
    keys.reset();
    const auto third = std::make_unique<PortClient>("third");
    keys = std::make_unique<PortClient>("keys");
    ASSERT_TRUE(third->ok() && keys->ok());
    ASSERT_NE(midisys::findInputDevice("keys:out"), first) << "the port moved in the list";
    // Whatever restarted meanwhile, a restart now (as a ticked tuning file makes one) opens it by name.
    host.postCommand(dlg::kStopRelay);
    host.postCommand(dlg::kStartRelay);
    const std::string expected = "m_selInPort " + std::to_string(midisys::findInputDevice("keys:out")) + ",";
    ASSERT_TRUE(waitForLog([&expected](const std::string& log) {
        const std::size_t last = log.rfind("This is CTembrixDlg::OnStartRelay()");
        return last != std::string::npos && log.find(expected, last) != std::string::npos;
    })) << logText();
    // Renamed while relaying from it: the port of that name is gone, and the relay stops.
    const std::size_t opensBefore = countOf(logText(), "midiInOpen() results: 0.");
    keys->rename("renamed");
    ASSERT_TRUE(waitForLog([](const std::string& log) {
        return log.find("ERROR: The MIDI input device \"keys:out\" is gone.") != std::string::npos;
    })) << logText();
    // Back under its name: relaying starts again by itself on it.
    keys->rename("out");
    ASSERT_TRUE(waitForLog([opensBefore](const std::string& log) {
        return countOf(log, "midiInOpen() results: 0.") > opensBefore;
    })) << logText();
}

}  // namespace
}  // namespace tembrix
