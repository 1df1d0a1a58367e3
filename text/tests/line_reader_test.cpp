/*
 * Checks LineReader on small files, on string streams and on a pipe. One table of bytes and
 * expected lines drives both the file and the stream constructor, and a second table of line
 * lengths drives the growth of the buffers. Single tests cover what leaves a reader closed, zero
 * bytes, the byte order mark and the limits. Since the reader is one line ahead, several
 * expectations concern a line the test has not yet asked for.
 */
#include "text/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testing/text_files.h"

namespace tembrix {
namespace {

// Writes bytes to a fresh file in the test's temporary directory and returns its path.
std::string writeFile(const std::string& name, const std::string& bytes) {
    // Names must differ between tests, since the same name gives the same path.
    std::string path = ::testing::TempDir() + "line_reader_" + name;
    EXPECT_TRUE(test::writeFile(path, bytes)) << path;
    return path;
}

// Copies each line, because the pointer from readLine is good only until the next call. The copy
// would end at a zero byte, so this suits only texts without one.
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
    // The path is a temporary, gone after this statement: by then the reader has copied it and
    // opened the file.
    LineReader reader(writeFile(c.name, c.bytes).c_str());
    EXPECT_EQ(readAll(reader), c.lines);
    EXPECT_EQ(reader.readLine(), nullptr) << "stays at the end";
}

// The Scala readers read a stream: line by line as a file of the same bytes reads.
TEST_P(LineReaderSplits, ReadsAStreamAsTheFileOfItsBytes) {
    const SplitCase& c = GetParam();
    std::istringstream in(c.bytes);
    // SIZE_MAX in effect lifts the limit on the whole stream, since the count of bytes cannot
    // exceed it; the line limit of 1000 is far above the longest case.
    LineReader reader(in, "stream", LineLimits{SIZE_MAX, 1000, InputKind::kRegularFile});
    EXPECT_EQ(readAll(reader), c.lines);
    EXPECT_EQ(reader.readLine(), nullptr);
    EXPECT_FALSE(reader.failed());
}

// The name of a case serves as file name and test name, and gtest wants only letters, digits and
// underscores there. In high_bytes, 0xFF must come through as a byte and not as the end of the
// input.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderSplits,
    ::testing::Values(SplitCase{"empty_line_between", "abc\n\ndef", {"abc", "", "def"}},  // no final LF
                      SplitCase{"final_lf", "abc\n", {"abc"}},  // no empty line after the final LF
                      SplitCase{"cr_inside", "a\rb\r\n", {"ab"}},
                      SplitCase{"crlf_lines", "one\r\ntwo\r\n", {"one", "two"}},
                      SplitCase{"final_crs_only", "x\n\r\r\r", {"x"}},  // a last line of CRs is no line
                      SplitCase{"cr_then_lf", "\r\n", {""}}, SplitCase{"high_bytes", "\xff\x01\t\n", {"\xff\x01\t"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LineReader, EmptyMissingAndUnreadableFilesAreClosedAndYieldNothing) {
    // The empty file is closed without a failure, the other two paths cannot be opened. Asking
    // twice shows that a closed reader goes on returning none.
    for (const std::string& path : {writeFile("empty", ""), ::testing::TempDir() + "line_reader_no_such_file",
                                    ::testing::TempDir()}) {  // a folder is not opened
        LineReader reader(path.c_str());
        EXPECT_FALSE(reader.isOpen()) << path;
        EXPECT_EQ(reader.readLine(), nullptr) << path;
        EXPECT_EQ(reader.readLine(), nullptr) << path;
    }
    // A null path returns from the constructor before it is copied into a string, and counts as no
    // failure.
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
    // The length 8 is given because a string made from the bare literal would end at the zero
    // byte.
    LineReader reader(writeFile("zero", std::string("ab\0cd\nef", 8)).c_str());
    const char* first = reader.readLine();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "ab");
    EXPECT_EQ(std::memcmp(first, "ab\0cd", 6), 0);  // the bytes after the zero are kept
    const char* second = reader.readLine();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "ef");
}

// A line length and the capacity expected for it: the first doubling of 1024 that is greater than
// the length, since the closing zero needs a place too.
struct LongCase {
    std::size_t length;
    std::size_t capacity;
};

class LineReaderLongLines : public ::testing::TestWithParam<LongCase> {};

TEST_P(LineReaderLongLines, ComeBackWholeAndDoubleTheCapacityUntilTheyFit) {
    const LongCase& c = GetParam();
    std::string longLine;
    for (std::size_t i = 0; i < c.length; ++i) longLine += static_cast<char>('a' + i % 26);
    std::string path = writeFile("long_" + std::to_string(c.length), "first\n" + longLine + "\r\nlast");
    LineReader reader(path.c_str());
    // The long line is read ahead (and the buffers grown) while "first" is handed out.
    EXPECT_STREQ(reader.readLine(), "first");
    // The text of "first" had to survive this growth, as grow copies both buffers and not only the
    // one being filled.
    EXPECT_EQ(reader.capacity(), c.capacity);
    const char* line = reader.readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), longLine);
    EXPECT_STREQ(reader.readLine(), "last");
    EXPECT_EQ(reader.readLine(), nullptr);
    EXPECT_EQ(reader.capacity(), c.capacity) << "never shrinks";
}

// 1023 bytes and the closing zero fill 1024 exactly, while 1024 bytes need 2048. The last case
// takes seven doublings: 65536 is too small for 100000, 131072 is enough.
INSTANTIATE_TEST_SUITE_P(Lengths, LineReaderLongLines,
                         ::testing::Values(LongCase{1023, 1024}, LongCase{1024, 2048}, LongCase{2047, 2048},
                                           LongCase{2048, 4096}, LongCase{100000, 131072}));

TEST(LineReader, SkipsAByteOrderMarkAtTheStartOnlyAndCountsLines) {
    LineReader reader(writeFile("bom", "\xEF\xBB\xBFmsec_slice = 5\r\n\n\xEF\xBB\xBFx").c_str());
    EXPECT_EQ(reader.lineNumber(), 0);
    EXPECT_STREQ(reader.readLine(), "msec_slice = 5");
    EXPECT_EQ(reader.lineNumber(), 1);
    EXPECT_STREQ(reader.readLine(), "");
    // The mark here is kept and counts in the length below: its three bytes and the x make 4.
    EXPECT_STREQ(reader.readLine(), "\xEF\xBB\xBFx") << "not at the start: text";
    EXPECT_EQ(reader.lineNumber(), 3);
    EXPECT_EQ(reader.lineLength(), 4u);
    EXPECT_FALSE(reader.failed());
    // Skipping the mark sets the stored count back to 0, so the end of the file comes with nothing
    // stored and closes the reader.
    LineReader markOnly(writeFile("bom_only", "\xEF\xBB\xBF").c_str());
    EXPECT_FALSE(markOnly.isOpen()) << "a file of its mark alone is empty";
    EXPECT_FALSE(markOnly.failed());
}

TEST(LineReader, ALineOrAFileBeyondItsLimitEndsTheReadingAndSaysWhere) {
    LineReader longLine(writeFile("long_line", "ok\n" + std::string(101, 'x') + "\nnever\n").c_str(),
                        LineLimits{1000, 100, InputKind::kRegularFile});
    EXPECT_STREQ(longLine.readLine(), "ok");
    EXPECT_EQ(longLine.readLine(), nullptr);
    EXPECT_TRUE(longLine.failed());
    EXPECT_NE(longLine.error().find("line_reader_long_line:2: a line longer than 100 bytes"), std::string::npos)
        << longLine.error();
    EXPECT_EQ(longLine.failedLine(), 2);

    std::istringstream in("\xEF\xBB\xBFok\r\n" + std::string(101, 'x') + "\nnever\n");
    LineReader longInStream(in, "scale.scl", LineLimits{SIZE_MAX, 100, InputKind::kRegularFile});
    EXPECT_STREQ(longInStream.readLine(), "ok");  // its mark skipped
    EXPECT_EQ(longInStream.readLine(), nullptr);
    EXPECT_EQ(longInStream.error(), "scale.scl:2: a line longer than 100 bytes");
    EXPECT_EQ(longInStream.failedLine(), 2);

    const std::string big = writeFile("big", std::string(200, 'y') + "\n");
    LineReader tooBig(big.c_str(), LineLimits{100, 1000, InputKind::kRegularFile});
    EXPECT_FALSE(tooBig.isOpen()) << "refused before anything is read";
    EXPECT_EQ(tooBig.error(), big + ": larger than 100 bytes");
    EXPECT_EQ(tooBig.failedLine(), 0) << "the file as a whole";
    // 200 letters and the line feed make 201 bytes, exactly the limit, which is still allowed.
    LineReader fits(big.c_str(), LineLimits{201, 1000, InputKind::kRegularFile});
    EXPECT_EQ(std::string(fits.readLine()), std::string(200, 'y'));
    EXPECT_FALSE(fits.failed());
}

// A pipe's size is known only by reading it: the limit stops the reading there.
TEST(LineReader, APipeIsReadOnlyWhereItsKindAllowsAndOnlyAsFarAsTheLimit) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = "one\ntwo\n" + std::string(300, 'z') + "\n";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    // Refused by its kind before a byte is read, so the whole text is still in the pipe for the
    // next reader.
    LineReader refused(path.c_str());
    EXPECT_FALSE(refused.isOpen());
    EXPECT_EQ(refused.error(), path + ": cannot open: a pipe or FIFO, not a regular file");
    LineReader piped(path.c_str(), LineLimits{100, 1000, InputKind::kRegularFileOrPipe});
    EXPECT_STREQ(piped.readLine(), "one");
    // The first two lines take 8 bytes. While "two" is handed out, reading ahead meets byte 101
    // inside the third line and fails, so that line is lost.
    EXPECT_STREQ(piped.readLine(), "two");
    EXPECT_EQ(piped.readLine(), nullptr);
    EXPECT_EQ(piped.error(), path + ": larger than 100 bytes");
    close(ends[0]);
}

}  // namespace
}  // namespace tembrix
