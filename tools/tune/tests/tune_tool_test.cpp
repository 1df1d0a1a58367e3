// tembrix-tune from the command line: what it writes and says, and how it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tune/tests/tune_test_support.h"
#include "tuning/tuning_list.h"

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;

// The same tuning in the two forms the tool reads: make takes twelve pitches from C up to B, so
// this list starts at 1 and has no octave, while the Scala text below leaves 1/1 out and closes
// with 2/1. Both hold twelve pitches, and each must lead to the data lines of the shipped
// just5.tux.
const std::string kJust5Ratios = "1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8";
const std::string kJust5Scale =
    "! just5.scl\n5-limit just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";

// The data lines of a tuning file: the bends and weights without the comments.
std::string dataLinesOf(const std::string& text) {
    // A line of at most 72 characters gives its first 8, the bend field, so the names and cents
    // after it drop out of the comparison. A longer line is taken as a row of weights and gives
    // its first 72, which drops what follows them. For example, "     961    C#  111.731" is kept
    // as "     961".
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] != '#')
            out += line.substr(0, 8) + (line.size() > 72 ? line.substr(8, 64) : "") + "\n";
        // A last line without a newline leaves end at npos: substr has already cut that line at
        // the end of the text, and start moves to the size so that the loop stops instead of
        // wrapping to 0.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Each test runs in its own temporary folder, so plain names such as out.tux can be used again
// from test to test.
class TuneTool : public InTempFolder {};

TEST_F(TuneTool, AnswersHelpAndVersion) {
    // Two of these lines would be errors without --help: show has no file, and --help stands where
    // --ratios wants its value. The parser looks through all the words for --help first, so help
    // must win in both.
    for (const char* args : {"--help", "show --help", "make --ratios --help"}) {
        const ToolRun help = runTool(args);
        EXPECT_EQ(help.exitCode, 0) << args;
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with the text.
        EXPECT_EQ(help.out.rfind("Usage: tembrix-tune make", 0), 0u) << help.out;
    }
    const ToolRun version = runTool("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("tembrix-tune ") + TEMBRIX_VERSION + "\n");
}

TEST_F(TuneTool, RefusesAWrongCommandLineWithTheReasonAndTheUsage) {
    // Each message is a piece of the expected first line, not the whole of it. Several rows break
    // one rule while keeping those checked before it: "make --ratios 1 -o a.txt" has its pitches
    // and its output, so the extension is what gets refused. A single pitch is enough here, as the
    // pitches are not counted until the command runs.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "no command given"},
        {"tune x.tux", "unknown command tune"},
        {"make -o a.tux", "give the pitches once, with --ratios or with --cents"},
        {"make --ratios 1 --cents 0 -o a.tux", "give the pitches once"},
        {"make --ratios 1", "make: no -o FILE given"},
        {"make --ratios 1 -o a.txt", "the file's name must end in .tux (the dialog lists the *.tux files)"},
        {"make --ratios 1 -o a.tux b.tux", "make reads no file"},
        {"make --ratios 1 --frobnicate -o a.tux", "unknown option --frobnicate"},
        {"make --ratios", "--ratios needs a value"},
        {"show a.tux -o b.tux", "show takes no -o"},
        {"show", "show: no FILE.tux given"},
        {"show a.tux b.tux", "show: b.tux: one file only"},
        {"to-scl a.tux -o a.tux", "the file's name must end in .scl"},
        {"from-scl a.scl --kbm a.kbm --root D -o a.tux", "--root or --kbm, not both"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        // Exit code 2 stands for a wrong command line; a command that was understood but failed
        // gives 1, as the next test expects.
        EXPECT_EQ(run.exitCode, 2) << c.args;
        // Only the first line is searched for the reason, because the usage printed after it names
        // the same options and could match by accident.
        const std::string first = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(first.rfind("tembrix-tune: ", 0), 0u) << first;
        EXPECT_NE(first.find(c.message), std::string::npos) << c.args << "\n" << first;
        EXPECT_NE(run.err.find("Usage: tembrix-tune"), std::string::npos) << c.args;
        // The usage belongs to the error here, so it goes to standard error and standard output
        // stays empty; with --help it is the answer and goes to standard output.
        EXPECT_EQ(run.out, "") << c.args;
    }
}

TEST_F(TuneTool, FailuresNameTheFileLineAndFaultExitOneAndLeaveTheOutputAsItWas) {
    writeFile("bad.scl", "A scale\n3\n9/8\n5/4\n");
    writeFile("just5.scl", kJust5Scale);
    writeFile("x.kbm", "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\nx\n5\n6\n7\n8\n9\n10\n11\n");
    writeFile("short.tux", "# short\n0\n0\n0\n");
    {  // a gigabyte that takes no room: its third line, all zero bytes, never ends
        writeFile("huge.scl", "A scale\n12\n");
        ASSERT_EQ(::truncate("huge.scl", off_t{1} << 30), 0);
    }
    // Here message is the start of the error line after "tembrix-tune: ". The figures can be
    // checked by hand: B at 1350 cents lies 250 above its equal-tempered 1100, and 300 read as a
    // ratio is 1200 * log2(300) = 9874.58 cents, which is 9574.58 above the 300 of D#. In "11OO"
    // the last two characters are letters, so the fault is at character 3.
    const struct {
        const char* what;
        std::string args;
        const char* message;
    } cases[] = {
        {"eleven pitches", "make --ratios '1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5' -o out.tux",
         "--ratios: 11 pitches given; 12 are needed, one for each pitch class from C to B"},
        {"a zero", "make --ratios '1 16/15 9/0 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8' -o out.tux",
         "--ratios: pitch 3 (D), \"9/0\": a ratio of zero"},
        {"cents of junk", "make --cents '0 100 200 300 400 500 600 700 800 900 1000 11OO' -o out.tux",
         "--cents: pitch 12 (B), \"11OO\": unexpected \"O\" at character 3"},
        {"a pitch the bend cannot reach", "make --cents '0 100 200 300 400 500 600 700 800 900 1000 1350' -o out.tux",
         "--cents: B (1350) lies +250.00 cents from its equal-tempered pitch"},
        {"a whole number meant as cents",
         "make --ratios '1 16/15 9/8 300 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8' -o out.tux",
         "--ratios: D# (300) lies +9574.58 cents from its equal-tempered pitch; the pitch bend reaches -200.00 to "
         "+199.98 (\"300\" is the ratio 300/1; for cents above C give --cents \"... 300 ...\")"},
        {"a just ratio of no interval", "make --ratios '" + kJust5Ratios + "' --just 81/80 -o out.tux",
         "--just: \"81/80\": within half a semitone of a unison"},
        {"a missing scale", "from-scl none.scl -o out.tux", "none.scl: cannot open: No such file or directory"},
        {"a folder as the scale", "from-scl . -o out.tux", ".: cannot open: Is a directory"},
        {"a count that disagrees", "from-scl bad.scl -o out.tux",
         "bad.scl:2: the count says 3 notes, but the file holds 2"},
        {"an x on a pitch class", "from-scl just5.scl --kbm x.kbm -o out.tux",
         "x.kbm:12: key 4 of the map (pitch class E) is unmapped"},
        {"a root of no note", "from-scl just5.scl --root H -o out.tux", "--root H: a note name"},
        {"a gigabyte line", "from-scl huge.scl -o out.tux", "huge.scl:3: the line is longer than 65536 characters"},
        {"a short tuning file", "to-scl short.tux -o out.scl",
         "short.tux:4: the file ends after 3 data lines, in the bends"},
        {"a folder", "to-scl . -o out.scl", ".: cannot open: Is a directory"},
        {"a key of no note", "show short.tux --key 12", "--key 12: a note name"},
        {"an unwritable output", "make --ratios '" + kJust5Ratios + "' -o no/such/folder/out.tux",
         "cannot write no/such/folder/out.tux"},
        {"an output that is the scale", "from-scl tux.scl -o out.tux",
         "out.tux: cannot write: the same file as the input tux.scl"},
        {"an output that is the mapping", "from-scl just5.scl --kbm tux.kbm -o ./out.tux",
         "./out.tux: cannot write: the same file as the input tux.kbm"},
        {"an output that is the tuning file", "to-scl scl.tux -o out.scl",
         "out.scl: cannot write: the same file as the input scl.tux"},
    };
    // Other names of the outputs, read as inputs.
    ASSERT_TRUE(fs::exists("out.tux") || writeFile("out.tux", "the user's own"));
    // The inputs tux.scl and tux.kbm are symbolic links to the output, so comparing the names as
    // written would not show that reading and writing meet in one file. The case with ./out.tux
    // adds a second spelling of the output as well.
    fs::create_symlink("out.tux", "tux.scl");
    fs::create_symlink("out.tux", "tux.kbm");
    ASSERT_TRUE(writeFile("out.scl", "the user's own"));
    // A hard link has no target to follow: scl.tux and out.scl are two equal names of one file, so
    // resolving paths cannot reveal it and the files themselves must be compared.
    ASSERT_EQ(::link("out.scl", "scl.tux"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs are written afresh for each case, so damage done by one case is not
        // reported again by the next.
        writeFile("out.tux", "the user's own");
        writeFile("out.scl", "the user's own");
        // The folder is listed after the two files are written and before the tool runs, so the
        // count taken afterwards can differ only by what the run added or removed.
        const std::vector<fs::path> before = [] {
            std::vector<fs::path> names;
            for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path());
            return names;
        }();
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 1);
        // The message must open the line, so a case also fixes which file, line number or option
        // is named first.
        EXPECT_EQ(run.err.rfind(std::string("tembrix-tune: ") + c.message, 0), 0u) << run.err;
        // Exactly one newline means one message per failure: a helper that has printed its fault
        // must not have its caller print another, and no usage follows.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line";
        EXPECT_EQ(readFile("out.tux"), "the user's own");
        EXPECT_EQ(readFile("out.scl"), "the user's own");
        // The files that caught the tool's output are left out of the count, as they belong to the
        // test and not to the tool.
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator("."))
            files += e.path().filename() != "tool.out" && e.path().filename() != "tool.err";
        EXPECT_EQ(files, before.size()) << "a temporary file left behind";
    }
}

TEST_F(TuneTool, MakeWritesATuningThatLoadsInTwelveKeysWithItsBendsAndTheRulesWeights) {
    // These are the pitches of 5-limit just rounded to three decimals: 16/15, for example, is 1200
    // * log2(16/15) = 111.731 cents.
    const ToolRun run = runTool(
        "make --cents '0 111.731 203.910 315.641 386.314 498.045 590.224 701.955 813.686 884.359 "
        "1017.596 1088.269' --name 'Just, in cents' -o mine.tux");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "wrote mine.tux; tembrix-tune show mine.tux shows what it does\n");
    const std::string text = readFile("mine.tux");
    EXPECT_EQ(text.substr(0, text.find('\n')), "# Just, in cents (key C as written; loaded in all 12 keys).");
    // C# lies 111.731 - 100 = 11.731 cents above equal temperament. In steps of 1/8192 semitone
    // that is 11.731 * 81.92 = 961.0, the bend in the first column.
    EXPECT_NE(text.find("\n     961    C#  111.731      +11.73\n"), std::string::npos) << text;
    // Only the data lines are compared, since the title and the rest of the header come from this
    // run's own options.
    EXPECT_EQ(dataLinesOf(text), dataLinesOf(readFile(shippedTuning("just5.tux"))))
        << "the cents of 5-limit just, to 3 decimals, give its bends and weights";
    TuningList list;
    // Loading through TuningList checks the file against the code that reads tunings, not just
    // against its text: one file must turn into twelve tunings, one for each key.
    ASSERT_EQ(list.addTunFile("mine.tux"), 0);
    EXPECT_EQ(list.count(), 12);
}

TEST_F(TuneTool, FromSclMakesTheScalesTuningAndSaysTheReferenceFrequencyPlaysNoPart) {
    writeFile("just5.scl", kJust5Scale);
    // The map has size 0, so it lists no keys of its own. Middle note 62 is a D (62 % 12 = 2),
    // which puts 1/1 on D, and the unusual 415.3 Hz must show up in the message but not in the
    // bends.
    writeFile("d.kbm", "! 1/1 on D, A at 415.3 Hz\n0\n0\n127\n62\n69\n415.3\n12\n");
    ToolRun run = runTool("from-scl just5.scl -o c.tux");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wrote c.tux from just5.scl: 12 pitch classes, 1/1 on C\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("A reference frequency plays no part"), std::string::npos) << run.out;
    const std::string c = readFile("c.tux");
    // No --name is given, so the title is the scale's own description line.
    EXPECT_EQ(c.substr(0, c.find('\n')), "# 5-limit just (key C as written; loaded in all 12 keys).");
    EXPECT_NE(c.find("# Made from the Scala scale just5.scl (12 notes), 1/1 on C.\n"), std::string::npos);
    EXPECT_EQ(dataLinesOf(c), dataLinesOf(readFile(shippedTuning("just5.tux"))));

    run = runTool("from-scl just5.scl --kbm d.kbm --name 'On D' -o d.tux");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("The mapping's reference frequency (415.3 Hz at note 69) plays no part"), std::string::npos)
        << run.out;
    TuningList fromC, fromD;
    ASSERT_EQ(fromC.addTunFile("c.tux"), 0);
    ASSERT_EQ(fromD.addTunFile("d.tux"), 0);
    // The list begins with the file's own key C and goes up by semitones, so two steps reach D.
    // Moving the C file up to D must give the same bends as building the scale on D.
    auto key2 = fromC.begin();
    for (int k = 0; k < 2; ++k) ++key2;
    EXPECT_EQ(fromD.begin()->bends, key2->bends) << "1/1 on D is the C file's key of D";
}

TEST_F(TuneTool, ToSclAndFromSclGiveTheShippedFileBack) {
    // A scale holds pitches and no weights, so this round trip works only for files whose weights
    // follow from the rule and whose C is not bent, because from-scl makes C's bend 0.
    for (const char* name : {"pythag.tux", "meantone.tux", "equal.tux"}) {
        SCOPED_TRACE(name);
        ToolRun run = runTool(std::string("to-scl '") + shippedTuning(name) + "' -o back.scl");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("wrote back.scl: the 12 pitch classes of"), std::string::npos);
        run = runTool("from-scl back.scl -o back.tux");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string shipped = readFile(shippedTuning(name)), back = readFile("back.tux");
        // Equal data lines mean that the pitches in back.scl are written finely enough to round to
        // the same bends, and that the rule gives the shipped weights again.
        EXPECT_EQ(dataLinesOf(back), dataLinesOf(shipped));
        // The title survives as well: to-scl puts the name taken from it in the scale's
        // description, and from-scl makes the title from that description.
        EXPECT_EQ(back.substr(0, back.find('\n')), shipped.substr(0, shipped.find('\n')));
    }
}

// A field that holds no plain number is refused with its line, as the relay refuses it.
TEST_F(TuneTool, ShowPrintsTheKeyAskedForAndRefusesAFieldThatHoldsNoNumber) {
    // The key is asked for as Eb but shown as D#: --flats decides how keys are named in the
    // output, not the spelling given to --key.
    ToolRun run = runTool(std::string("show '") + shippedTuning("just5.tux") + "' --key Eb");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(": key D#, the file's C moved up to D#\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    run = runTool(std::string("show --flats '") + shippedTuning("just5.tux") + "' --key D#");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(": key Eb, the file's C moved up to Eb\n"), std::string::npos) << run.out;

    std::string odd = readFile(shippedTuning("just5.tux"));
    odd.replace(odd.find("     961    C#"), 8, "  96I   ");
    writeFile("odd.tux", odd);
    run = runTool("show odd.tux");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tembrix-tune: odd.tux:32: \"96I\" in columns 1-8 is not a whole number\n");
}

}  // namespace
}  // namespace tembrix::testing
