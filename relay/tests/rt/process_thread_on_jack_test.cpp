// The relay in our JACK client's cycle on a JACK server (dummy driver, started here), with every
// heap call, mutex lock and write of the JACK process thread counted while our cycle runs: a
// performance relayed into the built-in synth, which renders in the same cycle, makes none. In
// the RealtimeSanitizer build the sanitizer watches our client's process callback instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "platform/synth/synth_backend.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/tests/rt/call_hooks.h"
#include "testing/jack_probes.h"
#include "testing/jack_server.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::waitFor;

// Runs the relay dialog on a second thread against a private JACK server, while the test thread
// plays chords into it through a JACK client of its own. The fixture owns what must outlive the
// relay: the temporary folder, the log and the server. The log has to be open before the relay
// starts, because the test reads in it when the relay has entered the process cycle. Only then are
// the call counters read, switched on, and read again after the music.
class ProcessThreadOnJackTest : public test::InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        if (!hooks::active() && !hooks::sanitizerWatches())
            GTEST_SKIP() << "SKIPPED in a sanitizer build: the call hooks would hide its allocator";
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        // The destination is a bare file name, so the copies land in the current directory, where
        // the test lists its tunings.
        for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
            if (entry.path().extension() == ".tux") fs::copy_file(entry.path(), entry.path().filename());
        openLog(0);
        server = std::make_unique<jacktest::JackServer>("tembrix-hooks-" + std::to_string(::getpid()));
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
    }
    void TearDown() override {
        // Null here if SetUp skipped, since TearDown runs even then.
        server.reset();
        closeLog();
        InTempFolder::TearDown();
    }
    std::unique_ptr<jacktest::JackServer> server;
};

TEST_F(ProcessThreadOnJackTest, TheRelayAndTheSynthInOurCycleNeitherAllocateNorLockNorWrite) {
    synth::registerSynthBackend();
    jacktest::MidiSender keys("keys");
    ASSERT_TRUE(keys.ok());
    HeadlessHost host;
    auto core = std::make_unique<TembrixDlgCore>(host);
    host.attach(core.get());
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() == ".tux") host.addTuningFile(entry.path().filename().string());
    // Files are checked by list index, so this runs after all of them are added.
    for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, true);
    core->settings().inPort = midisys::findInputDevice("Tembrix In");
    core->settings().outPort = midisys::findOutputDevice("Tembrix GM Synth");
    // The settings above are written before this thread starts, so it sees them without a lock.
    std::thread dialog([&] {
        host.postCommand(dlg::kStartRelay);
        host.runModal();
    });
    // Retried because the connection fails until the relay has registered its input port.
    ASSERT_TRUE(waitFor([&] { return jack_connect(keys.client(), keys.outName().c_str(), "Tembrix:in") == 0; }));
    ASSERT_TRUE(waitFor([] {
        return test::readFile("blah.dbg").find("Relaying inside the JACK process cycle.") != std::string::npos;
    }));
    std::this_thread::sleep_for(100ms);

    uint64_t before[hooks::kCalls];
    // The counters are not reset, so the values from before are kept and subtracted later.
    for (int c = 0; c < hooks::kCalls; ++c) before[c] = hooks::calls(static_cast<hooks::Call>(c));
    hooks::countOnTheProcessThread(true);
    const int chords[][3] = {{60, 64, 67}, {62, 65, 69}, {59, 62, 67}, {57, 60, 64}, {65, 69, 72}, {60, 64, 67}};
    // Each chord takes 250 ms, so a round lasts about 1.5 s. Round one ends on the chord that
    // opens round two, so the same keys are struck again right after their release.
    for (int round = 0; round < 2; ++round) {
        for (const auto& chord : chords) {
            keys.queue({jacktest::at(3, {0x90, static_cast<uint8_t>(chord[0]), 90}),
                        jacktest::at(20, {0x90, static_cast<uint8_t>(chord[1]), 90}),
                        jacktest::at(41, {0x90, static_cast<uint8_t>(chord[2]), 90})});
            std::this_thread::sleep_for(150ms);  // glides under way
            keys.queue({jacktest::at(5, {0xB0, 7, 80}), jacktest::at(9, {0xFE})});
            std::this_thread::sleep_for(100ms);
            keys.queue({jacktest::at(1, {0x80, static_cast<uint8_t>(chord[0]), 64}),
                        jacktest::at(2, {0x80, static_cast<uint8_t>(chord[1]), 64}),
                        jacktest::at(3, {0x80, static_cast<uint8_t>(chord[2]), 64})});
        }
        keys.queue({jacktest::at(0, {0xC0, 80}), jacktest::at(10, {0x80, 99, 64})});  // program change, a stray release
    }
    // Counting stays on here so that work still running after the last messages is included.
    std::this_thread::sleep_for(400ms);
    hooks::countOnTheProcessThread(false);
    std::string calls;
    for (int c = 0; c < hooks::kCalls; ++c) {
        const uint64_t n = hooks::calls(static_cast<hooks::Call>(c)) - before[c];
        // Only kinds with a nonzero difference are named, so an empty string means no counted
        // calls.
        if (n != 0) calls += std::to_string(n) + " " + hooks::callName(static_cast<hooks::Call>(c)) + "; ";
    }
    host.postCommand(dlg::kCancel);
    // The dialog thread uses the core, so it must have ended before the core is destroyed below.
    dialog.join();
    EXPECT_EQ(calls, "") << "the JACK process thread made calls it must not make in our cycle";
    const std::string recording = test::readFile("blahq.hp");
    // Program 80 sent above is 50 in hexadecimal, hence C0 50 on channel 0.
    EXPECT_NE(recording.find("C0 50"), std::string::npos) << "the program change was not relayed:\n" << recording;
    // Destroyed by hand so that the relay is gone before its server stops.
    core.reset();
    server->stop();
    // The result is ignored: running out of the 2 s does not fail the test.
    waitFor([] { return midisys::closeGoneSystems(); }, 2s);
}

}  // namespace
}  // namespace tembrix
