// Tuning files that must not load as something they do not say, and the kinds of file a tuning
// file may be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "testing/file_kinds.h"
#include "text/input_file.h"
#include "tuning/tests/log_folder.h"
#include "tuning/tun_check.h"
#include "tuning/tuning_list.h"

namespace tembrix {
namespace {

// A tuning file that loads: bends 0, 100, ... (pitch class 4: -1121, the just major third)
// and weights 10 j + f, with a comment line first; line n of it is the (n - 1)th data line.
std::string goodFile(int32_t bendOfE = -1121) {
    std::string text = "# a test tuning\n";
    char line[128];
    for (int p = 0; p < 12; ++p) {
        // Each bend is right-aligned in columns 1-8, and the text after it starts with a space in
        // column 9, so the number does not run on.
        std::snprintf(line, sizeof line, "%8d pc %d\n", p == 4 ? bendOfE : 100 * p, p);
        text += line;
    }
    for (int j = 0; j < 7; ++j) {
        for (int f = 0; f < 12; ++f) {
            // Twelve fields of six columns fill columns 1-72 of an interval line; the word added
            // after them lies outside the fields.
            std::snprintf(line, sizeof line, "%6d", 10 * j + f);
            text += line;
        }
        text += "  interval\n";
    }
    return text;
}

// goodFile with its line `number` (1-based) replaced.
std::string withLine(int number, const std::string& replacement) {
    std::string text = goodFile();
    std::size_t begin = 0;
    // Each pass moves begin just past one more newline, so number 1 leaves it at 0. The file has 1
    // + 12 + 7 = 20 lines; for number 21 no closing newline is found and substr throws.
    for (int n = 1; n < number; ++n) begin = text.find('\n', begin) + 1;
    const std::size_t end = text.find('\n', begin);
    // The second substr starts at the old line's newline, so the replacement must not bring its
    // own.
    return text.substr(0, begin) + replacement + text.substr(end);
}

struct HostileTuning {
    const char* what;
    std::string text;
    const char* error;  // what the error holds; empty: the file loads
};

class TuningFileChecks : public LogFolderTest, public ::testing::WithParamInterface<HostileTuning> {};

// Writes the case's text to a file and loads it. A case with an empty error must give twelve
// tunings with the values as written; the others must give -1, leave the list empty and report an
// error that starts with the file name and holds the expected words.
TEST_P(TuningFileChecks, RefuseWithFileAndLineOrLoadAsWritten) {
    const HostileTuning& c = GetParam();
    ASSERT_TRUE(test::writeFile("t.tux", c.text));
    TuningList list;
    TunFileReport report;
    const int result = list.addTunFile("t.tux", &report);
    if (c.error[0] == '\0') {
        ASSERT_EQ(result, 0) << report.error;
        ASSERT_EQ(list.count(), 12);
        EXPECT_EQ(list.begin()->bends[4], -1121) << "the major third as written";
        // Line j = 1 (the semitone), field f = 0 holds 10 * 1 + 0 = 10.
        EXPECT_EQ(list.begin()->weight(0, 1), 10);
        return;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_NE(report.error.find(c.error), std::string::npos) << report.error;
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(report.error.rfind("t.tux: ", 0), 0u) << report.error;
}

// A line of weights as a spreadsheet might write it: "0", a tab, "1", a tab and so on. The first
// tab stands in column 2, inside the first field.
const std::string kTabbedWeights = [] {
    std::string line;
    for (int f = 0; f < 12; ++f) line += std::to_string(f) + "\t";
    return line;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, TuningFileChecks,
    ::testing::Values(
        HostileTuning{"byte order mark", "\xEF\xBB\xBF" + goodFile(), ""},
        HostileTuning{"byte order mark before a data line", "\xEF\xBB\xBF" + goodFile().substr(16), ""},
        HostileTuning{"carriage returns",
                      [] {
                          std::string text;
                          for (char c : goodFile()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
                          return text;
                      }(),
                      ""},
        HostileTuning{"prose with 19 lines",
                      [] {
                          std::string text = "# Tembrix\n";
                          // Nineteen is the number of data lines a tuning file needs, so counting
                          // lines would not be enough to refuse this text; its words in the bend
                          // columns must do it.
                          for (int i = 0; i < 19; ++i)
                              text += "Some words of a README, line " + std::to_string(i) + ".\n";
                          return text;
                      }(),
                      "not a tuning file: line 2: \"Some wor\" in columns 1-8 is not a whole number"},
        HostileTuning{"tab-separated weights", withLine(15, kTabbedWeights), "line 15: a tab in columns 1-6"},
        HostileTuning{"tab in a bend", withLine(3, "\t100"), "line 3: a tab in columns 1-8"},
        HostileTuning{"a bend of nine digits", withLine(4, "123456789"),
                      "line 4: the number in columns 1-8 runs on into column 9"},
        HostileTuning{"a bend with a fraction", withLine(5, "    12.5"),
                      "line 5: \"12.5\" in columns 1-8 is not a whole number"},
        HostileTuning{"a fraction after the bend's columns", withLine(5, "     100.5"),
                      "line 5: the number in columns 1-8 runs on"},
        HostileTuning{"a bend written late", withLine(6, "          100"), "line 6: no number in columns 1-8"},
        HostileTuning{"a gap among the weights", withLine(16, "     1           3"),
                      "line 16: no number in columns 7-12"},
        HostileTuning{"a sign alone", withLine(7, "       -"), "line 7: \"-\" in columns 1-8 is not a whole number"},
        HostileTuning{"a hash after a space", withLine(2, " # bend"), "line 2: \"# bend\" in columns 1-8"},
        HostileTuning{"too few data lines", goodFile().substr(0, goodFile().rfind('\n', goodFile().size() - 2) + 1),
                      "line 19: the file ends after 18 data lines, in the interval weights"},
        HostileTuning{"empty", "", "t.tux: the file is empty"}),
    [](const auto& param) {
        // GoogleTest accepts just letters, digits and underscores in a parameter name, so other
        // characters become underscores. Two descriptions that differ in punctuation alone would
        // then clash.
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// An empty result means that the field can be read as a number without surprise. Columns are
// 1-based and inclusive: in "   -1121 E" the number ends exactly in column 8 and column 9 is a
// space.
TEST(NumberFields, ReadAsTheLoadingRulesReadThemWhenTheyHoldOneNumber) {
    EXPECT_EQ(numberFieldFault("   -1121 E", 1, 8), "");
    EXPECT_EQ(numberFieldFault("-1121", 1, 8), "");
    EXPECT_EQ(numberFieldFault("   +7", 1, 8), "");
    EXPECT_EQ(numberFieldFault("     5     0", 7, 12), "");
    EXPECT_EQ(numberFieldFault("     5", 7, 12), "") << "the line ends before the field: it reads 0";
    EXPECT_EQ(numberFieldFault("     5      ", 7, 12), "") << "only spaces from the field on";
    // Columns 1-6 hold "  1000" and the sign in column 7 starts the next field, whereas a digit
    // there would count as the number running on.
    EXPECT_EQ(numberFieldFault("  1000-5352", 1, 6), "") << "a sign may touch the number before";
}

TEST_F(LogFolderTest, ABendBeyondTheBendRangeLoadsWithAWarningThatTakesTheRange) {
    ASSERT_TRUE(test::writeFile("wide.tux", goodFile(20000)));
    TuningList list;
    TunFileReport report;
    ASSERT_EQ(list.addTunFile("wide.tux", &report), 0);
    EXPECT_EQ(list.begin()->bends[4], 20000) << "loaded as written";
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0],
              "wide.tux: line 6: the bend 20000 lies beyond the pitch bend range of 2 semitones; "
              "it is sent as the end of the range");
    // The warning goes to the log as well as into the report.
    EXPECT_NE(takeLog().find("WARNING: wide.tux: line 6: the bend 20000"), std::string::npos);

    ASSERT_TRUE(test::writeFile("third.tux", goodFile(9000)));
    EXPECT_EQ(list.addTunFile("third.tux", &report), 0);
    // The report still held the warning about the 20000 bend, so an empty list here also shows
    // that a load clears what an earlier one left.
    EXPECT_TRUE(report.warnings.empty()) << "9000 fits 2 semitones";
    // The third argument is the bend range in semitones; it defaults to 2, as the first warning's
    // text shows.
    EXPECT_EQ(list.addTunFile("third.tux", &report, 1), 0);
    EXPECT_EQ(report.warnings.size(), 1u) << "but not 1";
    EXPECT_TRUE(tuningBendWithinRange(16382, 2));
    EXPECT_FALSE(tuningBendWithinRange(16400, 2));
    EXPECT_TRUE(tuningBendWithinRange(-16384, 2));
    EXPECT_FALSE(tuningBendWithinRange(-16400, 2));
}

// A pipe is read once, as far as it goes: so a tuning file may come from a shell's process
// substitution, <(cat file.tux).
TEST_F(LogFolderTest, APipeLoadsOnceAndAFifoWithoutWriterIsEmptyAtOnce) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = goodFile();
    // The writer has its own thread so that the test would not block if the pipe filled before the
    // loader began to read. Closing the write end is what gives the loader its end of file.
    std::thread writer([&] {
        ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends[1]);
    });
    TuningList list;
    TunFileReport report;
    // Opening this path reaches the pipe's read end through the process's own descriptor table, so
    // the loader is given a file name as usual.
    EXPECT_EQ(list.addTunFile(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), &report), 0) << report.error;
    // Join before closing the read end: a write to a pipe without a reader raises SIGPIPE.
    writer.join();
    close(ends[0]);
    EXPECT_EQ(list.count(), 12);

    ASSERT_TRUE(test::makeFifo("lonely.tux"));
    const auto start = std::chrono::steady_clock::now();
    // A blocking open of a FIFO waits until some process opens it for writing, and here none does.
    // The load must come back by itself, with a generous limit of five seconds for a slow machine.
    EXPECT_EQ(list.addTunFile("lonely.tux", &report), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(report.error, "lonely.tux: the file is empty");
}

TEST_F(LogFolderTest, FoldersDevicesAndFilesBeyondTheLimitAreRefusedWithoutReadingThem) {
    struct Kind {
        std::string path;
        const char* error;
    };
    std::vector<Kind> kinds = {{".", ".: cannot open: Is a directory"},
                               {"missing.tux", "missing.tux: cannot open: No such file or directory"},
                               {"big.tux", "big.tux: larger than 1 MB"}};
    // The file starts with a complete tuning and goes on with hashes, so its size is the one
    // reason to refuse it.
    ASSERT_TRUE(test::writeFile("big.tux", goodFile() + std::string(kMaxTextFileBytes, '#')));
    ASSERT_TRUE(test::makeSocket("socket.tux"));
    // The expected text stops after the colon, since the system's reason for a socket is left
    // open; the check below compares prefixes.
    kinds.push_back({"socket.tux", "socket.tux: cannot open: "});
    for (const Kind& k : kinds) {
        TuningList list;
        TunFileReport report;
        EXPECT_EQ(list.addTunFile(k.path.c_str(), &report), -1) << k.path;
        EXPECT_EQ(report.error.rfind(k.error, 0), 0u) << report.error;
        EXPECT_EQ(list.count(), 0);
    }
}

TEST_F(LogFolderTest, ADeviceThatReadsZerosForEverIsRefusedAtOnce) {
    // Reading such a device never meets an end of file, so a loader that read to the end first
    // would not return. Without the rights to make the node the test is skipped, not failed.
    if (!test::makeZeroDevice("zero.tux")) GTEST_SKIP() << "making a device node needs the superuser";
    TuningList list;
    TunFileReport report;
    EXPECT_EQ(list.addTunFile("zero.tux", &report), -1);
    EXPECT_EQ(report.error, "zero.tux: cannot open: a character device, not a regular file");
}

}  // namespace
}  // namespace tembrix
