#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/text_files.h"

namespace tembrix {
namespace {

// Writes bytes to a fresh file in the test's temporary directory and returns its path.
std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + "line_reader_" + name;
    EXPECT_TRUE(test::writeFile(path, bytes)) << path;
    return path;
}

std::vector<std::string> readAll(LineReader& reader) {
    std::vector<std::string> lines;
    while (const char* line = reader.readLine()) lines.emplace_back(line);
    return lines;
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineReaderSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineReaderSplits, YieldsTheLinesBetweenLineFeedsWithoutCarriageReturns) {
    const SplitCase& c = GetParam();
    LineReader reader(writeFile(c.name, c.bytes).c_str());
    EXPECT_EQ(readAll(reader), c.lines);
    EXPECT_EQ(reader.readLine(), nullptr) << "stays at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderSplits,
    ::testing::Values(
        SplitCase{"empty_line_between", "abc\n\ndef", {"abc", "", "def"}},   // no final LF
        SplitCase{"final_lf", "abc\n", {"abc"}},  // no empty line after the final LF
        SplitCase{"cr_inside", "a\rb\r\n", {"ab"}},
        SplitCase{"crlf_lines", "one\r\ntwo\r\n", {"one", "two"}},
        SplitCase{"final_crs_only", "x\n\r\r\r", {"x"}},  // a last line of CRs is no line
        SplitCase{"cr_then_lf", "\r\n", {""}},
        SplitCase{"high_bytes", "\xff\x01\t\n", {"\xff\x01\t"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LineReader, EmptyMissingAndUnreadableFilesAreClosedAndYieldNothing) {
    for (const std::string& path : {writeFile("empty", ""),
                                    ::testing::TempDir() + "line_reader_no_such_file",
                                    ::testing::TempDir()}) {  // a folder opens but cannot be read
        LineReader reader(path.c_str());
        EXPECT_FALSE(reader.isOpen()) << path;
        EXPECT_EQ(reader.readLine(), nullptr) << path;
        EXPECT_EQ(reader.readLine(), nullptr) << path;
    }
    LineReader none(nullptr);
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(none.readLine(), nullptr);
}

TEST(LineReader, IsOpenRightAfterConstructionWhenTheFileHasALine) {
    LineReader reader(writeFile("one_line", "x").c_str());
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.capacity(), 1024u);
}

TEST(LineReader, ZeroByteIsStoredSoTheLineLooksCutShortButDoesNotEnd) {
    LineReader reader(writeFile("zero", std::string("ab\0cd\nef", 8)).c_str());
    const char* first = reader.readLine();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "ab");
    EXPECT_EQ(std::memcmp(first, "ab\0cd", 6), 0);  // the bytes after the zero are kept
    const char* second = reader.readLine();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "ef");
}

struct LongCase {
    std::size_t length;
    std::size_t capacity;
};

class LineReaderLongLines : public ::testing::TestWithParam<LongCase> {};

TEST_P(LineReaderLongLines, ComeBackWholeAndDoubleTheCapacityUntilTheyFit) {
    const LongCase& c = GetParam();
    std::string longLine;
    for (std::size_t i = 0; i < c.length; ++i) longLine += static_cast<char>('a' + i % 26);
    std::string path = writeFile("long_" + std::to_string(c.length),
                                 "first\n" + longLine + "\r\nlast");
    LineReader reader(path.c_str());
    // The long line is read ahead (and the buffers grown) while "first" is handed out.
    EXPECT_STREQ(reader.readLine(), "first");
    EXPECT_EQ(reader.capacity(), c.capacity);
    const char* line = reader.readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), longLine);
    EXPECT_STREQ(reader.readLine(), "last");
    EXPECT_EQ(reader.readLine(), nullptr);
    EXPECT_EQ(reader.capacity(), c.capacity) << "never shrinks";
}

INSTANTIATE_TEST_SUITE_P(Lengths, LineReaderLongLines,
                         ::testing::Values(LongCase{1023, 1024}, LongCase{1024, 2048},
                                           LongCase{2047, 2048}, LongCase{2048, 4096},
                                           LongCase{100000, 131072}));

}  // namespace
}  // namespace tembrix
