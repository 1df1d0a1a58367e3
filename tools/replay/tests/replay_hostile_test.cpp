// tembrix-replay on hostile input and output: every kind of file where INPUT, --settings,
// --tunings and the outputs are named, the size limits, byte order marks, tuning files that do
// not load. Each case gives its message and exit code, and a pre-existing output stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/file_kinds.h"
#include "testing/tool_run.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInput = "90 3C 40 F1 64 00 80 3C 40\n";

test::ToolRun replay(const std::string& arguments) { return test::runTool(TEMBRIX_REPLAY_TOOL, arguments, 60); }

// A bash command line in which $replay is the tool, for the process substitutions and pipes of
// some cases.
test::ToolRun inBash(const std::string& script) {
    return test::runTool("/bin/bash", "-c \"replay='" + std::string(TEMBRIX_REPLAY_TOOL) + "'; " + script + "\"", 60);
}

struct HostileRun {
    const char* what;
    bool (*make)();         // lays out the folder beyond song.hp and out.hp; false: cannot here
    const char* arguments;  // the run's arguments
    int exitCode;
    const char* message;  // on standard error
};

class ReplayHostile : public InTempFolder, public ::testing::WithParamInterface<HostileRun> {};

TEST_P(ReplayHostile, NamesWhatIsWrongExitsAndLeavesTheOutputAsItWas) {
    const HostileRun& c = GetParam();
    ASSERT_TRUE(writeFile("song.hp", kInput));
    ASSERT_TRUE(writeFile("out.hp", "the user's own"));
    if (!c.make()) GTEST_SKIP() << "cannot make " << c.what << " here (a device node needs the superuser)";
    const test::ToolRun run = replay(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    struct stat out {};
    ASSERT_EQ(lstat("out.hp", &out), 0);
    if (c.exitCode != 0 && S_ISREG(out.st_mode)) {
        EXPECT_EQ(readFile("out.hp"), "the user's own");
    } else if (c.exitCode != 0) {
        EXPECT_TRUE(S_ISFIFO(out.st_mode)) << "the FIFO in the way stays a FIFO";
    }
}

bool nothing() { return true; }
bool appendFile(const char* name, const std::string& text) {
    std::FILE* file = std::fopen(name, "ab");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return file != nullptr && std::fclose(file) == 0 && written;
}
bool tuning(const char* name, const std::string& text) { return writeFile(name, text); }
std::string just5() { return readFile(tuningPath("just5.tux")); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayHostile,
    ::testing::Values(
        // INPUT
        HostileRun{"input fifo without a writer", [] { return test::makeFifo("in.hp"); }, "in.hp --tunings -o out.hp",
                   1, "in.hp: cannot open: a pipe or FIFO, not a regular file"},
        HostileRun{"input device reading zeros", [] { return test::makeZeroDevice("zero.hp"); },
                   "zero.hp --tunings -o out.hp", 1, "zero.hp: cannot open: a character device, not a regular file"},
        // A recording of any length is read as a stream (once refused beyond 64 MB); a MIDI file
        // is read whole, and its limit said.
        HostileRun{"input beyond 64 MB",
                   [] {
                       return writeFile("big.hp", "") && truncate("big.hp", (64 << 20) + 1) == 0 &&
                              appendFile("big.hp", std::string("\n") + kInput);  // sparse zeros, then notes
                   },
                   "big.hp --tunings -o new.hp", 0, ""},
        // A MIDI file is read a piece at a time, whatever its size: its fault is found where it is.
        HostileRun{"midi file of 64 MB that is no MIDI file",
                   [] { return writeFile("big.mid", "MThd") && truncate("big.mid", (64 << 20) + 1) == 0; },
                   "big.mid --tunings -o out.hp", 1,
                   "big.mid: byte offset 4: header chunk length 0 (at least 6 expected)"},
        HostileRun{"input socket", [] { return test::makeSocket("in.hp"); }, "in.hp --tunings -o out.hp", 1,
                   "in.hp: cannot open: "},
        HostileRun{"input with letters between digits", [] { return writeFile("in.hp", "90 3C 40\n9G 3C 50\n"); },
                   "in.hp --tunings -o out.hp", 1, "in.hp:2:1: the digits of the byte 93 stand apart"},
        HostileRun{"input with a byte order mark",
                   [] { return writeFile("in.hp", std::string("\xEF\xBB\xBF") + kInput); }, "in.hp --tunings -o new.hp",
                   0, ""},
        // --settings
        HostileRun{"settings fifo without a writer", [] { return test::makeFifo("s.txt"); },
                   "song.hp --tunings --settings s.txt -o out.hp", 1,
                   "s.txt: cannot open: a pipe or FIFO, not a regular file"},
        HostileRun{"settings device", [] { return test::makeZeroDevice("s.txt"); },
                   "song.hp --tunings --settings s.txt -o out.hp", 1,
                   "s.txt: cannot open: a character device, not a regular file"},
        HostileRun{"settings beyond 1 MB", [] { return writeFile("s.txt", std::string((1 << 20) + 1, '#')); },
                   "song.hp --tunings --settings s.txt -o out.hp", 1, "s.txt: larger than 1 MB"},
        HostileRun{"settings that are no text",
                   [] { return writeFile("s.txt", std::string("msec_slice = 20\n\0\0", 18)); },
                   "song.hp --tunings --settings s.txt -o out.hp", 1, "s.txt:2: a control character: not a text file"},
        HostileRun{"settings out of range", [] { return writeFile("s.txt", "\xEF\xBB\xBFgm_patch = 200\n"); },
                   "song.hp --tunings --settings s.txt -o new.hp", 0,
                   "tembrix-replay: warning: s.txt:1: gm_patch = 200: outside 0..127; taken as 127"},
        // --tunings
        HostileRun{"tuning of prose", [] { return tuning("prose.tux", "# notes\nSome words.\n"); },
                   "song.hp -o out.hp --tunings prose.tux", 1,
                   "prose.tux: not a tuning file: line 2: \"Some wor\" in columns 1-8 is not a whole number"},
        HostileRun{"tuning with tabs",
                   [] {
                       std::string text = just5();
                       text.replace(text.find("     0     0     0"), 18, "\t0\t0\t0\t0\t0\t0\t0\t0\t0");
                       return tuning("tabs.tux", text);
                   },
                   "song.hp -o out.hp --tunings tabs.tux", 1, ": a tab in columns 1-6"},
        HostileRun{"tuning with a byte order mark", [] { return tuning("bom.tux", "\xEF\xBB\xBF" + just5()); },
                   "song.hp -o new.hp --report --tunings bom.tux", 0, ""},
        HostileRun{"tuning device", [] { return test::makeZeroDevice("zero.tux"); },
                   "song.hp -o out.hp --tunings zero.tux", 1,
                   "zero.tux: cannot open: a character device, not a regular file"},
        HostileRun{"tuning fifo without a writer", [] { return test::makeFifo("lonely.tux"); },
                   "song.hp -o out.hp --tunings lonely.tux", 1, "lonely.tux: the file is empty"},
        HostileRun{"tuning beyond the bend range",
                   [] {
                       std::string text = just5();
                       text.replace(text.find("   -1121"), 8, "   20000");
                       return tuning("wide.tux", text);
                   },
                   "song.hp -o new.hp --tunings wide.tux", 0,
                   ": the bend 20000 lies beyond the pitch bend range of 2 semitones"},
        // outputs: checked before anything is read or run, so the missing input is never reached
        HostileRun{"output fifo", [] { return fs::remove("out.hp") && test::makeFifo("out.hp"); },
                   "none.hp --tunings -o out.hp", 1, "out.hp: cannot write: a FIFO, not a regular file"},
        HostileRun{"output device node", [] { return test::makeZeroDevice("dev.hp"); }, "none.hp --tunings -o dev.hp",
                   1, "dev.hp: cannot write: a character device, not a regular file"},
        HostileRun{"output dangling link", [] { return test::makeLink("gone/x.hp", "gone.hp"); },
                   "none.hp --tunings -o gone.hp", 1, "gone.hp: cannot write: a symbolic link that leads nowhere"},
        HostileRun{"output folder", [] { return fs::create_directory("dir.mid"); },
                   "none.hp --tunings -o out.hp --mid dir.mid", 1, "dir.mid: cannot write: Is a directory"},
        HostileRun{"output in a missing folder", nothing, "none.hp --tunings -o out.hp --mid missing/a.mid", 1,
                   "missing/a.mid: cannot write: No such file or directory"},
        HostileRun{"one file for two outputs", [] { return test::makeLink("out.hp", "same.mid"); },
                   "song.hp --tunings -o out.hp --mid same.mid", 1, "same.mid: cannot write: named for two outputs"},
        HostileRun{"one new name for two outputs", nothing, "song.hp --tunings -o new.hp --mid new.hp", 1,
                   "new.hp: cannot write: named for two outputs"},
        // an output that is one of the inputs: refused before the run, so the input is never garbled
        HostileRun{"output is the input", nothing, "out.hp --tunings -o out.hp", 1,
                   "out.hp: cannot write: the same file as the input out.hp"},
        HostileRun{"output is a hard link of the input", [] { return link("out.hp", "in.hp") == 0; },
                   "in.hp --tunings -o out.hp", 1, "out.hp: cannot write: the same file as the input in.hp"},
        HostileRun{"output is a symbolic link to the input", [] { return test::makeLink("out.hp", "to.hp"); },
                   "out.hp --tunings --mid to.hp", 1, "to.hp: cannot write: the same file as the input out.hp"},
        HostileRun{"input is a symbolic link to the output", [] { return test::makeLink("out.hp", "in.hp"); },
                   "in.hp --tunings -o ./out.hp", 1, "./out.hp: cannot write: the same file as the input in.hp"},
        HostileRun{"output is the settings file", nothing, "song.hp --tunings --settings out.hp --wav out.hp", 1,
                   "out.hp: cannot write: the same file as the input out.hp"},
        HostileRun{"output is a tuning file", [] { return tuning("t.tux", just5()); },
                   "song.hp -o new.hp --mid t.tux --tunings t.tux", 1,
                   "t.tux: cannot write: the same file as the input t.tux"},
        HostileRun{"output is a tuning file of the folder", [] { return tuning("here.tux", just5()); },
                   "song.hp -o here.tux", 1, "here.tux: cannot write: the same file as the input here.tux"}),
    test::CaseName());

// A shell's process substitution names a pipe, which is read once: so a tuning file may come
// from one, as a tuning file named in full.
// The cents of a retune report, in order.
std::vector<std::string> centsOf(const std::string& report) {
    std::vector<std::string> cents;
    std::istringstream words(report);
    for (std::string w; words >> w;)
        if ((w[0] == '+' || w[0] == '-') && w.find('.') != std::string::npos) cents.push_back(w);
    return cents;
}

using ReplayPipes = InTempFolder;

// -o onto a link to standard output, which is a pipe: refused, the link kept, nothing through the
// pipe but what the tool prints.
TEST_F(ReplayPipes, AnOutputLinkedToAPipeIsRefusedBeforeTheRun) {
    ASSERT_TRUE(test::makeLink("/proc/self/fd/1", "stdout.hp"));
    const test::ToolRun run = inBash("set -o pipefail; \\$replay none.hp --tunings -o stdout.hp | cat");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("stdout.hp: cannot write: a FIFO, not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_symlink("stdout.hp"));
}

// The report sent onto the input itself is refused before the run, the input as it was.
TEST_F(ReplayPipes, AReportOntoTheInputIsRefusedBeforeTheRun) {
    ASSERT_TRUE(writeFile("song.hp", kInput));
    const test::ToolRun run = inBash("\\$replay song.hp --tunings --report >> song.hp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("tembrix-replay: standard output: cannot write: the same file as the input song.hp"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile("song.hp"), kInput);
}

TEST_F(ReplayPipes, ATuningFileFromAProcessSubstitutionLoadsAsTheFileItself) {
    ASSERT_TRUE(writeFile("song.hp", "90 3C 40 90 40 40 90 43 40 F1 64 00 80 3C 40\n"));
    const std::string just = tuningPath("just5.tux");
    const test::ToolRun direct = replay("song.hp --report --tunings '" + just + "'");
    const test::ToolRun piped = inBash("\\$replay song.hp --report --tunings <(cat '" + just + "')");
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    // The same cents; the tuning column names the file as given.
    ASSERT_FALSE(centsOf(direct.out).empty()) << direct.out;
    EXPECT_EQ(centsOf(piped.out), centsOf(direct.out));
    EXPECT_NE(piped.out.find("/dev/fd/"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace tembrix::testing
