#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "relay/core/tests/log_order.h"
#include "relay/core/tests/relay_fixture.h"

namespace tembrix {
namespace {

using WatchNPumpTest = RelayTest;

TEST_F(WatchNPumpTest, TheLoopBlocksWhenIdleAndWaitsOnlyUntilTheNextRetuneStep) {
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 60, 100}); });  // plans 4 steps over 256 ms
    host.at(kT0 + 1000, [this] { host.postCommand(dlg::kCancel); });
    // The first unlimited wait ends with the note at kT0 and the last with Cancel at kT0 + 1000.
    // Four steps 256 / 4 = 64 ms apart need only three waits between them.
    EXPECT_EQ(host.runModal(), dlg::kResultCancel);
    // Idle: no time limit; during the glide: the 64 ms up to each step, exactly.
    EXPECT_EQ(host.waits, (std::vector<int>{-1, 64, 64, 64, -1}));
    EXPECT_EQ(clock.now(), kT0 + 1000);
    // Cancel is handled twice: while pumping it only stops the loop, and once the loop has left it
    // ends the dialog.
    EXPECT_TRUE(inOrder(logText(), {"CTembrixDlg::OnCancel() with m_bPumping 1.\n", "Leaving watchNPump()...\n",
                                    "CTembrixDlg::OnCancel() with m_bPumping 0.\n"}));
}

TEST_F(WatchNPumpTest, AnInputMessageWakesTheLoopBlockedWithoutTimeLimit) {
    struct RealWaits : HeadlessHost {  // no script: its waits are the loop's own
        void waitForWork(int timeoutMs) override {
            ++waitsWithoutLimit;
            ASSERT_EQ(timeoutMs, -1);
            HeadlessHost::waitForWork(timeoutMs);  // sleeps until woken
        }
        std::atomic<int> waitsWithoutLimit{0};
    } realHost;
    TembrixDlgCore logic(realHost);
    realHost.attach(&logic);
    logic.settings().inPort = core->settings().inPort;
    logic.settings().outPort = core->settings().outPort;
    core.reset();  // one dialog at a time

    bool relayed = false;
    std::thread player([&] {
        const bool started = synth->waitForCount(kStartMessages, std::chrono::seconds(10));  // the start-up broadcast
        if (started) {
            while (realHost.waitsWithoutLimit == 0) std::this_thread::yield();
            keyboard->send({0x90, 60, 100});
            relayed = synth->waitForCount(kStartMessages + 1, std::chrono::seconds(10));
        }
        realHost.postCommand(dlg::kCancel);  // also frees a loop that never woke
    });
    realHost.postCommand(dlg::kStartRelay);
    EXPECT_EQ(realHost.runModal(), dlg::kResultCancel);
    player.join();
    EXPECT_TRUE(relayed);
    EXPECT_EQ(synth->received()[kStartMessages], (Bytes{0x90, 60, 100}));
}

TEST_F(WatchNPumpTest, TheQuitMessageStopsTheRelayBeforeTheLoopEnds) {
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 60, 100}); });
    host.at(kT0 + 1000, [this] { host.postQuit(0); });
    EXPECT_EQ(host.pumpMessage(), 1);  // "Start Relay": returns once the loop has ended
    EXPECT_EQ(core->pumping(), 0);
    EXPECT_EQ(core->midiIo().inputOpen, 0);
    EXPECT_EQ(core->midiIo().outputOpen, 0);
    EXPECT_EQ(synth->received().back(), (Bytes{0x80, 60, 64}));  // the held note released
    EXPECT_TRUE(std::filesystem::exists("blahq.hp"));
    EXPECT_TRUE(inOrder(logText(),
                        {"midiOutClose() results: 0.\n", "midiInClose() results: 0.\n", "Leaving watchNPump()...\n"}));
    // The quit message goes on to the loop outside, with exit code 1.
    EXPECT_EQ(host.queued(), (std::vector<HeadlessHost::Message>{{HeadlessHost::Kind::Quit, 1, 0}}));
}

// Runs in signal context, so it only leaves a request; the dialog logic acts on it later from its
// own loop.
extern "C" void cancelOnSignal(int) { TembrixDlgCore::requestCancel(); }

TEST_F(WatchNPumpTest, SigtermWhileRelayingActsAsCancelAndKeepsTheRecording) {
    auto* old = std::signal(SIGTERM, cancelOnSignal);
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 64, 100}); });
    host.at(kT0 + 1000, [] { std::raise(SIGTERM); });
    EXPECT_EQ(host.runModal(), dlg::kResultCancel);
    std::signal(SIGTERM, old);

    EXPECT_FALSE(std::filesystem::exists("settings.txt"));
    // The held note ends on its own channel at the stop, in the recording too.
    EXPECT_EQ(synth->received().back(), (Bytes{0x84, 64, 64}));
    const std::string recording = fileText("blahq.hp");
    EXPECT_NE(recording.find("94 5:4 64"), std::string::npos);
    EXPECT_NE(recording.find("84 5:4 40"), std::string::npos);
    const std::string log = logText();
    EXPECT_TRUE(
        inOrder(log, {"CTembrixDlg::OnCancel() with m_bPumping 1.\n", "Sent 1 note-offs for notes still sounding.\n",
                      "midiOutClose() results: 0.\n", "midiInClose() results: 0.\n", "Leaving watchNPump()...\n",
                      "CTembrixDlg::OnCancel() with m_bPumping 0.\n"}));
    EXPECT_EQ(countOf(log, "CTembrixDlg::OnCancel()"), 2);
}

TEST_F(WatchNPumpTest, ASignalWhileIdleEndsTheDialogAsCancel) {
    // Requested before the loop runs, so the request has to be kept until runModal() looks for it.
    TembrixDlgCore::requestCancel();
    TembrixDlgCore::requestCancel();  // twice: still one Cancel
    EXPECT_EQ(host.runModal(), dlg::kResultCancel);
    EXPECT_EQ(countOf(logText(), "CTembrixDlg::OnCancel() with m_bPumping 0.\n"), 1);
}

TEST_F(WatchNPumpTest, ASecondDialogLogicEndingLeavesTheSignalsWithTheFirst) {
    struct CountingHost : HeadlessHost {
        void wake() noexcept override {
            ++wakes;
            HeadlessHost::wake();
        }
        std::atomic<int> wakes{0};
    };
    // Without this the fixture's core would be the first dialog logic alive, not the one made
    // below.
    core.reset();
    CountingHost firstHost;
    TembrixDlgCore first(firstHost);
    {
        // One later logic has a host of its own and the next shares the first one's host, so
        // telling them apart by host alone would not pass.
        HeadlessHost secondHost;
        TembrixDlgCore second(secondHost);
    }
    { TembrixDlgCore sameHost(firstHost); }
    TembrixDlgCore::requestCancel();
    EXPECT_EQ(firstHost.wakes, 1);  // the wait of the first one's loop would end
    // No loop runs here, so the request is turned into a Cancel by hand.
    first.pollCancelRequest();
    EXPECT_EQ(firstHost.result(), dlg::kResultCancel);
}

}  // namespace
}  // namespace tembrix
