// The relay dialog on screen: its buttons, controls and messages reach the relay logic, and the
// relay runs between them.
#include <sys/stat.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "events/bend_cents.h"
#include "platform/ui/live_strip.h"
#include "relay/core/tuning_files_here.h"
#include "relay/dialog/tests/dialog_fixture.h"
#include "testing/without_root_powers.h"

namespace tembrix::test {
namespace {

using namespace tembrix::dlg;

// Works the dialog's controls by mouse, keyboard and posted messages, and checks what comes of it
// in the relay core, at the virtual synth, in the log and in the files of the current folder.
// Messages are handled later than the action that posts them, so a script step waits for the
// effect of the one before instead of assuming it. Scripts end the dialog themselves in their last
// step, and runApp then returns for the checks on the files and the log. Helpers such as this one
// look a control up by its id at each use, so they belong inside steps, while the dialog exists.
void click(int id) { QTest::mouseClick(item(id), Qt::LeftButton); }

class TembrixDlgTest : public DialogTest {
protected:
    void SetUp() override {
        // The base comes first, because gm.lis is copied to a relative name and so lands in
        // whatever folder is current by then. copy_file throws if a gm.lis stands there already.
        DialogTest::SetUp();
        fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "relay" / "data" / "gm.lis", "gm.lis");
    }
};

TEST_F(TembrixDlgTest, ItOpensRelayingAndStopRelayAndStartRelayWork) {
    writeSettings();
    const std::string settings = readFile("settings.txt");
    Script script;
    script
        .when(
            relaying,
            [this] {
                EXPECT_FALSE(item(kStartRelay)->isEnabled());
                EXPECT_TRUE(item(kStopRelay)->isEnabled());
                // Key 69 is 5 * 12 + 9. Its status byte at the synth is 0x9A, channel 10 counted
                // from 0: channel 9 is the one General MIDI keeps for percussion, so pitch class 9
                // does not go there.
                keys->send({0x90, 69, 100});  // note-on A4: pitch class 9 goes out on channel 10
            },
            "relaying")
        .when(
            [this] {
                return synthGot({0x9A, 69, 100});
            },
            [] { click(kStopRelay); }, "the note on channel 10")
        .when(
            idle,
            [] {
                EXPECT_TRUE(item(kStartRelay)->isEnabled());
                EXPECT_FALSE(item(kStopRelay)->isEnabled());
                // The recording is read only once the relay is idle, after the stop has written
                // it. The line is the status 9A, key 69 as octave 5 and pitch class 9, and
                // velocity 100 in hex.
                EXPECT_NE(readFile("blahq.hp").find("9A 5:9 64"), std::string::npos) << readFile("blahq.hp");
                click(kStartRelay);
            },
            "stopped")
        .when(
            relaying, [] { click(kCancel); }, "relaying again");
    runApp(script);

    EXPECT_EQ(readFile("settings.txt"), settings) << "Cancel wrote the settings";
    const auto log = logLines();
    // One for the click on "Stop Relay", one for the Cancel that came while the second start was
    // relaying.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Leaving watchNPump()..."), 2);
}

TEST_F(TembrixDlgTest, OkWhileRelayingStopsTheRelayThenWritesTheSettings) {
    writeSettings("msec_retune = 2000\n");
    Script script;
    script.when(
        relaying, [] { click(kOk); }, "relaying");
    runApp(script);

    const auto log = logLines();
    // OK while relaying passes through OnOK twice: the first call finds the relay running, the
    // pump loop is left, and the second call finds it stopped and ends the dialog. Each search
    // begins at the line found before, so the three must stand in this order.
    const int first = findLine(log, "CTembrixDlg::OnOK() with m_bPumping 1.");
    const int leaving = findLine(log, "Leaving watchNPump()...", first);
    const int second = findLine(log, "CTembrixDlg::OnOK() with m_bPumping 0.", leaving);
    EXPECT_GE(first, 0);
    EXPECT_GT(leaving, first);
    EXPECT_GT(second, leaving);
    EXPECT_FALSE(fs::exists("blahq.hp")) << "nothing was played: the run keeps no recording";
    const auto settings = linesOf(readFile("settings.txt"));
    ASSERT_EQ(settings.size(), kNumericSettingCount + 2);  // every number, the two port names
    // Numbers stand right-aligned in four columns: index 7 gets three spaces before it, index 12
    // gets two, and 2000 below fills all four. The expectation is built for port indices of one or
    // two digits.
    EXPECT_EQ(settings[1],
              "in_port       = " + std::string(keysIndex() < 10 ? "   " : "  ") + std::to_string(keysIndex()));
    EXPECT_EQ(settings[3], "msec_retune   = 2000");
    EXPECT_EQ(settings[kNumericSettingCount], "in_port_name  = Test Keys") << "the ports by name, after the numbers";
    EXPECT_EQ(settings[kNumericSettingCount + 1], "out_port_name = Test Synth");
}

TEST_F(TembrixDlgTest, ThePatchListShowsGmLisNumberedInDecimalAndHex) {
    writeSettings();
    Script script;
    script.when(
        relaying,
        [] {
            auto* patches = static_cast<QComboBox*>(item(kComboPatch));
            ASSERT_EQ(patches->count(), 128);
            EXPECT_EQ(patches->itemText(0).toStdString(), "  0 (00)  Acoustic Grand Piano");
            // The entry's index is the program number counted from 0, padded to three columns,
            // with two hex digits after it: 40 is 2 * 16 + 8, so 28.
            EXPECT_EQ(patches->itemText(40).toStdString(), " 40 (28)  Violin");
            EXPECT_EQ(patches->itemText(127).toStdString(), "127 (7F)  Gunshot");
            click(kCancel);
        },
        "relaying");
    runApp(script);
}

std::string editText(int id) { return static_cast<QLineEdit*>(item(id))->text().toStdString(); }

void typeInto(int id, const char* text) {
    // Setting the text from code does not make the dialog read it. The posted loss of focus does,
    // as when a user leaves the field, and because it is only posted, the value counts from a
    // later step on.
    static_cast<QLineEdit*>(item(id))->setText(text);
    dlg().post(MsgKind::Command, id, Notify::KillFocus);
}

TEST_F(TembrixDlgTest, EditsSlidersCheckBoxesAndThePatchTakeEffectWhileRelaying) {
    writeSettings();
    Script script;
    script
        .when(
            relaying,
            [] {
                // Both values lie outside their sliders: 2000 is beyond the transition slider's
                // end at 1023 and is still taken as typed, while 5 is below the step interval's
                // minimum of 10 and is raised to it.
                typeInto(kEditTransition, "2000");
                typeInto(kEditStepInterval, "5");
            },
            "relaying")
        .when([] { return dlg().core().settings().transitionMs == 2000; },
              [] {
                  EXPECT_EQ(static_cast<QSlider*>(item(kSliderTransition))->value(), 1023)
                      << "its slider stands at its end";
                  EXPECT_EQ(editText(kEditTransition), "2000 msec");
                  EXPECT_EQ(dlg().core().settings().stepIntervalMs, 10);
                  EXPECT_EQ(editText(kEditStepInterval), "  10 msec");
                  // One step to the right takes the rebend time from its initial 128 to 129, which
                  // the next step waits for.
                  QTest::keyClick(item(kSliderRebend), Qt::Key_Right);  // the user moves it one step
                  click(kCheckChnPres);                                 // filter off
                  click(kCheckCtrTune);
                  QTest::keyClick(item(kComboPatch), Qt::Key_Down);  // the user picks entry 1
              },
              "the typed values")
        .when(
            [] {
                // The four inputs reach the core as separate messages, so all four results are
                // awaited. Checking after the first alone could find the others still in the
                // queue.
                const TembrixDlgCore& core = dlg().core();
                return core.settings().rebendWithinMs == 129 && core.midiIo().eatChnPres == 0 &&
                       core.settings().centerTuning == 1 && core.settings().gmPatch == 1;
            },
            [this] {
                const TembrixDlgCore& core = dlg().core();
                EXPECT_EQ(editText(kEditRebend), " 129 msec");
                // The typed 2000 lasted only until a slider moved. The transition slider could go
                // no further than 1023, and that is what the core reads back, although it was the
                // rebend slider that the user touched.
                EXPECT_EQ(core.settings().transitionMs, 1023)
                    << "a slider move re-reads the transition time from its slider";
                EXPECT_EQ(editText(kEditTransition), "1023 msec");
                EXPECT_EQ(core.settings().stepIntervalMs, 10) << "the interval read back unchanged";
                keys->send({0xD0, 0x40});  // channel pressure, no longer filtered out
            },
            "the controls' messages handled")
        .when(
            [this] {
                // 0xCC is a program change on channel 12, here to patch 1. The channel pressure
                // must arrive on channel 0, where it was sent, and also on channel 1, which stands
                // for the copies.
                return synthGot({0xCC, 0x01}) && synthGot({0xD0, 0x40}) && synthGot({0xD1, 0x40});
            },
            [] { click(kCancel); }, "patch 1 on channel 12 and the channel pressure with its copies");
    runApp(script);
}

TEST_F(TembrixDlgTest, TheBendRangeAndTheNewSwitchesAreSavedOnOkAndShownAgainFromTheSettings) {
    writeSettings();
    Script first;
    first
        .when(
            relaying,
            [] {
                EXPECT_EQ(editText(kEditBendRange), " 2 semitones");
                // Each box must be off before its click, or the click would switch it off and the
                // checks for 1 in the next step would mean nothing.
                for (int id : {kCheckSustain, kCheckDrumsThrough, kCheckPitchWheel}) {
                    EXPECT_FALSE(static_cast<QAbstractButton*>(item(id))->isChecked());
                    click(id);
                }
                typeInto(kEditBendRange, "12");
            },
            "relaying")
        .when(
            [this] {
                // Controller 6 is data entry, which carries the bend range in semitones. It is
                // looked for on channel 12 to show that the range reaches more than the first
                // channel, and that the user need not stop the relay for it.
                return synthGot({0xBC, 0x06, 12});
            },
            [] {
                const RelaySettings& s = dlg().core().settings();
                EXPECT_EQ(s.sustainPedal, 1);
                EXPECT_EQ(s.percussionThrough, 1);
                EXPECT_EQ(s.pitchWheel, 1);
                // The switch has to reach the MIDI layer too: the setting alone would not keep the
                // player's pitch bends.
                EXPECT_EQ(dlg().core().midiIo().keepPitchBends, 1);
                EXPECT_EQ(editText(kEditBendRange), "12 semitones");
                click(kOk);
            },
            "the new range broadcast while relaying");
    runApp(first);
    const std::string written = readFile("settings.txt");
    // The four lines are looked for as one string, so they must also follow each other in this
    // order, with nothing between them.
    EXPECT_NE(written.find("bend_range    =   12\n"
                           "sustain       =    1\n"
                           "drums_through =    1\n"
                           "pitch_wheel   =    1\n"),
              std::string::npos)
        << written;

    // The synth object serves both runs. Without clearing it, a message from the first run could
    // satisfy the wait in the second.
    synth->clear();
    Script second;
    second.when(
        [this] {
            return relaying() && synthGot({0xB0, 0x06, 12});
        },
        [] {
            EXPECT_EQ(editText(kEditBendRange), "12 semitones");
            for (int id : {kCheckSustain, kCheckDrumsThrough, kCheckPitchWheel})
                EXPECT_TRUE(static_cast<QAbstractButton*>(item(id))->isChecked()) << id;
            click(kCancel);
        },
        "relaying at the saved range");
    runApp(second);
}

TEST_F(TembrixDlgTest, WithoutASettingsFileTheControlsShowTheInitialValues) {
    Script script;
    // Waits for the dialog to be shown, not for relaying: the checks concern only what the
    // controls display and need no open device.
    script.when(
        shown,
        [] {
            EXPECT_EQ(static_cast<QComboBox*>(item(kComboPatch))->currentIndex(), 0);
            // Nothing by index: our own port in, and out the MIDI mapper (entry 0, the built-in synth).
            EXPECT_EQ(static_cast<QComboBox*>(item(kComboPortIn))->currentText().toStdString(), "Tembrix In");
            EXPECT_EQ(static_cast<QComboBox*>(item(kComboPortOut))->currentIndex(), 0);
            EXPECT_EQ(editText(kEditTransition), " 256 msec");
            EXPECT_EQ(editText(kEditStepInterval), "  64 msec");
            EXPECT_EQ(editText(kEditRebend), " 128 msec");
            // The slider's lower end is the same 10 msec to which a smaller typed interval is
            // raised.
            EXPECT_EQ(static_cast<QSlider*>(item(kSliderStepInterval))->minimum(), 10);
            EXPECT_TRUE(static_cast<QAbstractButton*>(item(kCheckChnPres))->isChecked());
            EXPECT_FALSE(static_cast<QAbstractButton*>(item(kCheckCtrTune))->isChecked());
            EXPECT_FALSE(static_cast<QAbstractButton*>(item(kCheckSilentTune))->isChecked());
            EXPECT_FALSE(static_cast<QAbstractButton*>(item(kCheckSteadyTune))->isChecked());
            dlg().PostCommand(kCancel);
        },
        "shown");
    runApp(script);
}

TEST_F(TembrixDlgTest, TheSteadyTuningBoxIsSavedByOkAndShownCheckedAtTheNextStart) {
    writeSettings();
    Script first;
    first
        .when(
            relaying,
            [] {
                EXPECT_EQ(static_cast<QAbstractButton*>(item(kCheckSteadyTune))->text().toStdString(), "Steady tuning");
                click(kCheckSteadyTune);
            },
            "relaying")
        .when([] { return dlg().core().settings().steadyTuning == 1; }, [] { click(kOk); }, "the box handled");
    runApp(first);
    const auto lines = linesOf(readFile("settings.txt"));
    // Whole lines are compared, so the padding of the value counts as well as the value.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "steady        =    1"), lines.end()) << readFile("settings.txt");

    // The second run proves the way back: the box comes up checked from the file, is cleared, and
    // OK must write the 0 out rather than drop the line.
    Script second;
    second
        .when(
            shown,
            [] {
                EXPECT_TRUE(static_cast<QAbstractButton*>(item(kCheckSteadyTune))->isChecked());
                EXPECT_EQ(dlg().core().settings().steadyTuning, 1);
                click(kCheckSteadyTune);  // off again
            },
            "shown")
        .when([] { return dlg().core().settings().steadyTuning == 0; }, [] { click(kOk); }, "the box cleared");
    runApp(second);
    const auto after = linesOf(readFile("settings.txt"));
    EXPECT_NE(std::find(after.begin(), after.end(), "steady        =    0"), after.end()) << readFile("settings.txt");
}

// The list's order decides ties between tunings, so it is the one tembrix-replay takes: letters
// beyond ASCII are not folded as Qt would ("äa" before "Äb"), names equal but for case go by
// their bytes.
TEST_F(TembrixDlgTest, TheTuningFileListHasTheOrderOfTheFoldersListing) {
    // "Äb.tux" and "äa.tux" in octal escapes, which end after three digits where hex ones do not.
    const std::vector<std::string> expected = {"A.tux", "a.tux", "b.tux", "\303\204b.tux", "\303\244a.tux"};
    // Written in reverse, so that a list in order of creation could not pass. The files stay empty
    // because only their names matter here.
    for (auto name = expected.rbegin(); name != expected.rend(); ++name) writeFile(*name, "");
    // Letters are compared without case first, so a comes before b. A tie goes by bytes: A is 0x41
    // and a is 0x61, so A.tux leads. The two names beyond ASCII share the byte 0xC3 and are told
    // apart by the next one, 0x84 before 0xA4, although their following letters are b and a.
    ASSERT_EQ(listTuningFilesHere(), expected);
    Script script;
    script.when(
        shown,
        [&expected] {
            auto* list = static_cast<QListWidget*>(item(kListTunings));
            std::vector<std::string> shownNames;
            shownNames.reserve(static_cast<std::size_t>(list->count()));
            // The shown names are copied into a vector, so that one comparison checks the order,
            // the count and the absence of extra entries.
            for (int i = 0; i < list->count(); ++i) shownNames.push_back(list->item(i)->text().toStdString());
            EXPECT_EQ(shownNames, expected);
            dlg().PostCommand(kCancel);
        },
        "shown");
    runApp(script);
}

// The user picks an entry of the input device list.
void chooseInput(int index) {
    auto* ports = static_cast<QComboBox*>(item(kComboPortIn));
    ports->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. It goes out even when the index stays the same, as it does when
    // a user picks the selected entry again.
    emit ports->activated(index);
}

TEST_F(TembrixDlgTest, ChoosingTheSelectedInputAgainOnlyLogsWhileAnotherRestartsOnIt) {
    const auto otherKeys = midisys::addVirtualInput("Other Keys");
    // The second input is added and its index looked up before the application starts, so that it
    // stands in the device list from the beginning.
    const int other = midisys::findInputDevice("Other Keys");
    writeSettings();
    Script script;
    // The first choice changes nothing that a step could wait for, so the second step waits until
    // the message queue is empty. Only then is the first notification surely handled, and the two
    // log lines stand apart.
    script
        .when(
            relaying, [this] { chooseInput(keysIndex()); }, "relaying")
        .when([] { return !CWinApp::instance()->peekMessage(); }, [other] { chooseInput(other); },
              "the same input's notification handled")
        .when(
            [other] {
                // Relaying already holds before the change takes effect, so the step also asks for
                // the new port in the settings and for an open input.
                return relaying() && dlg().core().settings().inPort == other && dlg().core().midiIo().inputOpen;
            },
            [] { dlg().PostCommand(kCancel); }, "relaying on the other input");
    runApp(script);

    const auto log = logLines();
    auto portInLine = [](int index, const char* name) {
        return "CTembrixDlg::OnSelchangePortIn(): index " + std::to_string(index) + ", name " + name + ".";
    };
    // Ends in the synth's index because changing the input must leave the output selection as it
    // was.
    auto startLine = [this](int in) {
        return "This is CTembrixDlg::OnStartRelay() with m_selInPort " + std::to_string(in) + ", m_selOutPort " +
               std::to_string(synthIndex()) + ".";
    };
    const int same = findLine(log, portInLine(keysIndex(), "Test Keys"));
    const int changed = findLine(log, portInLine(other, "Other Keys"), same);
    ASSERT_GE(same, 0);
    ASSERT_GT(changed, same);
    // The search starts at the notification for the same input, so the start made when the dialog
    // opened lies before it and does not count. A result of -1 means no line was found.
    EXPECT_EQ(findLine(log, startLine(keysIndex()), same), -1) << "choosing the same input restarted the relay";
    EXPECT_GT(findLine(log, startLine(other), changed), changed);
}

TEST_F(TembrixDlgTest, ADeviceThatDoesNotOpenIsNamedInTheMessageBoxAndTheRelayStaysIdle) {
    // The input is given by number alone, with no name to find it by, while the output is a port
    // that exists. The failure can so only come from the input.
    writeFile("settings.txt", "in_port = 57\nout_port_name = Test Synth\n");
    Script script;
    script.when([this] { return idle() && !messageBoxes.empty(); },
                [this] {
                    ASSERT_EQ(messageBoxes.size(), 1u);
                    // What happened first, which port, why and what to do; the old words last.
                    const std::string& box = messageBoxes.front();
                    EXPECT_EQ(box.rfind("MIDI port in number 57 (the list has no such port) did not open: There is "
                                        "no MIDI device with that number.\nConnect the keyboard",
                                        0),
                              0u)
                        << box;
                    EXPECT_TRUE(box.ends_with("\n\nDetail: Input on 57 Not found!!")) << box;
                    // The stop reason is kept after the box has gone, and it tells a start that
                    // failed from a stop by the user.
                    EXPECT_EQ(dlg().core().stopReason(), TembrixDlgCore::StopReason::kOpenFailed);
                    EXPECT_TRUE(item(kStartRelay)->isEnabled());
                    EXPECT_FALSE(item(kStopRelay)->isEnabled());
                    EXPECT_FALSE(fs::exists("blahq.hp"));  // a start that failed records nothing
                    click(kCancel);
                },
                "the message box");
    runApp(script);
}

// A folder that may not be written: the start says the recording cannot be kept there, the stop
// that it was not, OK that the settings were not saved; the dialog still ends, and the files that
// stood there stand there still.
TEST_F(TembrixDlgTest, AFolderThatMayNotBeWrittenIsShownInMessageBoxesAndNothingThereChanges) {
    writeSettings();
    const std::string settings = readFile("settings.txt");
    // A recording with known contents stands there first, so that the end of the test can tell
    // whether the failed saves harmed it.
    ASSERT_TRUE(writeFile("blahq.hp", "the last recording"));
    // Mode 0555 leaves the folder readable and searchable but takes away the right to create,
    // rename or remove files in it.
    chmod(".", 0555);
    {
        // The superuser is not bound by the permission bits, so in a run as root the writes would
        // succeed and the test would prove nothing. The block limits this to the run of the
        // dialog: the powers are back before the folder's mode is restored.
        test::WithoutRootPowers plain;
        ASSERT_TRUE(plain.holds()) << "cannot give up the superuser's powers";
        Script script;
        // The boxes are counted to keep the steps apart: the start gives the first, the stop the
        // second, and only then does OK try to save the settings and give the third.
        script
            .when(
                relaying,
                [this] {
                    keys->send({0x90, 60, 100});
                },
                "relaying")
            .when(
                [this] {
                    return synthGot({0x90, 60, 100});
                },
                [] { click(kStopRelay); }, "a note")
            .when([this] { return idle() && messageBoxes.size() == 2; }, [] { click(kOk); }, "the stop's message box");
        runApp(script);
    }
    // Restored before the expectations, so that a failure among them does not leave a folder that
    // cannot be cleared away.
    chmod(".", 0755);
    EXPECT_EQ(messageBoxes, (std::vector<std::string>{
                                "blahq.hp: cannot write: Permission denied\n"
                                "Relaying goes on, but its recording cannot be saved there.",
                                "blahq.hp: cannot write: Permission denied\nThe recording was not saved.",
                                "settings.txt: cannot write: Permission denied\nThe settings were not saved.",
                            }));
    EXPECT_EQ(readFile("blahq.hp"), "the last recording");
    EXPECT_EQ(readFile("settings.txt"), settings);
}

std::string noticeShown() { return static_cast<QLabel*>(item(kTextNotice))->text().toStdString(); }

// The synth unplugged while relaying: the next note finds it gone, the relay stops as "Stop
// Relay" stops it, the recording is written, and the notice (no box, which would hold the dialog)
// names the device. Plugged in again, the synth of that name gets the relay back by itself.
TEST_F(TembrixDlgTest, ADeviceThatGoesAwayStopsTheRelayKeepingTheRecordingAndItResumesWhenItIsBack) {
    writeSettings();
    // Declared outside the steps, because the step that adds the device ends before the ones that
    // wait for it and read from it.
    std::shared_ptr<midisys::VirtualOutput> again;
    Script script;
    script
        .when(
            relaying,
            [this] {
                keys->send({0x90, 60, 100});
            },
            "relaying")
        .when(
            [this] {
                return synthGot({0x90, 60, 100});
            },
            [this] {
                // The device goes first and the note follows, since it is the attempt to send that
                // discovers the loss.
                synth->vanish();
                keys->send({0x90, 64, 100});
            },
            "the first note")
        .when([] { return idle() && noticeShown().find("is gone") != std::string::npos; },
              [this, &again] {
                  // The message is built only when the expectation fails, and then the list is not
                  // empty, so front() has something to give.
                  EXPECT_TRUE(messageBoxes.empty()) << messageBoxes.front();
                  EXPECT_EQ(noticeShown().rfind("The MIDI output device \"Test Synth\" is gone. Relaying has stopped; "
                                                "the recording is saved. It starts again by itself when the device "
                                                "is back.\n",
                                                0),
                            0u)
                      << noticeShown();
                  EXPECT_EQ(dlg().core().stopReason(), TembrixDlgCore::StopReason::kPortGone);
                  EXPECT_TRUE(item(kStartRelay)->isEnabled());
                  const std::string recording = readFile("blahq.hp");
                  // Both notes must be in the recording: key 60 as 5:0, and key 64, which is 5 *
                  // 12 + 4, as 5:4 on channel 4. The second counts although the synth was already
                  // gone when it came.
                  EXPECT_NE(recording.find("90 5:0 64"), std::string::npos) << recording;
                  EXPECT_NE(recording.find("94 5:4 64"), std::string::npos) << recording;
                  // Only the name links this device to the old one. It is a new object, so the
                  // next steps ask it, and not the synth member, whether it is open and what it
                  // received.
                  again = midisys::addVirtualOutput("Test Synth");  // plugged in again
              },
              "the notice")
        .when([&again] { return relaying() && again->isOpen(); },
              [this] {
                  // The notice about the loss has to go once the relay runs again, or it would
                  // contradict what the user sees.
                  EXPECT_EQ(noticeShown().find("is gone"), std::string::npos) << noticeShown();
                  keys->send({0x90, 67, 100});
              },
              "relaying again by itself")
        .when(
            [&again] {
                const auto got = again->received();
                // Key 67 is 5 * 12 + 7, so it leaves on channel 7 with the status 0x97.
                return std::find(got.begin(), got.end(), Bytes{0x97, 67, 100}) != got.end();
            },
            [] { click(kCancel); }, "a note reaching the synth that came back");
    runApp(script);
    const auto log = logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Strange error number returned!"), 0);
    // Nobody pressed "Start Relay" in this script, so this line confirms that the restart came
    // from the return of the port.
    EXPECT_GE(findLine(log, "The MIDI ports are back: relaying starts again."), 0);
}

TEST_F(TembrixDlgTest, TheAboutBoxOpensWithoutStoppingTheRelay) {
    writeSettings();
    Script script;
    script
        .when(
            relaying, [] { dlg().PostCommand(kMenuAbout); }, "relaying")
        .when([] { return dlg().aboutBox() != nullptr && dlg().aboutBox()->hasWindow(); },
              [this] {
                  // Sent only once the About box has its window, so that the note has to pass
                  // while the box is open. Key 62 is pitch class 2 and leaves as 0x92.
                  keys->send({0x90, 62, 90});
              },
              "the About box")
        .when(
            [this] {
                return synthGot({0x92, 62, 90});
            },
            [] {
                // The relay must be running at the very moment the box is up, not merely have been
                // stopped and started again around it.
                EXPECT_EQ(dlg().core().pumping(), 1);
                click(kCancel);
            },
            "a note relayed while the About box shows");
    runApp(script);
}

// The window's own routes: the system menu's About (whatever its low four bits), a key no
// control took, the message 1074 and the menu's "Exit", which acts as "OK".
TEST_F(TembrixDlgTest, TheSystemMenuKeysMessage1074AndExitReachTheirHandlers) {
    writeSettings();
    Script script;
    script
        .when(
            relaying,
            [] {
                const auto& items = dlg().GetSystemMenu().items();
                // Checked before the indexing below: size() is unsigned, and size() - 2 would wrap
                // round to a huge index in a shorter menu.
                ASSERT_GE(items.size(), 2u);
                EXPECT_TRUE(items[items.size() - 2].text.empty()) << "no separator before the About item";
                EXPECT_EQ(items.back().text, "&About Tembrix...");
                EXPECT_EQ(items.back().id, kSysAbout);
                // Windows uses the low four bits of a system command's id for itself, so a handler
                // has to mask them off before comparing. Setting two of them here shows that About
                // is still recognised.
                dlg().post(MsgKind::SysCommand, kSysAbout | 0x3, 0);
                // The key 0x41, a repeat count of 2 and the flags 0x1E come back in the log line
                // below, the key and the flags as four hex digits.
                dlg().post(MsgKind::KeyDown, 0x41, 2, 0x1E);
                // Posted last of the three, so the system command and the key are queued ahead of
                // the stop.
                dlg().PostMessage(kMsgStopRelay);
            },
            "relaying")
        .when([] { return idle() && dlg().aboutBox() != nullptr && dlg().aboutBox()->hasWindow(); },
              [] { dlg().PostCommand(kMenuExit); }, "the About box, and the relay stopped by 1074");
    runApp(script);

    const auto log = logLines();
    EXPECT_GE(findLine(log, "CTembrixDlg::OnKeyDown(): nChar 0041; nRepCnt 2, nFlags 001E."), 0);
    // The relay was already stopped by the message, so Exit comes to OnOK with nothing left to
    // wind up.
    EXPECT_GE(findLine(log, "CTembrixDlg::OnOK() with m_bPumping 0."), 0);
    EXPECT_EQ(linesOf(readFile("settings.txt")).size(), kNumericSettingCount + 2) << "Exit did not write the settings";
}

// The check box of a tuning file, as a person clicks it: the press, a moment, the release.
class TickByHand {
public:
    explicit TickByHand(int row) : row_(row) {}
    QPoint checkBoxAt() const {
        auto* list = static_cast<QListWidget*>(item(kListTunings));
        const QRect r = list->visualItemRect(list->item(row_));
        // The box is taken to be as high as the row and square, so its middle lies half a row
        // height from the left edge: in a row 20 pixels high starting at 0, x is 10.
        return QPoint(r.left() + r.height() / 2, r.center().y());  // the box stands at the row's start
    }
    void press() const {
        auto* list = static_cast<QListWidget*>(item(kListTunings));
        // The event goes to the viewport, which is the widget that gets the mouse in a scrolling
        // list, and visualItemRect gives its rectangle in the viewport's coordinates too.
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxAt());
    }
    void release() const {
        auto* list = static_cast<QListWidget*>(item(kListTunings));
        // The position is worked out again from the row, so the release falls on the same box as
        // the press as long as the list has not moved. Qt ticks the box only when both hit it.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxAt());
    }

private:
    int row_;
};

// Counts by the beginning of the line, because the port numbers that follow it differ from start
// to start.
int startsIn(const std::vector<std::string>& log) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("This is CTembrixDlg::OnStartRelay()", 0) == 0;
    }));
}

// The fault that made this: the choice was compared at the press, before the box changed, so a
// normal click restarted nothing and the new choice waited for the list to lose its focus.
TEST_F(TembrixDlgTest, TickingATuningFileByHandRestartsAtTheReleaseAndThePressAloneDoesNot) {
    writeTuning("just5.tux");
    writeTuning("pythag.tux");
    writeSettings("tune_file = just5.tux\n");
    // The list is sorted by name, so just5.tux, already chosen in the settings, is row 0 and
    // pythag.tux is row 1.
    const TickByHand pythag(1);
    // Reads the log file afresh at each call, so it can be used in the middle of a run.
    auto starts = [this] { return startsIn(logLines()); };
    auto releasedAt = std::make_shared<std::chrono::steady_clock::time_point>();
    Script script;
    // An absence is to be shown here, that the press restarts nothing, so the steps give a restart
    // every chance: the queue is emptied first, then 100 ms pass with the button held, and only
    // then are the starts counted.
    script
        .when(
            relaying, [&pythag] { pythag.press(); }, "relaying")
        .when([] { return !CWinApp::instance()->peekMessage(); }, [] {}, "the press's notifications handled")
        .then([] { QTest::qWait(100); }, "a moment with the button down")
        .then(
            [&pythag, starts] {
                EXPECT_EQ(starts(), 1) << "the press restarted the relay";
                EXPECT_FALSE(static_cast<QListWidget*>(item(kListTunings))->item(1)->checkState() == Qt::Checked);
                // Relaying still holds from the first start, so the next step also waits for the
                // tuning count that comes with both files loaded.
                pythag.release();
            },
            "still one start")
        .when([] { return relaying() && dlg().core().engine().tunings.count() == 24; },
              [starts] {
                  EXPECT_EQ(starts(), 2);
                  // The restart must take the same input port again, by its name, though only the
                  // tuning files were changed.
                  EXPECT_EQ(dlg().core().settings().inPortName, "Test Keys");
                  dlg().PostCommand(kCancel);
              },
              "relaying again with both files");
    runApp(script);
    const auto log = logLines();
    EXPECT_GE(findLine(log, "Going to load tuning file pythag.tux"), 0);
}

TEST_F(TembrixDlgTest, AStoredPortThatIsNotThereIsListedAsNotFoundAndTheNoticeSaysWhatToDo) {
    writeTuning("just5.tux");
    // The input is stored under a name that no device has, while the output's name exists, so that
    // the two cases can be seen side by side.
    writeSettings("in_port_name = Keys Unplugged\nout_port_name = Test Synth\n");
    Script script;
    // Our own port stands in, and it wants a JACK server, which this test has not: no box, the
    // notice says so.
    script.when([] { return idle() && dlg().core().stopReason() == TembrixDlgCore::StopReason::kNoServer; },
                [this] {
                    EXPECT_TRUE(messageBoxes.empty());
                    auto* in = static_cast<QComboBox*>(item(kComboPortIn));
                    // The missing port keeps an entry of its own with a mark in front, so the user
                    // sees what the settings ask for even while another port stands in.
                    EXPECT_EQ(in->currentText().toStdString(), "[not found] Keys Unplugged");
                    EXPECT_FALSE(in->isEditable());
                    auto* out = static_cast<QComboBox*>(item(kComboPortOut));
                    EXPECT_EQ(out->currentText().toStdString(), "Test Synth") << "found by name, wherever it stands";
                    const std::string notice = static_cast<QLabel*>(item(kTextNotice))->text().toStdString();
                    // The notice has two things to say, and both are searched for anywhere in it,
                    // so that their order and the words around them stay free.
                    EXPECT_NE(notice.find("MIDI port in \"Keys Unplugged\" is not there"), std::string::npos) << notice;
                    EXPECT_NE(notice.find("No JACK server is running: relaying starts by itself"), std::string::npos)
                        << notice;
                    click(kCancel);
                },
                "the start waiting for JACK");
    runApp(script);
}

TEST_F(TembrixDlgTest, AFolderWithoutTuningFilesOrGmLisIsNamedInTheNotice) {
    // Takes away the copy that SetUp made. No tuning file was written either, so both complaints
    // are due, and the relay must run all the same.
    fs::remove("gm.lis");
    writeSettings();
    Script script;
    script.when(
        relaying,
        [] {
            const std::string notice = static_cast<QLabel*>(item(kTextNotice))->text().toStdString();
            EXPECT_NE(notice.find("No tuning files (*.tux) in " + fs::current_path().string() +
                                  ": notes pass in equal temperament."),
                      std::string::npos)
                << notice;
            EXPECT_NE(notice.find("No gm.lis in " + fs::current_path().string()), std::string::npos) << notice;
            click(kCancel);
        },
        "relaying");
    runApp(script);
}

// The strip shows what the relay published: C major in just5 with E 13.69 cents flat and G 1.96
// sharp, the three keys lit, the file and key named, and it reads at most 30 times a second.
TEST_F(TembrixDlgTest, TheLiveStripShowsTheChordsTuningAsTheEngineBendsIt) {
    writeTuning("just5.tux");
    writeSettings("tune_file = just5.tux\n");
    long readsBefore = 0;
    auto startedAt = std::make_shared<std::chrono::steady_clock::time_point>();
    Script script;
    script
        .when([] { return relaying() && dlg().liveStrip().GetValues().running; },
              [this] {
                  // The elements are cast one by one because the loop takes its type from the
                  // list, and plain numbers would make it a list of int. The keys are C, E and G.
                  for (uint8_t key : {uint8_t{60}, uint8_t{64}, uint8_t{67}}) keys->send({0x90, key, 100});
              },
              "relaying, and the strip says so")
        .when(
            [] {
                const LiveStripValues v = dlg().liveStrip().GetValues();
                // The tolerance of 0.03 is a little more than one step of the bend, 200 / 8192 or
                // about 0.024 cents. The empty queue matters as well: while retunings are pending,
                // the strip and the engine could be read at different stages.
                return v.tuning == "just5.tux, key C" && std::fabs(v.pitches[4].cents + 13.69) < 0.03 &&
                       dlg().core().retuneQueue().empty();
            },
            [&readsBefore, startedAt] {
                const LiveStripValues v = dlg().liveStrip().GetValues();
                const TuningEngine& engine = dlg().core().engine();
                for (int p = 0; p < 12; ++p) {
                    // Classes 0, 4 and 7 are C, E and G. The comparison also demands that the
                    // other nine are dark.
                    EXPECT_EQ(v.pitches[static_cast<std::size_t>(p)].sounding, p == 0 || p == 4 || p == 7) << p;
                    // The engine's bend is turned into the 14-bit value and back into cents before
                    // it is compared. That rounding is part of what the strip shows, so an exact
                    // comparison with the unrounded bend would fail.
                    const int bend14 = bend14OfEngineBend(engine.liveState.bends[p], 2);
                    EXPECT_DOUBLE_EQ(v.pitches[static_cast<std::size_t>(p)].cents, centsOfBend14(bend14, 2)) << p;
                }
                EXPECT_NEAR(v.pitches[7].cents, 1.96, 0.03);
                // Shown to a tenth: the 14-bit bends step by 0.024 cents at a range of 2 semitones.
                EXPECT_EQ(LiveStripWidget::centsText(v.pitches[4].cents), "\u221213.7");
                EXPECT_EQ(LiveStripWidget::centsText(v.pitches[7].cents), "+2.0");
                // Zero is shown without a sign.
                EXPECT_EQ(LiveStripWidget::centsText(v.pitches[0].cents), "0.0");
                // The count and the clock are taken in the same step, so that they mark the same
                // beginning.
                readsBefore = dlg().liveViewReads();
                *startedAt = std::chrono::steady_clock::now();
            },
            "the chord's tuning on the strip")
        .then([] { QTest::qWait(1000); }, "a second of reading")
        .then(
            [&readsBefore, startedAt] {
                // The time is measured because qWait and the steps around it may take longer than
                // the 1000 ms asked for.
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - *startedAt).count();
                const long reads = dlg().liveViewReads() - readsBefore;
                // For exactly one second the limit is 30 + 1 = 31. The extra one allows for a read
                // that falls on the edge of the interval.
                EXPECT_LE(reads, static_cast<long>(30 * seconds) + 1);
                // Set far below 30 so that a busy machine passes, yet high enough to catch a strip
                // that has stopped reading.
                EXPECT_GE(reads, 10) << "it keeps reading while relaying";
                click(kStopRelay);
            },
            "the reads counted")
        .when([] { return idle() && !dlg().liveStrip().GetValues().running; }, [] { click(kCancel); },
              "the strip says stopped");
    runApp(script);
}

// The fault that made this: after "Stop Relay" the strip still showed C, E and G lit with their
// cents, though their note-offs had gone out. Stopped, no key is lit (on screen too), the cents
// of the last state stay but greyed, and "Stopped" says who stopped it.
TEST_F(TembrixDlgTest, StoppingClearsTheStripsKeysAndSaysWhoStoppedIt) {
    writeTuning("just5.tux");
    writeSettings("tune_file = just5.tux\n");
    Script script;
    script
        .when(
            relaying,
            [this] {
                for (uint8_t key : {uint8_t{60}, uint8_t{64}, uint8_t{67}}) keys->send({0x90, key, 100});
            },
            "relaying")
        .when(
            [] {
                // The keys must have been lit and E already bent before the stop, or the dark
                // strip afterwards would prove nothing.
                const LiveStripValues v = dlg().liveStrip().GetValues();
                return v.pitches[0].sounding && v.pitches[4].sounding && v.pitches[7].sounding &&
                       v.pitches[4].cents < -13;
            },
            [] { click(kStopRelay); }, "the chord lit and tuned")
        .when([] { return idle() && !dlg().liveStrip().GetValues().running; },
              [] {
                  const LiveStripValues v = dlg().liveStrip().GetValues();
                  EXPECT_EQ(v.stopped, "Stopped by you");
                  for (int p = 0; p < 12; ++p)
                      EXPECT_FALSE(v.pitches[static_cast<std::size_t>(p)].sounding) << "pitch class " << p;
                  // The stop clears only the sounding flags. The cents in the values stay those of
                  // the last state.
                  EXPECT_LT(v.pitches[4].cents, -13) << "E's cents stay to be read, greyed";
                  auto* strip = static_cast<LiveStripWidget*>(item(kLiveView));
                  // The picture is taken only after the strip has drawn its latest values,
                  // otherwise it could still show the lit keys.
                  strip->waitDrawn();
                  const QImage shot = strip->grab().toImage();
                  const QRgb highlight = strip->palette().color(QPalette::Highlight).rgb();
                  int lit = 0;
                  // Counts the pixels in the highlight colour. The alpha bits are forced on first,
                  // because the palette's rgb() is opaque while a pixel of the picture may carry
                  // other bits there.
                  for (int y = 0; y < shot.height(); ++y)
                      for (int x = 0; x < shot.width(); ++x) lit += (shot.pixel(x, y) | 0xFF000000) == highlight;
                  EXPECT_EQ(lit, 0) << "pixels in the highlight colour of a lit key";
                  click(kCancel);
              },
              "stopped");
    runApp(script);
}

// Ctrl+Q and the window's close button ask "Save changes?" when the settings differ from the file
// (here a ticked "Center tuning"), and do what the answer says; Esc and Cancel end without
// asking or saving, and nothing changed ends without asking.
struct QuitCase {
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char* name;
    bool change;                       // tick "Center tuning" first
    bool byCloseButton;                // else Ctrl+Q
    std::optional<SaveChoice> answer;  // none: not asked
    bool saved;                        // settings.txt then holds ctr_tune = 1
    bool ends;                         // the dialog ended (else Esc ends it afterwards)
};

class QuitTest : public TembrixDlgTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, CtrlQAndTheCloseButtonAskToSaveChangesOnlyWhenThereAreAny) {
    const QuitCase& c = GetParam();
    writeSettings();
    std::vector<std::string> asked;
    // Stands in for the question box: it keeps the text and gives the case's answer. Where no
    // question is expected it answers Cancel, and the count of questions below then shows that one
    // was asked. It holds references to locals of this test, so it must be removed before they go.
    setSaveChangesHook([&asked, &c](const std::string& text) {
        asked.push_back(text);
        return c.answer.value_or(SaveChoice::kCancel);
    });
    Script script;
    script
        .when(
            relaying,
            [&c] {
                EXPECT_FALSE(dlg().core().settingsDirty()) << "as read from the file";
                EXPECT_FALSE(dlg().window()->isWindowModified());
                // The script's next step waits for an empty message queue, so the click is handled
                // before the window is told to close.
                if (c.change) click(kCheckCtrTune);
            },
            "relaying")
        .when([] { return !CWinApp::instance()->peekMessage(); },
              [&c] {
                  // The dirty state and the mark in the window's title must agree with the case,
                  // also when nothing was changed.
                  EXPECT_EQ(dlg().core().settingsDirty(), c.change);
                  EXPECT_EQ(dlg().window()->isWindowModified(), c.change) << "the title marks unsaved settings";
                  if (c.byCloseButton)
                      dlg().window()->close();
                  else
                      QTest::keyClick(dlg().window(), Qt::Key_Q, Qt::ControlModifier);
              },
              "the change handled");
    // Only a case whose answer keeps the dialog open needs this step. The emptied queue shows that
    // the answer has been carried out, and Esc then ends the dialog without a second question, as
    // the count below confirms.
    if (!c.ends) {
        script.when([] { return !CWinApp::instance()->peekMessage(); },
                    [] {
                        EXPECT_TRUE(relaying()) << "Cancel in the question: the dialog goes on relaying";
                        QTest::keyClick(dlg().window(), Qt::Key_Escape);
                    },
                    "the answer carried out");
    }
    runApp(script);
    setSaveChangesHook({});
    // One question at most, even where the dialog was ended in two goes.
    EXPECT_EQ(asked.size(), c.answer ? 1u : 0u);
    if (!asked.empty()) {
        EXPECT_EQ(asked[0].rfind("Save changes?\n\nThe settings in this window differ from settings.txt in " +
                                     fs::current_path().string(),
                                 0),
                  0u)
            << asked[0];
    }
    const std::string settings = readFile("settings.txt");
    // A single comparison serves both outcomes: the line must be there when the case saves and
    // absent when it does not.
    EXPECT_EQ(settings.find("ctr_tune      =    1") != std::string::npos, c.saved) << settings;
    const auto log = logLines();
    // Saving leaves through OnOK and the other ways through OnCancel. In both the last call finds
    // the relay stopped, although it was running when the question came.
    EXPECT_GE(findLine(log, c.saved ? "CTembrixDlg::OnOK() with m_bPumping 0."
                                    : "CTembrixDlg::OnCancel() with m_bPumping 0."),
              0);
}

// The answers are tried with Ctrl+Q, and the close button repeats the saving and the unchanged
// case. CancelThenEsc is the one row whose answer leaves the dialog open.
INSTANTIATE_TEST_SUITE_P(Answers, QuitTest,
                         ::testing::Values(QuitCase{"Save", true, false, SaveChoice::kSave, true, true},
                                           QuitCase{"Discard", true, false, SaveChoice::kDiscard, false, true},
                                           QuitCase{"CancelThenEsc", true, false, SaveChoice::kCancel, false, false},
                                           QuitCase{"CloseButtonSave", true, true, SaveChoice::kSave, true, true},
                                           QuitCase{"NothingChanged", false, false, std::nullopt, false, true},
                                           QuitCase{"CloseButtonNothingChanged", false, true, std::nullopt, false,
                                                    true}),
                         [](const ::testing::TestParamInfo<QuitCase>& p) { return std::string(p.param.name); });

// Help: "Tembrix manual" hands the desktop the README of this build's source tree (an installed
// program's is in share/doc/tembrix), and About names the version, the licence and the folder.
TEST_F(TembrixDlgTest, TheHelpMenuOpensTheManualAndAboutNamesTheLicenceAndTheFolder) {
    writeSettings();
    std::vector<std::string> opened;
    // Catches the address instead of opening it. Returning true reports success, which is why no
    // message box may appear by the end. The hook refers to a local vector and is removed after
    // the run.
    setOpenInDesktopHook([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Script script;
    script
        .when(
            relaying,
            [] {
                // The two commands are queued in this order, so the manual has been asked for by
                // the time the About box shows.
                dlg().PostCommand(kMenuManual);
                dlg().PostCommand(kMenuAbout);
            },
            "relaying")
        .when([] { return dlg().aboutBox() != nullptr && dlg().aboutBox()->hasWindow(); },
              [] {
                  std::vector<std::string> texts;
                  // findChildren also goes through nested widgets, so a label is found wherever
                  // the layout has put it.
                  for (QLabel* label : dlg().aboutBox()->clientArea()->findChildren<QLabel*>())
                      texts.push_back(label->text().toStdString());
                  EXPECT_NE(std::find(texts.begin(), texts.end(), "Licence: GPL-3.0-or-later"), texts.end());
                  const QWidget* line = dlg().aboutBox()->GetDlgItem(kIdAboutFolder);
                  // Ends the step if the control is missing, since the next line uses the pointer.
                  ASSERT_NE(line, nullptr);
                  EXPECT_EQ(line->toolTip().toStdString(), "Folder: " + fs::current_path().string());
                  click(kCancel);
              },
              "the About box");
    runApp(script);
    setOpenInDesktopHook({});
    ASSERT_EQ(opened.size(), 1u);
    // The source folder's path begins with a slash of its own, so the address has three in a row
    // after "file:".
    EXPECT_EQ(opened[0], "file://" + (fs::path(TEMBRIX_SOURCE_DIR) / "README.md").string());
    EXPECT_TRUE(messageBoxes.empty());
}

// The fault that made this: the window could not grow and its tuning list showed 4 of 11 files.
// At its first size it shows at least 8; grown, every file, and the strip takes the width.
TEST_F(TembrixDlgTest, TheWindowGrowsAndTheTuningListTakesTheRoom) {
    // Uses the tunings of the source tree itself, so the counts of 11 below depend on that folder
    // and have to change with it.
    for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
        if (entry.path().extension() == ".tux") fs::copy_file(entry.path(), entry.path().filename());
    writeSettings("tune_file = just5.tux\n");
    Script script;
    auto shownRows = [] {
        auto* list = static_cast<QListWidget*>(item(kListTunings));
        // The frame is taken off at top and bottom, and the integer division drops a row that
        // shows only in part: a height of 164 with a frame of 2 and rows of 20 gives 160 / 20 = 8.
        return (list->height() - 2 * list->frameWidth()) / list->sizeHintForRow(0);
    };
    auto stripWidth = std::make_shared<int>(0);
    script
        .when(
            relaying,
            [shownRows, stripWidth] {
                auto* list = static_cast<QListWidget*>(item(kListTunings));
                ASSERT_EQ(list->count(), 11);
                EXPECT_GE(shownRows(), 8) << "at the default size";
                *stripWidth = item(kLiveView)->width();
                // The strip's width is noted just before the window grows, and the next step waits
                // for it to change, since the new layout may not be in place as soon as resize
                // returns.
                dlg().window()->resize(dlg().window()->size() + QSize(160, 120));
            },
            "relaying")
        .when([stripWidth] { return item(kLiveView)->width() > *stripWidth; },
              [shownRows, stripWidth] {
                  EXPECT_GE(shownRows(), 11) << "every file shows";
                  // All of the 160 pixels added in width must go to the strip, so nothing beside
                  // it may stretch.
                  EXPECT_EQ(item(kLiveView)->width(), *stripWidth + 160);
                  const QRect window = dlg().clientArea()->rect();
                  // A control's geometry is given in its parent's coordinates, which is why it can
                  // be compared with the client area's own rectangle.
                  EXPECT_TRUE(window.contains(item(kCancel)->geometry())) << "the buttons stay in the window";
                  EXPECT_TRUE(window.contains(item(kTextNotice)->geometry()));
                  click(kCancel);
              },
              "grown");
    runApp(script);
}

// settingsDirty(), which a session manager will be told: clean as read, dirty after a change and
// while it lasts, clean again once OK has written it; the listener hears each change once.
TEST_F(TembrixDlgTest, TheSettingsAreDirtyFromAChangeUntilTheyAreWritten) {
    writeSettings();
    auto heard = std::make_shared<std::vector<bool>>();
    Script script;
    script
        .when(
            relaying,
            [heard] {
                // Set once the dialog is relaying, so what was read from the file at the start
                // lies before it and the list holds only the changes made here.
                dlg().core().setDirtyListener([heard](bool dirty) { heard->push_back(dirty); });
                typeInto(kEditTransition, "300");
            },
            "relaying")
        .when([] { return dlg().core().settings().transitionMs == 300; },
              [heard] {
                  EXPECT_TRUE(dlg().core().settingsDirty());
                  // Dirty means different from the file, not touched: typing the old value back
                  // has to make the settings clean again without any saving.
                  typeInto(kEditTransition, "256");  // back as the file has it
              },
              "a new transition time")
        .when([] { return dlg().core().settings().transitionMs == 256; },
              [heard] {
                  EXPECT_FALSE(dlg().core().settingsDirty()) << "the same as the file again";
                  click(kCheckSteadyTune);
              },
              "the old one again")
        .when([] { return dlg().core().settings().steadyTuning == 1; }, [] { click(kOk); }, "steady tuning ticked");
    runApp(script);
    // The four entries are the typed 300, the return to 256, the tick of "Steady tuning" and the
    // writing by OK. An entry more would mean that the listener was told without a change.
    EXPECT_EQ(*heard, (std::vector<bool>{true, false, true, false})) << "the last: OK wrote the file";
}

}  // namespace
}  // namespace tembrix::test
