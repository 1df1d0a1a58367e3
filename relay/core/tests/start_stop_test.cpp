/*
 * Drives the relay dialog's logic on a headless host and checks what a start, a stop, OK, Cancel
 * or a changed device or tuning choice leaves behind: log lines, button states, files, open
 * devices and queued commands. Some tests call beginRelay(), relayPass() and OnStopRelay()
 * themselves and so step through a run by hand. Others post commands, script later events with
 * host.at() and let runModal() work through them. A choice changed during a run is not applied on
 * the spot but queues a stop followed by a start, and the tests either read that queue or put an
 * OK behind it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "relay/core/tests/log_order.h"
#include "relay/core/tests/relay_fixture.h"

namespace tembrix {
namespace {

using StartStopTest = RelayTest;
using Message = HeadlessHost::Message;
using Kind = HeadlessHost::Kind;

TEST_F(StartStopTest, StartingOpensBothDevicesLoadsTheCheckedTuningsAndSwapsTheButtons) {
    // beginRelay() opens the devices and returns without entering the message loop, so the running
    // state can be checked here and the stop called by hand.
    ASSERT_TRUE(core->beginRelay());
    EXPECT_EQ(core->pumping(), 1);
    EXPECT_EQ(core->stopCommand(), dlg::kStopRelay);
    EXPECT_FALSE(host.isEnabled(dlg::kStartRelay));
    EXPECT_TRUE(host.isEnabled(dlg::kStopRelay));
    EXPECT_EQ(core->engine().tunings.count(), 12);
    EXPECT_TRUE(inOrder(logText(), {"This is CTembrixDlg::OnStartRelay() with m_selInPort 1, m_selOutPort 1.\n",
                                    "midiInOpen() results: 0.\n", "midiOutOpen() results: 0.\n",
                                    "Going to load tuning file third.tux\n"}));
    core->OnStopRelay();
    EXPECT_TRUE(host.isEnabled(dlg::kStartRelay));
    EXPECT_FALSE(host.isEnabled(dlg::kStopRelay));
}

TEST_F(StartStopTest, EveryStartHandsTheSoundfontOnBeforeTheDevicesOpen) {
    core->settings().soundfont = "gm.sf2";
    std::vector<std::string> handed;
    core->beforeDevicesOpen = [&](const RelaySettings& settings) {
        // Checked inside the hook because only there can the order be seen: after beginRelay()
        // returns, both devices are open whichever came first.
        EXPECT_EQ(core->midiIo().inputOpen, 0);
        EXPECT_EQ(core->midiIo().outputOpen, 0);
        handed.push_back(settings.soundfont);
    };
    ASSERT_TRUE(core->beginRelay());
    core->OnStopRelay();
    core->settings().outPort = 99;  // a start that fails hands it on all the same
    EXPECT_FALSE(core->beginRelay());
    EXPECT_EQ(handed, (std::vector<std::string>{"gm.sf2", "gm.sf2"}));
}

TEST_F(StartStopTest, OkWhileRelayingStopsWritesTheRecordingThenTheSettingsAndEnds) {
    // Only queued here; runModal() below carries it out, and the scripted steps then fall inside
    // the run.
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 60, 100}); });
    host.at(kT0 + 10, [this] { host.postCommand(dlg::kOk); });
    EXPECT_EQ(host.runModal(), dlg::kResultOk);
    EXPECT_EQ(core->stopCommand(), 0);
    EXPECT_TRUE(std::filesystem::exists("blahq.hp"));
    EXPECT_TRUE(std::filesystem::exists("settings.txt"));
    const std::string log = logText();
    EXPECT_TRUE(inOrder(
        log, {"CTembrixDlg::OnOK() with m_bPumping 1.\n", "midiOutClose() results: 0.\n", "midiInClose() results: 0.\n",
              "Leaving watchNPump()...\n", "CTembrixDlg::OnOK() with m_bPumping 0.\n"}));
    // OnOK() runs twice for one click: first with the relay pumping, which only brings about the
    // stop, then again with m_bPumping 0 after the loop has been left, which ends the dialog.
    EXPECT_EQ(countOf(log, "CTembrixDlg::OnOK()"), 2);
}

TEST_F(StartStopTest, CancelWhileRelayingStopsTheSameWayButWritesNoSettings) {
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 60, 100}); });
    host.at(kT0 + 10, [this] { host.postCommand(dlg::kCancel); });
    host.at(kT0 + 10, [this] { host.postCommand(dlg::kCancel); });  // pressed twice: still one stop
    EXPECT_EQ(host.runModal(), dlg::kResultCancel);
    EXPECT_TRUE(std::filesystem::exists("blahq.hp"));
    // The recording belongs to the stop and is written either way; the settings belong to OK
    // alone.
    EXPECT_FALSE(std::filesystem::exists("settings.txt"));
    EXPECT_TRUE(inOrder(logText(), {"CTembrixDlg::OnCancel() with m_bPumping 1.\n", "Leaving watchNPump()...\n",
                                    "CTembrixDlg::OnCancel() with m_bPumping 0.\n"}));
}

// One failing start: the flags pick which port is set to a number that is not in the list, and
// text is the part of the message box expected for it, with the input named before the output.
struct OpenFailure {
    bool inputMissing;
    bool outputMissing;
    const char* text;
};

class DeviceFailureTest : public RelayTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(DeviceFailureTest, ADeviceThatDoesNotOpenIsNamedInTheMessageBoxAndTheLastRecordingStays) {
    // A good run comes first so that there is a recording on disk which the failed start could
    // overwrite.
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    core->OnStopRelay();
    const std::string recording = fileText("blahq.hp");
    // With an empty text the comparison after the failed start would prove nothing.
    ASSERT_NE(recording, "");

    if (GetParam().inputMissing) core->settings().inPort = 57;
    if (GetParam().outputMissing) core->settings().outPort = 99;
    // Returns at once because the open fails; a start that succeeds would stay in the message loop
    // until a stop.
    core->OnStartRelay();
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    const OpenFailureBox box = splitOpenFailure(host.messageBoxes.front());
    EXPECT_EQ(box.part, GetParam().text);
    // Each device that failed, by its place in the list (it has no name), why, and what to do.
    const std::string noSuch = " (the list has no such port) did not open: There is no MIDI device with that number.\n";
    // Comparing with the flag tests both directions: in the case {true, false} the line for 57
    // must be there and the one for 99 below must not.
    EXPECT_EQ(box.plain.find("MIDI port in number 57" + noSuch) != std::string::npos, GetParam().inputMissing)
        << box.plain;
    EXPECT_EQ(box.plain.find("MIDI port out number 99" + noSuch) != std::string::npos, GetParam().outputMissing)
        << box.plain;
    EXPECT_NE(box.plain.find("then press Start Relay."), std::string::npos) << box.plain;
    EXPECT_EQ(core->pumping(), 0);
    // Both counts must be 0 even when just one port was missing: a device that can be opened may
    // not stay open after its partner failed.
    EXPECT_EQ(core->midiIo().inputOpen, 0);
    EXPECT_EQ(core->midiIo().outputOpen, 0);
    EXPECT_TRUE(host.isEnabled(dlg::kStartRelay));
    EXPECT_EQ(fileText("blahq.hp"), recording);
    EXPECT_EQ(takesHere().size(), 1u);  // the failed start kept no take
    core->relayPass();                  // a pass driven after the failed start finds no input of the old run
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceFailureTest,
                         ::testing::Values(OpenFailure{true, false, " Input on 57 Not found!!"},
                                           OpenFailure{false, true, " Output on 99 Not found!!"},
                                           OpenFailure{true, true, " Input on 57 Output on 99 Not found!!"}));

TEST_F(StartStopTest, StopWhenIdleWritesNoRecordingAndChangesNothing) {
    core->OnStopRelay();
    EXPECT_FALSE(std::filesystem::exists("blahq.hp"));
    EXPECT_TRUE(takesHere().empty());
    EXPECT_EQ(core->pumping(), 0);
    EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(StartStopTest, AStartEmptiesTheRetuneQueueSoNoOldStepOpensTheNextRecording) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    play(100, {0x90, 64, 100});
    core->relayPass();  // three steps of the glide still to go
    // Without steps left over from the first run, the rest of the test would pass for no reason.
    ASSERT_FALSE(core->retuneQueue().empty());
    core->OnStopRelay();

    clock.set(kT0 + 5000);
    synth->clear();
    beginRun();
    // Five passes 64 ms apart cover 320 ms, longer than the 256 ms of a whole glide, so a step
    // left in the queue would have come due and been recorded before the note.
    for (int i = 0; i < 5; ++i) {
        clock.advance(64);
        core->relayPass();
    }
    play(5400, {0x90, 60, 100});
    core->relayPass();
    EXPECT_EQ(logText().find("GLITCH"), std::string::npos);
    std::vector<Recorded> recorded = recordedOf(core->engine().recording());
    // An assertion that ends the test, since back() below needs a message; an old step would also
    // show here as a count one or more too high.
    ASSERT_EQ(recorded.size(), kStartMessages + 1);  // the start-up broadcast and the note, nothing between
    EXPECT_EQ(recorded.back(), (Recorded{0, {0x90, 60, 100}}));
}

TEST_F(StartStopTest, ANewInputDeviceWhileRelayingPostsAStopAndAStartOnce) {
    const auto second = midisys::addVirtualInput("second");
    const auto third = midisys::addVirtualInput("third");
    while (host.peekMessage()) host.pumpMessage();  // the devices-changed notices of the two
    ASSERT_TRUE(core->beginRelay());
    // The device already in use comes first: choosing it is logged, but it is no change.
    const int keys = midisys::findInputDevice(keyboard->name());
    host.selectComboEntry(dlg::kComboPortIn, keys);  // the input list has no entry before the devices
    core->OnSelchangePortIn();
    host.selectComboEntry(dlg::kComboPortIn, midisys::findInputDevice("third"));
    core->OnSelchangePortIn();
    host.selectComboEntry(dlg::kComboPortIn, midisys::findInputDevice("second"));
    core->OnSelchangePortIn();  // a restart is already on its way
    // The settings follow the last choice even though no second restart is queued, so the one
    // pending start would open "second" and not "third".
    EXPECT_EQ(core->settings().inPort, midisys::findInputDevice("second"));
    EXPECT_EQ(core->settings().inPortName, "second");
    EXPECT_EQ(host.queued(),
              (std::vector<Message>{{Kind::Command, dlg::kStopRelay, 0}, {Kind::Command, dlg::kStartRelay, 0}}));
    EXPECT_TRUE(inOrder(logText(), {"CTembrixDlg::OnSelchangePortIn(): index " + std::to_string(keys) + ", name " +
                                        keyboard->name() + ".\n",
                                    "CTembrixDlg::OnSelchangePortIn(): index " +
                                        std::to_string(midisys::findInputDevice("third")) + ", name third.\n"}));
}

TEST_F(StartStopTest, TheSameDeviceChosenAgainOnlyWritesItsLogLine) {
    ASSERT_TRUE(core->beginRelay());
    // The list's index is one more than the port number, so port 0 is entry 1; the log line below
    // gives the entry, not the port.
    const int entry = core->settings().outPort + 1;  // after the MIDI mapper's
    host.selectComboEntry(dlg::kComboPortOut, entry);
    core->OnSelchangePortOut();
    EXPECT_TRUE(host.queued().empty());
    EXPECT_NE(logText().find("CTembrixDlg::OnSelchangePortOut(): index " + std::to_string(entry) + ", name " +
                             synth->name() + ".\n"),
              std::string::npos);
}

TEST_F(StartStopTest, TuningListNotificationsRestartOnlyForAChangedChoiceOfFiles) {
    host.addTuningFile("other.tux");
    ASSERT_TRUE(core->beginRelay());
    // None of these notifications comes with a changed check mark, so each must be handled without
    // queueing anything.
    for (int code : {dlg::kSetFocus, dlg::kSelChange, dlg::kKillFocus, dlg::kDblClk, dlg::kSelCancel})
        EXPECT_TRUE(core->onCommand(dlg::kListTunings, code));
    EXPECT_TRUE(host.queued().empty());

    host.setTuningFileChecked(0, true);  // "other.tux" sorts first
    core->onCommand(dlg::kListTunings, dlg::kKillFocus);
    // A second notification after the same change must not queue another stop and start.
    core->onCommand(dlg::kListTunings, dlg::kSetFocus);
    EXPECT_EQ(host.queued(),
              (std::vector<Message>{{Kind::Command, dlg::kStopRelay, 0}, {Kind::Command, dlg::kStartRelay, 0}}));
}

TEST_F(StartStopTest, OkClickedWhileTheTuningListHasFocusStopsOnceAndKeepsTheRecording) {
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 60, 100}); });
    host.at(kT0 + 500, [this] {
        // The order a click on OK produces: the list loses the focus first, then the command
        // arrives. With the check marks unchanged, the lost focus must not cause a restart.
        host.notify(dlg::kListTunings, dlg::kKillFocus);
        host.postCommand(dlg::kOk);
    });
    EXPECT_EQ(host.runModal(), dlg::kResultOk);
    EXPECT_EQ(countOf(logText(), "This is CTembrixDlg::OnStartRelay()"), 1);
    // The note as the recording writes it: 0x90 is the status byte, key 60 is 5 * 12 + 0 and so
    // 5:0, and velocity 100 is 64 in hex.
    EXPECT_NE(fileText("blahq.hp").find("90 5:0 64"), std::string::npos);
}

TEST_F(StartStopTest, OkAfterARestartWasPostedEndsWithoutStartingAgain) {
    host.addTuningFile("other.tux");
    host.postCommand(dlg::kStartRelay);
    host.at(kT0, [this] { play(0, {0x90, 60, 100}); });
    host.at(kT0 + 500, [this] {
        host.setTuningFileChecked(0, true);
        // The changed choice queues a stop and a start, and the OK lands behind them; the pending
        // start must not run once OK has been chosen.
        host.notify(dlg::kListTunings, dlg::kKillFocus);
        host.postCommand(dlg::kOk);
    });
    EXPECT_EQ(host.runModal(), dlg::kResultOk);
    const std::string log = logText();
    EXPECT_EQ(countOf(log, "This is CTembrixDlg::OnStartRelay()"), 1);
    EXPECT_EQ(countOf(log, "Leaving watchNPump()...\n"), 1);
    EXPECT_NE(fileText("blahq.hp").find("90 5:0 64"), std::string::npos);
    // The new choice is saved although no start has loaded it.
    EXPECT_NE(fileText("settings.txt").find("tune_file     = other.tux\n"), std::string::npos);
}

}  // namespace
}  // namespace tembrix
