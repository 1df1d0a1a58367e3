// The application's start-up and shutdown, and SIGINT / SIGTERM / SIGHUP as "Cancel".
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>

#include "relay/dialog/tests/dialog_fixture.h"

namespace tembrix::test {
namespace {

using namespace tembrix::dlg;

// Runs the whole application from a script of steps and judges it by what it leaves: the log,
// settings.txt, blahq.hp and a screenshot. A test writes its settings first, then queues steps,
// each made of a condition to wait for, an action and a label, and gives them to runApp.
// Expectations placed after runApp read the state once the dialog has ended; those inside a step
// see it live. The log is the main witness for order, and m_bPumping in its lines tells whether
// the relay still ran.
class TembrixAppTest : public DialogTest {};

TEST_F(TembrixAppTest, EachRunStartsTheLogAnewAndEndsItInOrder) {
    writeSettings();
    Script first;
    first.when(
        relaying, [] { dlg().PostCommand(kCancel); }, "relaying");
    runApp(first);
    // The second run never relays: its input does not exist.
    writeFile("settings.txt", "in_port = 57\n");
    Script second;
    // Being idle alone would not tell a failed start from one not yet tried, so the step also
    // waits for the failure's message box.
    second.when([this] { return idle() && !messageBoxes.empty(); }, [] { dlg().PostCommand(kCancel); },
                "the failed start");
    runApp(second);

    const auto log = logLines();
    // An assertion that ends the test, because log[1] and log.end() - 4 below would reach outside
    // a shorter log.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log.front(), "Greetings from CTembrixApp::InitInstance()...");
    // A log that was appended to would hold the greeting twice, once for each run.
    EXPECT_EQ(std::count(log.begin(), log.end(), log.front()), 1) << "lines of the first run are left";
    EXPECT_EQ(log[1], "This is CTembrixDlg::OnStartRelay() with m_selInPort 57, m_selOutPort -1.")
        << "no output in the settings: the MIDI mapper, never device 0";
    const std::vector<std::string> end(log.end() - 4, log.end());
    EXPECT_EQ(end, (std::vector<std::string>{"CTembrixDlg::OnCancel() with m_bPumping 0.", "After dlg.DoModal()...",
                                             "Almost goodbye from from CTembrixApp::ExitInstance()...",
                                             "Goodbye from from CTembrixApp::~CTembrixApp()..."}));
}

TEST_F(TembrixAppTest, WithAScreenshotFileItSavesThePictureOfTheDialogAndCancels) {
    writeSettings();
    const std::string settings = readFile("settings.txt");
    Script script;
    script.when(
        relaying, [] {}, "relaying");  // the screenshot's own Cancel ends the dialog
    EXPECT_EQ(runApp(script, [](CTembrixApp& app) { app.setScreenshotFile("shot.png"); }), 0);

    const QImage shot("shot.png");
    ASSERT_FALSE(shot.isNull()) << "no picture in shot.png";
    EXPECT_GT(shot.width(), shot.height()) << "the dialog is wider than high";
    // Compared with the copy taken before the run: ending through Cancel must leave the settings
    // file byte for byte as it was.
    EXPECT_EQ(readFile("settings.txt"), settings);
    EXPECT_GE(findLine(logLines(), "CTembrixDlg::OnCancel() with m_bPumping 1."), 0);
}

TEST_F(TembrixAppTest, AScreenshotStillDueWhenTheDialogHasEndedIsNotTaken) {
    writeSettings();
    Script script;
    script.when(
        relaying, [] { dlg().PostCommand(kCancel); }, "relaying");
    runApp(script, [](CTembrixApp& app) { app.setScreenshotFile("late.png"); });
    // qWait keeps Qt's event loop going, so a screenshot timer that outlived the dialog would get
    // its chance to fire here; a plain sleep would hide it.
    QTest::qWait(1500);  // past the screenshot's delay, with the dialog gone
    EXPECT_FALSE(fs::exists("late.png"));
}

// The program hands the "soundfont" setting to its synth this way: before each start opens the
// devices, with the value of the settings file (and empty where the file names none).
TEST_F(TembrixAppTest, TheSoundfontSettingReachesTheCallbackBeforeEachStartOpensTheDevices) {
    writeSettings("soundfont = my font.sf2\n");
    struct Call {
        std::string soundfont;
        bool outputOpen;
    };
    // Filled by the callback through a reference, so it has to outlive runApp.
    std::vector<Call> calls;
    Script script;
    script
        .when(
            relaying, [] { dlg().PostCommand(kStopRelay); }, "relaying")
        .when(
            idle, [] { dlg().PostCommand(kStartRelay); }, "stopped")
        .when([&calls] { return relaying() && calls.size() == 2; }, [] { dlg().PostCommand(kCancel); },
              "relaying again");
    runApp(script, [&calls](CTembrixApp& app) {
        app.setBeforeDevicesOpen([&calls](const RelaySettings& settings) {
            // The device's state is noted inside the callback, since only at that moment does it
            // show whether the call came before the opening.
            calls.push_back({settings.soundfont, dlg().core().midiIo().outputOpen != 0});
        });
    });
    ASSERT_EQ(calls.size(), 2u);
    for (const Call& call : calls) {
        EXPECT_EQ(call.soundfont, "my font.sf2");
        EXPECT_FALSE(call.outputOpen) << "called with the output device open";
    }
}

// The signal comes from a step of the script, on the dialog's thread, like a Ctrl+C in the
// terminal would while the relay loop runs or waits.
class CancelSignalTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(CancelSignalTest, WhileRelayingItStopsTheRelayWritesTheRecordingAndEndsTheLogInOrder) {
    writeSettings();
    const std::string settings = readFile("settings.txt");
    Script script;
    script
        .when(
            relaying,
            [this] {
                // The note must be sounding at the synth before the signal is raised, or there
                // would be no held note for the stop to release.
                keys->send({0x90, 60, 80});
            },
            "relaying")
        .when(
            [this] {
                return synthGot({0x90, 60, 80});
            },
            [] { ::raise(GetParam()); }, "the note");
    EXPECT_EQ(runApp(script), 0);

    // The recording writes a key as octave and pitch class, and the velocity in hex: key 60 is 5 *
    // 12 + 0, so 5:0, and velocity 80 is 50. The release velocity 0x40 likewise shows as 40 in the
    // next check.
    EXPECT_NE(readFile("blahq.hp").find("90 5:0 50"), std::string::npos) << readFile("blahq.hp");
    EXPECT_NE(readFile("blahq.hp").find("80 5:0 40"), std::string::npos) << "the release at the stop is recorded";
    EXPECT_EQ(readFile("settings.txt"), settings);
    EXPECT_TRUE(synthGot({0x80, 60, 0x40})) << "the held note was not released";
    const auto log = logLines();
    int at = findLine(log, "CTembrixDlg::OnCancel() with m_bPumping 1.");
    EXPECT_GE(at, 0);
    for (const char* line : {"Leaving watchNPump()...", "CTembrixDlg::OnCancel() with m_bPumping 0.",
                             "After dlg.DoModal()...", "Almost goodbye from from CTembrixApp::ExitInstance()...",
                             "Goodbye from from CTembrixApp::~CTembrixApp()..."}) {
        const int next = findLine(log, line, at + 1);
        EXPECT_GT(next, at) << line;
        at = next;
    }
}

TEST_P(CancelSignalTest, WhileIdleItEndsTheDialog) {
    writeSettings();
    Script script;
    // The relay is stopped first, so that the signal finds nothing to wind up and the dialog can
    // end at once.
    script
        .when(
            relaying, [] { dlg().PostCommand(kStopRelay); }, "relaying")
        .when(
            idle, [] { ::raise(GetParam()); }, "stopped");
    runApp(script);
    const auto log = logLines();
    EXPECT_GE(findLine(log, "CTembrixDlg::OnCancel() with m_bPumping 0."), 0);
    EXPECT_GE(findLine(log, "After dlg.DoModal()..."), 0);
}

TEST_P(CancelSignalTest, WhileTheDeviceMessageBoxIsOpenItClosesTheBoxAndEndsTheDialog) {
    setMessageBoxHook({});  // the real box, with its own loop
    writeFile("settings.txt", "in_port = 57\nout_port_name = Test Synth\n");
    Script script;
    // The cast gives null while no modal window is open or when it is of another type, so the step
    // waits until a real message box stands there.
    script.when([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                [] {
                    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    EXPECT_EQ(box->windowTitle().toStdString(), "Tembrix");
                    // Plain words first: which port, what happened, why; the old words as a detail.
                    const std::string text = box->text().toStdString();
                    // rfind with position 0 looks at the very start only, so this tests for a
                    // prefix.
                    EXPECT_EQ(text.rfind("MIDI port in number 57 (the list has no such port) did not open: ", 0), 0u)
                        << text;
                    EXPECT_TRUE(text.ends_with("\n\nDetail: Input on 57 Not found!!")) << text;
                    EXPECT_EQ(box->buttons().size(), 1);
                    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
                    ::raise(GetParam());
                },
                "the message box");
    runApp(script);
    const auto log = logLines();
    EXPECT_GE(findLine(log, "CTembrixDlg::OnCancel() with m_bPumping 0."), 0);
    EXPECT_FALSE(fs::exists("blahq.hp")) << "a start that failed recorded nothing";
}

INSTANTIATE_TEST_SUITE_P(Signals, CancelSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                             // sigabbrev_np is a glibc function that gives the name without its
                             // prefix, "INT" for SIGINT, so the prefix is put back and the test is
                             // named SIGINT.
                             return "SIG" + std::string(sigabbrev_np(p.param));
                         });

}  // namespace
}  // namespace tembrix::test
