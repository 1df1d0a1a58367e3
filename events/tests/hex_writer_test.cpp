// The hex event text writer: layout, delta-time records, comments and the safe file replace.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "events/hex_event_file.h"
#include "events/meta_event.h"
#include "events/mev_anch.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"
#include "events/tests/hex_test_support.h"
#include "events/text_settings.h"
#include "log/debug_log.h"
#include "testing/file_size_limit.h"

namespace tembrix {
namespace {

using testing::appendTimed;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The list as the writer lays it out, captured through a memory stream.
std::string hexText(MevAnch& list) {
    // The check does not stop the test on failure, so a failed write still hands back whatever
    // text there is and the caller's comparison fails as well.
    std::string text;
    EXPECT_EQ(HexEventFile("unused", &list).writeToText(text), 0);
    return text;
}

// Builds a comment event ready to be linked and written at the given column. The constructor
// arguments -1, -1 leave it without a buffer, and setBytes then provides one of exactly the size
// of the text.
std::unique_ptr<MetaKip> comment(const std::string& text, int column) {
    auto kip = std::make_unique<MetaKip>(-1, -1);
    kip->setBytes(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()));
    // setBytes leaves expected alone, so it is set to the byte count here to mark the comment as
    // complete.
    kip->expected = kip->count;
    kip->column = column;
    return kip;
}

// Follows one list through the column rules and the splitting of long deltas. An F1 record holds
// the low seven bits first, then the rest: 500 is 74 03, since 3 * 128 + 116 = 500. One record
// holds at most 8191 (7F 3F), so 9000 becomes 8191 + 809 (29 06) and 20000 becomes twice 8191 +
// 3618 (22 1C). Note-ons start at column 0, delta times at 15, note-offs at 30 and the pitch bend
// at 45.
TEST(HexWriter, WritesTheWorkedExampleByteForByte) {
    MevAnch list;
    appendTimed(list, {
                          {0, {0xC0, 0x00}},        // program change
                          {0, {0x90, 0x3C, 0x40}},  // note-on C4
                          {5, {0xE0, 0x00, 0x40}},  // pitch bend centre
                          {500, {0x80, 0x3C, 0x40}},
                          {9000, {0x91, 0x40, 0x50}},
                          {20000, {}},  // trailing delta time
                      });
    EXPECT_EQ(hexText(list),
              "C0 00 \n"
              "90 5:0 40      F1 05 00                      E0 00 40 \n"
              "               F1 74 03       80 5:0 40 \n"
              "               F1 7F 3F \n"
              "               F1 29 06 \n"
              "91 5:4 50      F1 7F 3F \n"
              "               F1 7F 3F \n"
              "               F1 22 1C ");
}

// One layout case: the messages go into a list through appendTimed, and text is the complete
// output expected, including the blank that follows the last byte.
struct LayoutCase {
    const char* what;
    std::vector<testing::Timed> messages;
    const char* text;
};

class HexWriterLayout : public ::testing::TestWithParam<LayoutCase> {};

// The comparison covers the entire text, so a wrong blank, a missing line break or an extra record
// at the end fails the case.
TEST_P(HexWriterLayout, LaysOutEventsInTheirColumns) {
    MevAnch list;
    appendTimed(list, GetParam().messages);
    EXPECT_EQ(hexText(list), GetParam().text);
}

// A new line begins where the next column lies left of the current position: after a note-off at
// column 30 the text stands at 40, so a note-on for column 0 has to wrap. 8192 is split as 8191 +
// 1, hence 7F 3F and then 01 00. A note is written as octave and pitch class, each one hex digit:
// 0xC5 is 197 = 16 * 12 + 5, and 16 does not fit in a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexWriterLayout,
    ::testing::Values(LayoutCase{"an empty list writes nothing", {}, ""},
                      LayoutCase{"a note-on after a note-off begins a new line",
                                 {{0, {0x80, 0x3C, 0x40}}, {0, {0x90, 0x3E, 0x40}}},
                                 "                              80 5:0 40 \n90 5:2 40 "},
                      LayoutCase{"a delta of exactly 8191 is one record",
                                 {{8191, {0xB0, 0x07, 0x64}}},
                                 "               F1 7F 3F                      B0 07 64 "},
                      LayoutCase{"a delta of 8192 is a full record and, on the next line, the rest",
                                 {{8192, {0xC0, 0x05}}},
                                 "               F1 7F 3F \n               F1 01 00 \nC0 05 "},
                      LayoutCase{"octave digits reach B for the highest notes",
                                 {{0, {0x90, 0x7F, 0x01}}},  // note 127 = octave 10, pitch class 7
                                 "90 A:7 01 "},
                      LayoutCase{"a note byte too large for an octave digit is written as a hex pair",
                                 {{0, {0x90, 0xC5}}},  // 0xC5 stored as data: octave 16 has no digit
                                 "90 C5 "},
                      LayoutCase{"system and real-time messages start at the left margin",
                                 {{0, {0xF2, 0x01, 0x02}}, {0, {0xF8}}},
                                 "F2 01 02 \nF8 "}),
    test::CaseName());

TEST(HexWriter, WrapsASystemExclusiveMessageBeforeItsTwentySixthByte) {
    MevAnch list;
    std::vector<unsigned char> sysex{0xF0};
    // The data bytes count upwards, so a byte's value is also its index in the message: the second
    // line starting with 19 (25) shows that bytes 0 to 24 stayed on the first.
    for (int i = 1; i < 29; ++i) sysex.push_back(static_cast<unsigned char>(i));
    sysex.push_back(0xF7);  // 30 bytes in all
    RunningStatus running;
    appendEventsFromBytes(list, sysex.data(), sysex.size(), running);
    const std::string text = hexText(list);
    const auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(newline, 75u);                                 // 25 bytes of 3 columns
    EXPECT_EQ(text.substr(newline + 1), "19 1A 1B 1C F7 ");  // bytes 26 to 30
}

TEST(HexWriter, AnEventWithoutBytesWritesOnlyItsDeltaTime) {
    MevAnch list;
    appendTimed(list, {{0, {0x90, 0x3C, 0x40}}});
    // Built with -1, -1 the event has no buffer, and its byte count is -1 rather than 0. The
    // writer must still put out its delta time, or the time of what follows would shift.
    auto empty = std::make_unique<MetaEvent>(-1, -1);
    empty->delta = 5;
    list.linkAtEnd(empty.release());
    auto noDelta = std::make_unique<MetaEvent>(-1, -1);
    // With a delta of 0 and no bytes there is nothing to put out, so the writer must not move to
    // the event's column either; doing so would end the text with a stray line break.
    list.linkAtEnd(noDelta.release());  // column 0 of its class: still no new line
    EXPECT_EQ(hexText(list), "90 5:0 40      F1 05 00 ");
}

// The comment's bytes go out unchanged, line feed included. The position is advanced by the number
// of bytes and is not reset at the line feed, so it differs from the column seen on screen after
// such a comment.
TEST(HexWriter, WritesACommentRawAtItsColumnCountingALineFeedAsOneColumn) {
    MevAnch list;
    list.linkAtEnd(comment("(a\nb)", 20).release());
    appendTimed(list, {{0, {0xB0, 0x07, 0x64}}});
    // 20 + 5 columns counted, so the controller at 45 gets 20 blanks after the text.
    EXPECT_EQ(hexText(list), std::string(20, ' ') + "(a\nb)" + std::string(20, ' ') + "B0 07 64 ");
}

// The column is a field of the comment class, so clone() has to carry it over along with the
// bytes; the seven blanks before the text show that it did.
TEST(HexWriter, WritesACloneOfACommentAtTheSameColumn) {
    auto original = comment("(c)", 7);
    MevAnch list;
    list.linkAtEnd(original->clone().release());
    EXPECT_EQ(hexText(list), "       (c)");
}

// Writing 9000 ms takes two records, 8191 and 809. The split must work on a copy of the delta: if
// it counted the event's own delta down, the second text would lose that time.
TEST(HexWriter, LeavesTheListAsItWasSoThatASecondWriteIsTheSame) {
    MevAnch list;
    appendTimed(list, {{3, {0x90, 0x3C, 0x40}}, {9000, {}}});
    const std::string first = hexText(list);
    EXPECT_EQ(hexText(list), first);
    EXPECT_EQ(list.last()->delta, 9000);
}

// The debug log "blah.dbg" opened anew in a folder of its own; log() closes it and answers
// what it holds.
class LogInFolder {
public:
    // The old directory is remembered before the change. The change must come before openLog,
    // because the log is opened by a bare name and lands in the current directory.
    LogInFolder() : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
        openLog(0);
    }
    // Closes the log and returns to the old directory first. The members are destroyed after this
    // body, so by the time folder_ removes its directory the process no longer stands in it.
    ~LogInFolder() {
        closeLog();
        std::filesystem::current_path(old_);
    }
    std::string log() {
        // Closed before reading, so that lines still buffered are in the file. After this call
        // further messages do not reach the log, so a test calls log() last.
        closeLog();
        return readFile(folder_.file("blah.dbg"));
    }

private:
    // Declared before old_, so the temporary folder already exists when the constructor body
    // enters it.
    TempFolder folder_;
    std::filesystem::path old_;
};

// F1 records and hex text for delta times have to be switched on together. Each of the two halves
// alone must make writeMe return -1, leave stream and column untouched and log its own message.
TEST(HexWriter, ADeltaTimeWithInconsistentSettingsWritesNothingLogsAndFails) {
    LogInFolder logFolder;
    TextSettings settings = TextSettings::raw();
    settings.useF1 = true;  // F1 records wanted, hex text not
    MevDT dt(-1, -1);
    dt.delta = 10;
    // Filled with zeros, so that a write which puts out nothing leaves an empty string to compare.
    char buffer[16] = {};
    std::FILE* stream = fmemopen(buffer, sizeof buffer, "w");
    int column = 0;
    EXPECT_EQ(dt.writeMe(stream, &column, settings), -1);
    // Starts again from the raw settings, so that useF1 is off and the opposite mismatch is tested
    // rather than a valid pair.
    settings = TextSettings::raw();
    settings.flags[dt.textIndex()] = kTextHex;  // hex text without F1 records
    EXPECT_EQ(dt.writeMe(stream, &column, settings), -1);
    // The stream buffers its output, so it is closed before the buffer is examined; otherwise text
    // written by mistake could go unnoticed.
    std::fclose(stream);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(column, 0);
    EXPECT_EQ(logFolder.log(),
              "ERROR: MevDT::writeMe(): GetUseF1(), but no iExp!\n"
              "ERROR: MevDT::writeMe(): no GetUseF1(), but iExp!\n");
}

// In raw form the event's three bytes go out without blanks or columns, and its delta of 100
// leaves no trace. No position is kept here, so a null column pointer is accepted.
TEST(HexWriter, WithoutHexFlagsWritesTheBytesThemselves) {
    MevAnch list;
    appendTimed(list, {{100, {0x90, 0x3C, 0x40}}});
    char buffer[16] = {};
    std::FILE* stream = fmemopen(buffer, sizeof buffer, "w");
    EXPECT_EQ(list.first()->writeMe(stream, nullptr, TextSettings::raw()), 0);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer), "\x90\x3C\x40");
}

// The position goes from 3 to 5 with two blanks, stays at 5 for the equal target and for -1, and
// for target 2 restarts at 0 after a line break and adds two blanks. A null stream is reported
// with -1.
TEST(HexWriter, MoveToColumnBeginsANewLineOnlyWhenThePositionIsPastTheTarget) {
    char buffer[64] = {};
    std::FILE* stream = fmemopen(buffer, sizeof buffer, "w");
    int column = 3;
    moveToColumn(stream, 5, &column);   // two blanks
    moveToColumn(stream, 5, &column);   // already there
    moveToColumn(stream, -1, &column);  // no column
    moveToColumn(stream, 2, &column);   // new line, two blanks
    std::fclose(stream);
    EXPECT_STREQ(buffer, "  \n  ");
    EXPECT_EQ(column, 2);
    EXPECT_EQ(moveToColumn(nullptr, 4, &column), -1);
}

// --- Writing a file ------------------------------------------------------------------------

class HexFileWrite : public ::testing::Test {
protected:
    // Each file test starts with an existing target of known content, so that a test can tell a
    // replaced file from a kept one. The delta of 250 is written as 7A 01: 122 + 1 * 128.
    void SetUp() override {
        appendTimed(list, {{0, {0x90, 0x3C, 0x40}}, {250, {0x80, 0x3C, 0x40}}});
        writeFile(target, "the old recording");
    }

    // Must stay declared before target, whose initializer asks it for a path.
    TempFolder folder;
    std::string target = folder.file("blahq.hp");
    MevAnch list;
};

TEST_F(HexFileWrite, ReplacesTheOldFileAndLeavesNoTemporaryFileBehind) {
    HexEventFile file(target.c_str(), &list);
    EXPECT_EQ(file.write(nullptr), 0);
    EXPECT_EQ(readFile(target), "90 5:0 40      F1 7A 01       80 5:0 40 ");
    // Counts the entries of the folder: one means that the target alone is left and the temporary
    // file is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1);
}

// A name passed to write() takes precedence over the one given to the constructor; the file of
// that first name must stay as it was.
TEST_F(HexFileWrite, WritesToTheGivenNameInsteadOfItsOwn) {
    HexEventFile file(target.c_str(), &list);
    const std::string other = folder.file("other.hp");
    EXPECT_EQ(file.write(other.c_str()), 0);
    EXPECT_EQ(readFile(target), "the old recording");
    EXPECT_FALSE(readFile(other).empty());
}

TEST_F(HexFileWrite, FailsWithoutAListOrIntoAMissingFolder) {
    // Both failures must be noticed without harm to an existing file: the first has a good target
    // but no list, the second a list but a folder that does not exist.
    HexEventFile noList(target.c_str(), nullptr);
    EXPECT_EQ(noList.write(nullptr), -1);
    HexEventFile file(folder.file("missing/blahq.hp").c_str(), &list);
    EXPECT_EQ(file.write(nullptr), -1);
    EXPECT_EQ(readFile(target), "the old recording");
}

// A file cannot take the place of a directory, so the failure comes after the temporary file may
// already exist. The entry count shows that it was cleaned up.
TEST_F(HexFileWrite, FailsOverAFolderAndRemovesItsTemporaryFile) {
    std::filesystem::create_directory(folder.file("dir"));
    HexEventFile file(folder.file("dir").c_str(), &list);
    EXPECT_EQ(file.write(nullptr), -1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2);  // blahq.hp and dir
}

TEST_F(HexFileWrite, GivesANewFileTheUsualPermissionsAndAReplacedOneItsOwn) {
    // Sets a known mask, since the mode of a new file depends on it: 0666 without 022 is 0644.
    const mode_t mask = umask(022);
    HexEventFile fresh(folder.file("new.hp").c_str(), &list);
    EXPECT_EQ(fresh.write(nullptr), 0);
    // 0640 differs from both the 0644 of a new file and the 0600 of a temporary one, so finding it
    // afterwards proves that the mode was taken from the replaced file.
    chmod(target.c_str(), 0640);
    HexEventFile replacing(target.c_str(), &list);
    EXPECT_EQ(replacing.write(nullptr), 0);
    // Put back before the ASSERT lines, which may leave the test early and would otherwise let the
    // changed mask reach later tests.
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(folder.file("new.hp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // not the 0600 of a temporary file
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The new content must arrive in the file the link points to. Replacing the path as given would
// put a regular file where the link was and leave the target with its old content.
TEST_F(HexFileWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
    const std::string link = folder.file("latest.hp");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    HexEventFile file(link.c_str(), &list);
    EXPECT_EQ(file.write(nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "90 5:0 40      F1 7A 01       80 5:0 40 ");
}

// The user may protect a recording by making it read-only: write must fail as opening it for
// writing would, not replace it. Checked as an unprivileged user in a child process, since the
// superuser may write anything.
TEST_F(HexFileWrite, FailsOverAFileThatIsNotWritableAndKeepsIt) {
    // The folder is opened to everyone, so that the child can create and rename files in it after
    // changing its user. A refusal then comes from the mode of the file, not from that of the
    // folder.
    chmod(folder.path().c_str(), 0777);
    chmod(target.c_str(), 0444);
    // Giving up superuser rights cannot be undone within a process, so a child does it and reports
    // through its exit status: 0 for a refused write, 1 for one that went through, 2 if the user
    // could not be changed.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group is changed first, because after setuid the process would no longer have the
        // right to do it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        HexEventFile file(target.c_str(), &list);
        // _exit skips destructors and exit handlers; a normal end would let the child's copy of
        // the fixture delete the folder that the parent still checks.
        _exit(file.write(nullptr) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended normally, so this is checked before it
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "cannot become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a read-only file was replaced";
    EXPECT_EQ(readFile(target), "the old recording");
}

// A file size limit makes the writes fail part-way, as a full disk would.
TEST_F(HexFileWrite, KeepsTheOldFileWhenTheDiskFillsPartWay) {
    // Each of these notes takes at least ten characters, so the text exceeds 40000 bytes and is
    // sure to run into the limit of 4096 part-way.
    for (int i = 0; i < 4000; ++i) appendTimed(list, {{10, {0x90, 0x3C, 0x40}}});
    int result = 0;
    {
        // The limit lives in this block alone, and the result is carried out of it, so the checks
        // below run after its end.
        const test::FileSizeLimit small(4096);
        ASSERT_TRUE(small.holds());
        HexEventFile file(target.c_str(), &list);
        result = file.write(nullptr);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(readFile(target), "the old recording");
    // The half-written temporary file must be gone too, leaving the old recording as the one
    // entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1);
}

// The short text fits in the stream's buffer, so the single writes succeed and the full device
// shows itself only at the flush. writeTo must therefore flush and check the result. It leaves the
// stream open, and the test closes it.
TEST(HexStreamWrite, ReportsAFailedFlush) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    MevAnch list;
    appendTimed(list, {{0, {0x90, 0x3C, 0x40}}});
    HexEventFile file("unused", &list);
    EXPECT_EQ(file.writeTo(full), -1);
    std::fclose(full);
}

}  // namespace
}  // namespace tembrix
