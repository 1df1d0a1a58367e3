// The relay dialog's logic on a JACK server (dummy driver, started here), its dialog thread
// running as the dialog's message loop would: Start, Stop and Cancel arrive as commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/server_watch.h"
#include "platform/synth/synth_backend.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "testing/jack_probes.h"
#include "testing/jack_server.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::waitFor;
using Bytes = std::vector<uint8_t>;
using jacktest::AudioEar;
using jacktest::JackServer;
using jacktest::MidiReceiver;
using jacktest::MidiSender;
using jacktest::ProbeClient;
using jacktest::TimedMessage;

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
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("tembrix-relay-jack-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", dir / "just5.tux");
        fs::current_path(dir);
        openLog(0);
        static int serial = 0;
        serverName = "tembrix-relay-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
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
        // A watch for the server that a stop started ends here: the next test's server is named
        // through the environment, which must not change while a thread reads it.
        midisys::stopJackServerWatch();
        probe.reset();
        server.reset();
        // Our client of the server just stopped goes before the next test's clients open: libjack
        // would give them the old server's state.
        waitFor([] { return midisys::closeGoneSystems(); }, 2s);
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
    static bool inputStarted(int run) {
        return countOf(test::readFile("blah.dbg"), "midiInStart() results: 0.") >= run;
    }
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
    ASSERT_TRUE(waitFor([&] {
        return heard(*probe, {0x90, 60, 100});
    })) << "the relay did not start\n"
        << test::readFile("blah.dbg");

    probe.reset();
    server->stop();
    // The relay runs on without a server; its loop puts our dead client aside (before any other
    // client of this process opens: libjack would give that one the old server's state).
    ASSERT_TRUE(waitFor([] {
        return test::readFile("blah.dbg").find("has gone; the client is put aside") != std::string::npos;
    })) << test::readFile("blah.dbg");
    host.postCommand(dlg::kStopRelay);
    ASSERT_TRUE(waitFor([&] { return recording().find("90 5:0 64") != std::string::npos; }))
        << "the recording of the first run was not written:\n"
        << recording();

    startServer();
    host.postCommand(dlg::kStartRelay);
    connectProbeOnceRelaying(2);
    probe->queue({0x90, 64, 100});
    EXPECT_TRUE(waitFor([&] {
        return heard(*probe, {0x94, 64, 100});
    })) << "the second run does not relay\n"
        << test::readFile("blah.dbg");
    host.postCommand(dlg::kCancel);
    dialog.join();
    EXPECT_NE(recording().find("94 5:4 64"), std::string::npos) << recording();
    EXPECT_EQ(recording().find("90 5:0 64"), std::string::npos) << "the second run's recording starts afresh";
}

// A sender plays into our input and a receiver hears our output, one after the other in the
// graph, so that a message relayed inside the cycle comes out in the cycle it went in.
class RelayInTheCycleTest : public RelayOnJackTest {
protected:
    void SetUp() override {
        RelayOnJackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        sender = std::make_unique<MidiSender>("keys");
        receiver = std::make_unique<MidiReceiver>("sound");
        ASSERT_TRUE(sender->ok() && receiver->ok());
        core->keepCycleArrivals(1000);
    }
    void TearDown() override {
        if (dialog.joinable()) {
            host.postCommand(dlg::kCancel);
            dialog.join();
        }
        sender.reset();
        receiver.reset();
        ear.reset();
        RelayOnJackTest::TearDown();
    }
    bool connectOnce(jack_client_t* client, const std::string& source, const std::string& sink) {
        return waitFor([&] { return jack_connect(client, source.c_str(), sink.c_str()) == 0; });
    }
    // Starts the dialog with our ports between the sender and what listens, and waits until the
    // relay runs in the cycle (and its first pass is over).
    void startRelayingInTheCycle(bool toReceiver = true) {
        runDialog();
        ASSERT_TRUE(connectOnce(sender->client(), sender->outName(), "Tembrix:in")) << "our ports did not appear";
        if (toReceiver) {
            ASSERT_TRUE(connectOnce(receiver->client(), "Tembrix:out", receiver->inName()));
        }
        ASSERT_TRUE(waitFor([] {
            return test::readFile("blah.dbg").find("Relaying inside the JACK process cycle.") != std::string::npos;
        })) << test::readFile("blah.dbg");
        std::this_thread::sleep_for(50ms);
    }
    std::optional<TimedMessage> heardMessage(const Bytes& message) {
        for (const TimedMessage& m : receiver->received())
            if (m.message() == message) return m;
        return std::nullopt;
    }
    void stopDialog() {
        host.postCommand(dlg::kCancel);
        dialog.join();
    }

    std::unique_ptr<MidiSender> sender;
    std::unique_ptr<MidiReceiver> receiver;
    std::unique_ptr<AudioEar> ear;
};

TEST_F(RelayInTheCycleTest, NotesComeOutRetunedInTheCycleTheyCameInAtTheFrameTheyCameIn) {
    core->settings().transitionMs = 0;  // the whole retune in its first step, right after the note
    choosePorts();
    startRelayingInTheCycle();
    sender->queue({jacktest::at(5, {0x90, 60, 100}), jacktest::at(40, {0x90, 64, 100})});  // C4, E4
    ASSERT_TRUE(waitFor([&] {
        return heardMessage({0x94, 64, 100}).has_value();
    })) << "E did not come out\n"
        << test::readFile("blah.dbg");
    stopDialog();
    const std::vector<TimedMessage> sent = sender->sent();
    ASSERT_EQ(sent.size(), 2u);
    const std::optional<TimedMessage> heardC = heardMessage({0x90, 60, 100});
    const std::optional<TimedMessage> heardE = heardMessage({0x94, 64, 100});
    ASSERT_TRUE(heardC && heardE);
    const TimedMessage c = heardC.value_or(TimedMessage{});
    const TimedMessage e = heardE.value_or(TimedMessage{});
    EXPECT_EQ(c.cycleFrame, sent[0].cycleFrame) << "C came out in another cycle";
    EXPECT_EQ(c.offset, 5u);
    EXPECT_EQ(e.cycleFrame, sent[1].cycleFrame) << "E came out in another cycle";
    EXPECT_EQ(e.offset, 40u);
    // E's channel bends to the just third at once, at E's own frame.
    bool bent = false;
    for (const TimedMessage& m : receiver->received())
        if (m.bytes[0] == 0xE4 && m.frame() == e.frame() && (m.bytes[1] | (m.bytes[2] << 7)) < 8192) bent = true;
    EXPECT_TRUE(bent) << "no bend down on E's channel at E's frame";
    std::vector<std::string> ours;
    const char** ports = jack_get_ports(receiver->client(), "^Tembrix", nullptr, 0);
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p) ours.emplace_back(*p);
    if (ports != nullptr) jack_free(ports);
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, (std::vector<std::string>{"Tembrix:in", "Tembrix:out"}));
}

TEST_F(RelayInTheCycleTest, GlideStepsGoOutAtTheFirstFrameOfTheirMillisecond) {
    choosePorts();
    startRelayingInTheCycle();
    sender->queue({jacktest::at(3, {0x90, 60, 100})});
    std::this_thread::sleep_for(400ms);  // C has sounded long enough to take part in the glide
    sender->queue({jacktest::at(21, {0x90, 64, 100})});
    ASSERT_TRUE(waitFor([&] { return heardMessage({0x94, 64, 100}).has_value(); })) << test::readFile("blah.dbg");
    std::this_thread::sleep_for(400ms);  // the glide of 256 ms in steps of 64 ms is over
    stopDialog();
    const CycleRun& run = core->lastCycleRun();
    ASSERT_TRUE(run.ran);
    uint32_t eMs = 0;
    for (const CycleArrival& a : run.arrivals)
        if (a.bytes[0] == 0x90 && a.bytes[1] == 64) eMs = a.ms;
    ASSERT_NE(eMs, 0u);
    const uint64_t rate = jack_get_sample_rate(receiver->client());
    const std::optional<TimedMessage> heardE = heardMessage({0x94, 64, 100});
    ASSERT_TRUE(heardE);
    const TimedMessage e = heardE.value_or(TimedMessage{});
    // Every bend after E: right after E at its frame (the plan's first step), or at the first
    // frame of the millisecond a later step falls due in: 64, 128 and 192 ms after E's.
    int later = 0;
    for (const TimedMessage& m : receiver->received()) {
        if ((m.bytes[0] & 0xF0) != 0xE0 || static_cast<int32_t>(m.frame() - e.frame()) < 0) continue;
        if (m.frame() == e.frame()) continue;
        bool onAStep = false;
        for (uint32_t k = 1; k <= 3; ++k) {
            const uint64_t elapsed = eMs - run.t0 + 64 * k;
            const auto stepFrame = static_cast<uint32_t>(run.frame0 + (elapsed * rate + 999) / 1000);
            if (m.frame() == stepFrame) onAStep = true;
        }
        EXPECT_TRUE(onAStep) << "a bend at frame " << m.frame() << ", " << m.frame() - e.frame() << " frames after E";
        ++later;
    }
    EXPECT_GE(later, 2) << "the glide sent no later steps";
}

TEST_F(RelayInTheCycleTest, TheSynthPlaysANoteInTheCycleItArrives) {
    synth::registerSynthBackend();
    ear = std::make_unique<AudioEar>("ear");
    ASSERT_TRUE(ear->ok());
    core->settings().gmPatch = 80;  // the square lead: it sounds from its first sample on
    core->settings().inPort = midisys::findInputDevice("Tembrix In");
    core->settings().outPort = midisys::findOutputDevice("Tembrix GM Synth");
    ASSERT_GE(core->settings().outPort, 0);
    startRelayingInTheCycle(false);
    ASSERT_TRUE(connectOnce(ear->client(), "Tembrix:left", ear->inName()));
    std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(ear->heardSound()) << "sound before any note";
    sender->queue({jacktest::at(10, {0x90, 69, 120})});
    ASSERT_TRUE(waitFor([&] { return ear->heardSound(); })) << "no sound; peak " << ear->peak();
    const std::vector<TimedMessage> sent = sender->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ear->firstSoundCycle(), sent[0].cycleFrame)
        << "the note sounded " << static_cast<int32_t>(ear->firstSoundCycle() - sent[0].cycleFrame) << " frames later";
}

}  // namespace
}  // namespace tembrix
