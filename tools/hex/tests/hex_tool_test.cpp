// tembrix-hex on hostile input: every kind of file, the size limit, and text whose faults the
// reader would drop or garble. Each fault is named with its line and column and makes the exit
// code 1, yet what was read is still shown.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>

#include "testing/file_kinds.h"
#include "testing/temp_folder.h"
#include "testing/tool_run.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

// Fixture shared by the plain tests below and, through HexToolInputs, by the table of cases.
class HexTool : public test::InTempFolder {
protected:
    static test::ToolRun hex(const std::string& arguments) { return test::runTool(TEMBRIX_HEX_TOOL, arguments, 20); }
};

// One row of the table. The name is both the file that make creates and the start of most expected
// messages, since the tool names a file by the path it was given.
struct HostileInput {
    const char* what;
    const char* name;
    // A plain function pointer, so the lambdas of the table may capture nothing and get the file
    // name as their argument.
    bool (*make)(const std::string& name);  // false: cannot be made here
    // Joined to the name with nothing between, so an option must carry its own trailing blank:
    // "--from-bytes " and "zero.hp" give "--from-bytes zero.hp".
    const char* arguments;                  // after the options, the name is added
    int exitCode;
    const char* message;  // on standard error
    const char* shown;    // on standard output (a part of it)
};

class HexToolInputs : public HexTool, public ::testing::WithParamInterface<HostileInput> {};

TEST_P(HexToolInputs, AreNamedWithTheirFaultAndExit) {
    const HostileInput& c = GetParam();
    // The skip returns from the test, so a case that cannot be set up is reported as skipped and
    // never reaches the tool.
    if (!c.make(c.name)) GTEST_SKIP() << "cannot make " << c.what << " here (a device node needs the superuser)";
    const test::ToolRun run = hex(std::string(c.arguments) + c.name);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Only a part is looked for, so other faults may be named beside it; an empty message is found
    // at position 0 of whatever was printed.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
}

bool text(const char* name, const std::string& content) { return test::writeFile(name, content); }
bool appendText(const std::string& name, const std::string& content) {
    std::FILE* file = std::fopen(name.c_str(), "ab");
    const bool written = file != nullptr && std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // The file is closed even when the write came up short, because fclose stands before written
    // in the chain. Its result counts too: buffered bytes may reach the disk only then.
    return file != nullptr && std::fclose(file) == 0 && written;
}

// Hex text of one system exclusive of exactly that many bytes, F0 and F7 included: the loop starts
// at 2 to leave room for them, so 67000 gives 66998 data bytes.
std::string longSysex(std::size_t bytes) {
    std::string t = "F0 ";
    for (std::size_t i = 2; i < bytes; ++i) t += "01 ";
    return t + "F7\n";
}

// Middle C shows as 5:0 because 3C is 60, which is 5 * 12 + 0. Lines and columns count from 1: the
// lone 9 after one blank is at 2:2, and the bracket after "C0 05 " at 1:7. In "9G 3C 50" the
// reader skips the G and pairs 9 with 3, hence the byte 93 starting at 2:1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexToolInputs,
    ::testing::Values(
        HostileInput{"missing file", "none.hp", [](const std::string&) { return true; }, "", 1,
                     "none.hp: cannot open: No such file or directory", ""},
        HostileInput{"folder", "dir.hp", [](const std::string& n) { return fs::create_directory(n); }, "", 1,
                     "dir.hp: cannot open: Is a directory", ""},
        HostileInput{"fifo without a writer", "fifo.hp", test::makeFifo, "", 1,
                     "fifo.hp: cannot open: a pipe or FIFO, not a regular file", ""},
        HostileInput{"device reading zeros", "zero.hp", test::makeZeroDevice, "--from-bytes ", 1,
                     "zero.hp: cannot open: a character device, not a regular file", ""},
        HostileInput{"socket", "socket.hp", test::makeSocket, "", 1, "socket.hp: cannot open: ", ""},
        // A recording of any length is read, a message at a time (once refused beyond 64 MB).
        HostileInput{"beyond 64 MB", "big.hp",
                     [](const std::string& n) {
                         return text(n.c_str(), "") && truncate(n.c_str(), (64 << 20) + 1) == 0 &&
                                appendText(n, "\n90 3C 40\n");  // sparse: 64 MB of zero bytes, then a note
                     },
                     "", 0, "", "90 5:0 40"},
        HostileInput{"byte order mark", "bom.hp",
                     [](const std::string& n) {
                         // The literal is split because a hex escape takes every hex digit that
                         // follows: joined, \xBF would swallow the 90 of the note.
                         return text(n.c_str(),
                                     "\xEF\xBB\xBF"
                                     "90 3C 40\n");
                     },
                     "", 0, "", "90 5:0 40"},
        HostileInput{"lone digit", "lone.hp",
                     [](const std::string& n) { return text(n.c_str(), "90 3C 40\n 9\nC0 05"); }, "", 1,
                     "lone.hp:2:2: a single hex digit, which the reader drops", "C0 05"},
        HostileInput{"letters between digits", "g.hp",
                     [](const std::string& n) { return text(n.c_str(), "90 3C 40\n9G 3C 50"); }, "", 1,
                     "g.hp:2:1: the digits of the byte 93 stand apart", "90 5:0 40"},
        HostileInput{"unclosed comment", "c.hp",
                     [](const std::string& n) { return text(n.c_str(), "C0 05 (held\n90 3C 40"); }, "", 1,
                     "c.hp:1:7: comment never closed", "C0 05"},
        HostileInput{"message cut short", "cut.hp",
                     [](const std::string& n) { return text(n.c_str(), "C0 05\n90 3C"); }, "", 1,
                     "cut.hp:2:1: message cut short by the end of the file", "C0 05"},
        HostileInput{"sysex beyond 67000 bytes", "sysex.hp",
                     [](const std::string& n) { return text(n.c_str(), longSysex(67001) + "90 3C 40\n"); }, "", 1,
                     "sysex.hp:1:1: system exclusive longer than 67000 bytes", "90 5:0 40"},
        HostileInput{"raw sysex beyond 67000 bytes", "sysex.bytes",
                     [](const std::string& n) {
                         // F0, 66999 data bytes and F7, one byte over the limit. The note after it
                         // must still be shown, so reading goes on past the refused message.
                         std::string bytes(67001, '\x01');
                         bytes.front() = '\xF0';
                         bytes.back() = '\xF7';
                         return text(n.c_str(), bytes + "\x90\x3C\x40");
                     },
                     "--from-bytes ", 1, "sysex.bytes: byte offset 0: system exclusive longer than 67000 bytes",
                     "90 5:0 40"}),
    test::CaseName());

// The last length allowed, against the 67001 bytes refused in the table: the limit itself is no
// fault.
TEST_F(HexTool, ASysexOfExactly67000BytesIsShownWhole) {
    ASSERT_TRUE(test::writeFile("fits.hp", longSysex(67000)));
    const test::ToolRun run = hex("fits.hp");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::size_t bytes = 0;
    // Counts the blanks of the output, one expected for each byte; ++at steps past the blank just
    // found, or find would return it forever.
    for (std::size_t at = 0; (at = run.out.find(' ', at)) != std::string::npos; ++at) ++bytes;
    EXPECT_EQ(bytes, 67000u);
}

TEST_F(HexTool, AFileOfGarbageNamesAHundredFaultsAndSaysThereAreMore) {
    // The nines read as 2500 status bytes 99 in a row, each cutting short the one before, which is
    // far beyond the hundred faults the tool names.
    ASSERT_TRUE(test::writeFile("garbage.hp", std::string(5000, '9') + "\n" + std::string(5000, '7')));
    const test::ToolRun run = hex("garbage.hp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("garbage.hp: more faults not shown"), std::string::npos) << run.err.substr(0, 300);
}

// Standard output sent to the input itself would grow what is being read (">>"), or show a file
// the shell has just emptied (">"): refused before anything is read, the file as it was.
TEST_F(HexTool, StandardOutputOntoTheInputIsRefused) {
    const std::string text = "90 3C 40\n";
    ASSERT_TRUE(test::writeFile("take.hp", text));
    ASSERT_TRUE(test::makeLink("take.hp", "link.hp"));
    // The second and third runs reach the file under two different names, so comparing the paths
    // as text would not catch them.
    for (const char* arguments : {"take.hp >> take.hp", "link.hp >> take.hp", "--from-bytes take.hp >> link.hp"}) {
        SCOPED_TRACE(arguments);
        // Run through the shell because the redirection is what is tested. Standard error goes to
        // its own file, and a run that had to be killed does not end with the exit code 1 expected
        // below.
        const std::string line =
            "timeout -s KILL 20 '" + std::string(TEMBRIX_HEX_TOOL) + "' " + arguments + " 2> tool.err";
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string err = test::readFile("tool.err");
        EXPECT_NE(err.find("tembrix-hex: standard output: cannot write: the same file as the input "),
                  std::string::npos)
            << err;
        // Checked after each run, so the next one also starts from the untouched file; >> opens it
        // without emptying it.
        EXPECT_EQ(test::readFile("take.hp"), text);
    }
}

}  // namespace
}  // namespace tembrix
