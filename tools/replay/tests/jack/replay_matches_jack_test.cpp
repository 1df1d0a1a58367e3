// The relay inside the JACK cycle (dummy driver, started here) against tembrix-replay: a
// performance played live through our ports records exactly what the replay of the same
// arrivals records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "testing/case_name.h"
#include "testing/jack_probes.h"
#include "testing/jack_server.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"
#include "tools/replay/performance_generator.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tembrix::test::waitFor;

// The settings of a run, as the dialog holds them and as the replay is given them.
struct JackCase {
    const char* what;
    ReplaySettings settings;
};

class ReplayMatchesJack : public InTempFolder, public ::testing::WithParamInterface<JackCase> {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        for (const std::string& path : shippedTunings()) fs::copy_file(path, fs::path(path).filename());
        openLog(0);
        // What the cycle records against what the replay of its arrivals records: the program's
        // doing, not its timing. A message in a period the server misses on a loaded machine
        // never arrives; long periods are missed far less.
        server = std::make_unique<jacktest::JackServer>("tembrix-replay-" + std::to_string(::getpid()),
                                                        jacktest::kLongPeriodFrames);
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
        sender = std::make_unique<jacktest::MidiSender>("keys");
        ASSERT_TRUE(sender->ok());
    }
    void TearDown() override {
        if (dialog.joinable()) {
            host.postCommand(dlg::kCancel);
            dialog.join();
        }
        core.reset();
        sender.reset();
        server.reset();
        waitFor([] { return midisys::closeGoneSystems(); }, 2s);
        closeLog();
        InTempFolder::TearDown();
    }

    std::unique_ptr<jacktest::JackServer> server;
    std::unique_ptr<jacktest::MidiSender> sender;
    HeadlessHost host;
    std::unique_ptr<TembrixDlgCore> core;
    std::thread dialog;
};

// The relay has gone into the JACK cycle `runs` times.
bool relayedInTheCycle(int runs) {
    const std::string log = test::readFile("blah.dbg");
    int n = 0;
    for (std::size_t at = log.find("Relaying inside the JACK process cycle."); at != std::string::npos;
         at = log.find("Relaying inside the JACK process cycle.", at + 1))
        ++n;
    return n >= runs;
}

// The performance's messages of up to three bytes (all but system exclusive).
Performance shortMessagesOf(const Performance& performance) {
    Performance result;
    result.endMs = performance.endMs;
    for (const Arrival& a : performance.messages)
        if (a.bytes.size() <= 3) result.messages.push_back(a);
    return result;
}

TEST_P(ReplayMatchesJack, ALiveRunRecordsWhatTheReplayOfItsArrivalsRecords) {
    core = std::make_unique<TembrixDlgCore>(host);
    host.attach(core.get());
    core->settings() = relaySettingsOf(GetParam().settings);
    for (const std::string& path : shippedTunings()) {
        host.addTuningFile(fs::path(path).filename().string());
        host.setTuningFileChecked(host.tuningFileCount() - 1, true);
    }
    core->settings().inPort = midisys::findInputDevice("Tembrix In");
    core->settings().outPort = midisys::findOutputDevice("Tembrix Out");
    core->keepCycleArrivals(20000);
    dialog = std::thread([this] {
        host.postCommand(dlg::kStartRelay);
        host.runModal();
    });
    ASSERT_TRUE(waitFor([&] { return jack_connect(sender->client(), sender->outName().c_str(), "Tembrix:in") == 0; }));
    ASSERT_TRUE(waitFor([] { return relayedInTheCycle(1); }));
    // A first run carries one note, and the run compared is the next: in a sanitizer build the
    // first message through a new connection makes the instrumented libraries' clients miss a
    // cycle (the sanitizer looks up its report of what PipeWire's library does, which it cannot
    // follow, against the suppressions), and what came in it is lost.
    sender->queue({jacktest::at(0, {0x90, 60, 1}), jacktest::at(1, {0x80, 60, 0})});
    ASSERT_TRUE(waitFor([&] { return sender->sent().size() == 2; }));
    std::this_thread::sleep_for(200ms);
    host.postCommand(dlg::kStopRelay);
    host.postCommand(dlg::kStartRelay);
    ASSERT_TRUE(waitFor([] { return relayedInTheCycle(2); }));
    const std::size_t sentBefore = sender->sent().size();

    // Played in real time, each message at a frame offset of its own.
    const Performance performance = shortMessagesOf(generatePianoPerformance({3000, 11, true}));
    ASSERT_GT(performance.messages.size(), 50u);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < performance.messages.size();) {
        const uint32_t atMs = performance.messages[i].atMs;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(atMs));
        std::vector<jacktest::TimedMessage> batch;
        for (; i < performance.messages.size() && performance.messages[i].atMs == atMs; ++i) {
            const MessageBytes& bytes = performance.messages[i].bytes;
            jacktest::TimedMessage m;
            m.offset = static_cast<uint32_t>((atMs * 7) % 40 + batch.size());
            m.size = static_cast<uint8_t>(bytes.size());
            std::copy(bytes.data(), bytes.data() + bytes.size(), m.bytes);
            batch.push_back(m);
        }
        sender->queue(batch);
    }
    // A batch goes out a cycle: with long periods they queue up.
    ASSERT_TRUE(waitFor([&] { return sender->sent().size() == sentBefore + performance.messages.size(); }, 60s));
    std::this_thread::sleep_for(500ms);  // the last glides end
    host.postCommand(dlg::kCancel);
    dialog.join();
    const std::string live = readFile("blahq.hp");
    ASSERT_GT(live.size(), 1000u);

    const CycleRun& run = core->lastCycleRun();
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.arrivals.size(), performance.messages.size());
    Performance arrivals;
    for (const CycleArrival& a : run.arrivals)
        arrivals.messages.push_back({a.ms - run.t0, std::vector<uint8_t>(a.bytes, a.bytes + a.size)});
    arrivals.endMs = run.coveredMs - run.t0;
    ReplayRequest request;
    request.tuningFiles = shippedTunings();
    request.settings = GetParam().settings;
    TextRecording text;
    request.sinks = {&text};
    ReplayResult result;
    std::string error;
    ASSERT_EQ(runReplay(arrivals, request, result, error), 0) << error;
    EXPECT_EQ(text.text(), live);
}

ReplaySettings with(void (*set)(ReplaySettings&)) {
    ReplaySettings s;
    set(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReplayMatchesJack,
                         ::testing::Values(JackCase{"the pitch-class channels", {}},
                                           JackCase{"an MPE zone, new notes in tune", with([](ReplaySettings& s) {
                                                        s[&RelaySettings::outputLayout] = 1;
                                                        s[&RelaySettings::newNotesInTune] = 1;
                                                        s[&RelaySettings::sustainPedal] = 1;
                                                    })},
                                           JackCase{"the tuning standard, new notes in tune, centred",
                                                    with([](ReplaySettings& s) {
                                                        s[&RelaySettings::outputLayout] = 2;
                                                        s[&RelaySettings::newNotesInTune] = 1;
                                                        s[&RelaySettings::centerTuning] = 1;
                                                        s[&RelaySettings::pitchWheel] = 1;
                                                    })}),
                         test::CaseName());

}  // namespace
}  // namespace tembrix::testing
