// Every failure reaches the user: a recording or settings that cannot be written, a tuning file
// that does not load, a patch list that cannot be read, a device that goes away while relaying.
// Each is shown in a message box and logged once; nothing already recorded is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "relay/core/tests/log_order.h"
#include "relay/core/tests/relay_fixture.h"
#include "testing/file_kinds.h"
#include "testing/file_size_limit.h"
#include "testing/tool_run.h"
#include "testing/without_root_powers.h"
#include "text/input_file.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using FailuresShown = RelayTest;

// The same unwritable folder is met three times: at the start, at the stop and at OK. Each gives
// its own box and log line, neither file loses its old text, and the dialog still ends.
TEST_F(FailuresShown, AFolderThatMayNotBeWrittenIsShownAtTheStartTheStopAndOk) {
    ASSERT_TRUE(test::writeFile("blahq.hp", "the last recording"));
    ASSERT_TRUE(test::writeFile("settings.txt", "msec_retune = 300\n"));
    // Taking write permission from the folder, not from the files, means that no name can be made,
    // renamed or removed in it, while both files stay readable for the checks below.
    chmod(".", 0555);
    {
        // The superuser passes over permission bits, so run as root the chmod above would stop
        // nothing. The block gives the powers back at its end.
        test::WithoutRootPowers plain;
        ASSERT_TRUE(plain.holds()) << "cannot give up the superuser's powers";
        beginRun();
        play(0, {0x90, 60, 100});
        core->relayPass();
        core->OnStopRelay();
        core->OnOK();
    }
    chmod(".", 0755);
    EXPECT_EQ(host.messageBoxes, (std::vector<std::string>{
                                     "blahq.hp: cannot write: Permission denied\n"
                                     "Relaying goes on, but its recording cannot be saved there.",
                                     "blahq.hp: cannot write: Permission denied\nThe recording was not saved.",
                                     "settings.txt: cannot write: Permission denied\nThe settings were not saved.",
                                 }));
    EXPECT_EQ(host.result(), dlg::kResultOk) << "the dialog still ends";
    EXPECT_EQ(fileText("blahq.hp"), "the last recording");
    EXPECT_EQ(fileText("settings.txt"), "msec_retune = 300\n");
    // The start and the stop show the same first line in their boxes, but the log words them
    // differently, so each pattern counts one. The newline in this pattern ties it to the line
    // that ends right after the reason.
    EXPECT_EQ(countOf(logText(), "ERROR: blahq.hp: cannot write: Permission denied\n"), 1);  // at the start
    EXPECT_EQ(countOf(logText(), "ERROR: cannot write the recording blahq.hp"), 1);          // and at the stop
    EXPECT_EQ(countOf(logText(), "ERROR: settings.txt: cannot write: Permission denied\n"), 1);
    // The recording is a ring closed by its anchor: when it is empty, first() leads back to the
    // anchor itself. Any other address means that events are still held.
    EXPECT_NE(core->engine().recording().first(), &core->engine().recording())
        << "the recording stays in memory until the next start";
}

// One kind of thing standing where the recording should go. make returns false where the system
// does not let it be created, which skips the case, and why is the reason expected after "cannot
// write: ".
struct OutputInTheWay {
    const char* what;
    bool (*make)(const std::string& path);
    const char* why;
};

class RecordingInTheWay : public RelayTest, public ::testing::WithParamInterface<OutputInTheWay> {};

// Whatever stands at "blahq.hp" and is no regular file stays as it is; the take is kept, and
// the stop says so.
TEST_P(RecordingInTheWay, IsNeverReplacedAndTheStopSaysWhatWasKept) {
    const OutputInTheWay& c = GetParam();
    if (!c.make("blahq.hp")) GTEST_SKIP() << "cannot make " << c.what << " here (a device node needs the superuser)";
    struct stat before {};
    // lstat looks at the name itself. stat would follow the dangling link and fail, and the
    // comparison after the stop has to be of the link, not of its target.
    ASSERT_EQ(lstat("blahq.hp", &before), 0);
    beginRun();
    play(0, {0x90, 60, 100});  // a run without input keeps no recording at all
    core->relayPass();
    core->OnStopRelay();
    const std::string error = std::string("blahq.hp: cannot write: ") + c.why;
    ASSERT_EQ(host.messageBoxes.size(), 2u);
    // rfind from position 0 can match only at the very start, so this is a prefix test. The rest
    // of the start's message is left open.
    EXPECT_EQ(host.messageBoxes[0].rfind(error + "\n", 0), 0u) << host.messageBoxes[0];
    const std::string take = core->recorder().lastTake();
    ASSERT_EQ(take.rfind("takes/", 0), 0u) << take;
    EXPECT_EQ(host.messageBoxes[1], "The take is kept in " + take + "; blahq.hp could not be written: " + c.why + ".");
    // The recording writes a note as status, octave:pitch class and velocity, the bytes in
    // hexadecimal. Note 60 is 5 * 12 + 0, hence 5:0, and velocity 100 is 64.
    EXPECT_NE(fileText(take.c_str()).find("90 5:0 64"), std::string::npos) << fileText(take.c_str());
    struct stat after {};
    ASSERT_EQ(lstat("blahq.hp", &after), 0);
    // Type and inode are compared together: a file put in its place would differ in type, and a
    // fresh object of the same kind would normally have another inode.
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The folder's reason is the system's own error text, the others are worded by the program. The
// link points into a folder "gone" that does not exist, so lstat finds the link while following it
// fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingInTheWay,
    ::testing::Values(
        OutputInTheWay{"fifo", test::makeFifo, "a FIFO, not a regular file"},
        OutputInTheWay{"device node", test::makeZeroDevice, "a character device, not a regular file"},
        OutputInTheWay{"folder", [](const std::string& p) { return fs::create_directory(p); }, "Is a directory"},
        OutputInTheWay{"dangling link", [](const std::string& p) { return test::makeLink("gone/blahq.hp", p); },
                       "a symbolic link that leads nowhere"}),
    test::CaseName());

// The stop's hand-over of the journal fails (takes/ may not be written any more): the journal
// holds the whole recording and becomes a take at the next start, "blahq.hp" holds it too, and
// the message says both.
TEST_F(FailuresShown, AJournalThatCannotBeMadeTheTakeIsSaidToHoldTheRecording) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    const std::vector<std::string> journals = takesHere();
    ASSERT_EQ(journals.size(), 1u);
    // Done after the first pass, when the journal already exists: an existing file can still be
    // written in a folder closed to changes, but no name can be added or removed there. The folder
    // above stays writable, so "blahq.hp" is saved as usual.
    chmod("takes", 0555);
    {
        test::WithoutRootPowers plain;
        ASSERT_TRUE(plain.holds()) << "cannot give up the superuser's powers";
        core->OnStopRelay();
    }
    chmod("takes", 0755);
    const std::string journal = "takes/" + journals[0];
    // The take has the journal's name with the ending exchanged: takes/20261224-193005.journal
    // loses its last 8 characters and becomes takes/20261224-193005.hp.
    const std::string take = journal.substr(0, journal.size() - std::string(".journal").size()) + ".hp";
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0], "The recording is kept in the journal " + journal +
                                        ", which could not be made the run's take (" + take +
                                        ": Permission denied) and becomes a take at the next start; blahq.hp "
                                        "holds it too.");
    EXPECT_NE(fileText("blahq.hp").find("90 5:0 64"), std::string::npos);
    // Journal and recording file share one format, so a complete journal equals the saved file
    // byte for byte.
    EXPECT_EQ(fileText(journal.c_str()), fileText("blahq.hp"));
}

// A journal that cannot be written while relaying (the disk full) is said in the notice at once,
// relaying goes on, the writes are tried again, and the notice clears once one succeeds.
TEST_F(FailuresShown, AJournalThatCannotBeWrittenIsShownAtOnceAndClearedOnceWrittenAgain) {
    // Handles queued messages until none is left. It runs before the notice is read, so that
    // whatever a pass posted to the dialog has taken effect.
    const auto pump = [this] {
        while (host.peekMessage()) host.pumpMessage();
    };
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    // Lets the recorder write what it still holds, so that the size measured for the limit below
    // already includes the first note.
    core->recorder().idle();
    ASSERT_EQ(takesHere().size(), 1u);
    const std::string journal = "takes/" + takesHere()[0];
    uint32_t t = 10;
    {
        // Ten bytes of room cannot take the twenty notes that follow, since the text of one note
        // alone is nine characters. A size limit gives "File too large", where a disk that is
        // really full would report its lack of space.
        const test::FileSizeLimit full(fs::file_size(journal) + 10);
        ASSERT_TRUE(full.holds());
        for (int i = 0; i < 20; ++i, t += 10) {
            play(t, {0x90, static_cast<uint8_t>(40 + i), 100});
            core->relayPass();
        }
        core->recorder().idle();  // as the loop does before it waits: the write fails
        pump();
        const std::string notice = host.itemText(dlg::kTextNotice);
        EXPECT_EQ(notice.rfind("The recording journal " + journal +
                                   " cannot be written: File too large. Relaying "
                                   "goes on",
                               0),
                  0u)
            << notice;
    }
    t += 1000;  // the next write is due, and the disk has room again
    // The loop leaves t at 210, so this release comes at 1210 ms. It ends the note struck at 0,
    // and finding it in the saved file shows that recording went on past the failed writes.
    play(t, {0x80, 60, 0});
    core->relayPass();
    core->recorder().idle();
    pump();
    EXPECT_EQ(host.itemText(dlg::kTextNotice), "");
    core->OnStopRelay();
    // The streamed part is evaluated only if the check fails, and then there is a first box to
    // print, so front() is not called on an empty list.
    EXPECT_TRUE(host.messageBoxes.empty()) << host.messageBoxes.front();
    EXPECT_NE(fileText("blahq.hp").find("80 5:0 00"), std::string::npos) << "the whole recording is kept";
}

// A journal that cannot be made (a file where takes/ would go) is said at once; once the way is
// free it is made after all, with the recording so far, and the stop keeps the whole take.
TEST_F(FailuresShown, AJournalThatCannotBeMadeIsShownAtOnceAndTriedAgain) {
    // A regular file of that name keeps the folder from being created, whatever the user's
    // permissions, so this case need not give up the superuser's powers.
    ASSERT_TRUE(test::writeFile("takes", "in the way"));
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    while (host.peekMessage()) host.pumpMessage();
    const std::string notice = host.itemText(dlg::kTextNotice);
    EXPECT_EQ(notice.rfind("No take is being kept: the folder takes for the takes cannot be made: ", 0), 0u) << notice;
    EXPECT_NE(notice.find("a crash would lose it"), std::string::npos) << notice;
    fs::remove("takes");
    // The way is free now, but only 200 ms have gone by since the failed try at 0, less than the
    // half second between tries. The note at 600 ms is past it and brings the journal.
    play(200, {0x80, 60, 0});
    core->relayPass();
    EXPECT_TRUE(takesHere().empty()) << "tried again only every half second";
    play(600, {0x90, 62, 100});
    core->relayPass();
    ASSERT_EQ(takesHere().size(), 1u);
    while (host.peekMessage()) host.pumpMessage();
    EXPECT_EQ(host.itemText(dlg::kTextNotice), "");
    core->OnStopRelay();
    const std::string take = core->recorder().lastTake();
    ASSERT_FALSE(take.empty());
    EXPECT_EQ(fileText(take.c_str()), fileText("blahq.hp"));
    // The first two events were played before the journal existed, so they can be in the take only
    // if the late journal was filled from memory. Note 62 is 5 * 12 + 2 and goes out on channel 2,
    // hence status 92.
    for (const char* note : {"90 5:0 64", "80 5:0 00", "92 5:2 64"})
        EXPECT_NE(fileText(take.c_str()).find(note), std::string::npos) << note << " is not in the take";
}

// The loss is noticed when a note is to be sent. The pass that finds it closes both ports and
// saves the recording itself; OnStopRelay is not called here.
TEST_F(FailuresShown, AnOutputThatGoesAwayStopsTheRelayKeepsTheRecordingAndIsLoggedOnce) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    synth->vanish();
    play(10, {0x90, 64, 100});
    core->relayPass();
    EXPECT_EQ(core->pumping(), 0) << "the relay stopped";
    EXPECT_EQ(core->midiIo().outputOpen, 0);
    EXPECT_EQ(core->midiIo().inputOpen, 0);
    EXPECT_TRUE(host.messageBoxes.empty()) << "no box: the notice says it, and relaying resumes by itself";
    EXPECT_EQ(core->noticeText(), "The MIDI output device \"" + synth->name() +
                                      "\" is gone. Relaying has stopped; the recording is saved. It starts again by "
                                      "itself when the device is back.");
    EXPECT_EQ(core->stopReason(), TembrixDlgCore::StopReason::kPortGone);
    const std::string recording = fileText("blahq.hp");
    EXPECT_NE(recording.find("90 5:0 64"), std::string::npos) << recording;
    // Note 64 is 5 * 12 + 4, so it is recorded with status 94, although the device was already
    // gone when it was played.
    EXPECT_NE(recording.find("94 5:4 64"), std::string::npos) << "the note that found the device gone";
    const std::string log = logText();
    EXPECT_EQ(countOf(log, "Strange error number returned!"), 0);
    EXPECT_EQ(countOf(log, "The MIDI device is no longer present."), 1) << log;
    EXPECT_EQ(countOf(log, "ERROR: The MIDI output device"), 1);
}

// No note follows the loss here: the input itself reports it through inputGone, and the next pass
// acts on that.
TEST_F(FailuresShown, AnInputThatGoesAwayStopsTheRelayAndIsNamedAsItWasOpened) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    keyboard->vanish();
    // The flag is set outside this thread, so the test polls for it in real time, not on the
    // fixture's clock. The ten seconds bound the wait: a report that never comes fails the checks
    // below and does not hang the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (core->midiIo().inputGone == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    core->relayPass();
    EXPECT_EQ(core->pumping(), 0);
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_EQ(core->noticeText(), "The MIDI input device \"" + keyboard->name() +
                                      "\" is gone. Relaying has stopped; the recording is saved. It starts again by "
                                      "itself when the device is back.");
    EXPECT_NE(fileText("blahq.hp").find("90 5:0 64"), std::string::npos);
}

// Four files are checked: one is refused, one loads with a warning and two load cleanly. The
// refusal and the warning share a single box, and the relay starts with what did load.
TEST_F(FailuresShown, TuningFilesThatDoNotLoadOrWarnAreShownOnceAndRelayingStarts) {
    ASSERT_TRUE(test::writeFile("prose.tux", "Some words.\n"));
    std::string wide = fileText("third.tux");
    // The new number fills the same 8 columns, so the fields after it do not shift. With 8192 to
    // the semitone, -1121 is about 13.7 cents flat, while 20000 is about 2.44 semitones and so
    // beyond the range of 2.
    wide.replace(wide.find("   -1121"), 8, "   20000");
    ASSERT_TRUE(test::writeFile("wide.tux", wide));
    // A path of 290 characters, beyond what a list box once held.
    const std::string folders = std::string(100, 'd') + "/" + std::string(100, 'e');
    fs::create_directories(folders);
    const std::string longName = folders + "/" + std::string(84, 'f') + ".tux";
    // 100 + 1 + 100 + 1 + 84 + 4 = 290. The length is spread over two folders because common file
    // systems allow no single name beyond 255 bytes.
    ASSERT_EQ(longName.size(), 290u);
    ASSERT_TRUE(test::writeFile(longName, fileText("third.tux")));
    for (const std::string& name : {std::string("prose.tux"), std::string("wide.tux"), longName})
        host.addTuningFile(name);
    for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, true);
    ASSERT_TRUE(core->beginRelay());
    // The two additions are copies of third.tux, one with a changed number, so each of the three
    // gives 12. The file with the warning counts in full, the refused one adds nothing.
    EXPECT_EQ(core->engine().tunings.count(), 36) << "third.tux, wide.tux and the long name";
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0],
              "Not loaded: prose.tux: not a tuning file: line 1: \"Some wor\" in columns 1-8 is not a whole number\n"
              "Warning: wide.tux: line 7: the bend 20000 lies beyond the pitch bend range of 2 semitones; it is sent "
              "as the end of the range");
    EXPECT_EQ(core->tuningProblems().errors.size(), 1u);
    EXPECT_EQ(core->tuningProblems().warnings.size(), 1u);
    EXPECT_EQ(countOf(logText(), "ERROR: prose.tux"), 1);
}

// Three states of "gm.lis" are tried: missing, too large and good. Each gets a host and core of
// its own, so that no box or list entry carries over from the one before.
TEST_F(FailuresShown, APatchListThatCannotBeReadIsShownAndAMissingOneIsNot) {
    HeadlessHost first;
    TembrixDlgCore withoutList(first);
    withoutList.initDialog();
    EXPECT_TRUE(first.messageBoxes.empty());
    EXPECT_TRUE(first.comboEntries(dlg::kComboPatch).empty());

    // The filler alone is as long as the limit, so the byte order mark (3), the name (20) and the
    // line end (2) put the file 25 bytes over it, with one whole name ahead of the cut.
    ASSERT_TRUE(test::writeFile("gm.lis",
                                "\xEF\xBB\xBF"
                                "Acoustic Grand Piano\r\n" +
                                    std::string(kMaxTextFileBytes, 'x')));
    HeadlessHost second;
    TembrixDlgCore withBigList(second);
    withBigList.initDialog();
    EXPECT_EQ(second.messageBoxes, std::vector<std::string>{"gm.lis: larger than 1 MB\n"
                                                            "The patch list holds only the names before it."});

    ASSERT_TRUE(test::writeFile("gm.lis",
                                "\xEF\xBB\xBF"
                                "Acoustic Grand Piano\r\nBright Acoustic Piano\r\n"));
    HeadlessHost third;
    TembrixDlgCore withList(third);
    withList.initDialog();
    EXPECT_TRUE(third.messageBoxes.empty());
    // Entries are numbered from 0. The exact comparison also shows that neither the byte order
    // mark nor the carriage returns end up in the names.
    EXPECT_EQ(third.comboEntries(dlg::kComboPatch),
              (std::vector<std::string>{"  0 (00)  Acoustic Grand Piano", "  1 (01)  Bright Acoustic Piano"}));
}

}  // namespace
}  // namespace tembrix
