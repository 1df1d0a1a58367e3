#include "tuning/tun_lines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/thread_locale.h"
#include "text/line_reader.h"

namespace tembrix {
namespace {

TEST(CountNonSpace, CountsEverythingButSpacesTabsIncluded) {
    EXPECT_EQ(countNonSpace(""), 0);
    EXPECT_EQ(countNonSpace("    "), 0);
    EXPECT_EQ(countNonSpace(" a b "), 2);
    EXPECT_EQ(countNonSpace("\t \t"), 2);
}

struct ColumnsCase {
    const char* line;
    int first, last;  // 0-based, inclusive
    int result;
    const char* copied;
};

TEST(CopyColumns, CopiesInclusiveColumnsAndRefusesFieldsPastTheEnd) {
    const ColumnsCase cases[] = {
        {"abcdef", 1, 3, 3, "bcd"}, {"abc", 1, 10, 2, "bc"},  // stops early at the end of the line
        {"abc", 2, 2, 1, "c"},      {"abc", 2, 1, 0, ""},     // last == first - 1: nothing to copy
        {"abc", 2, 0, -1, ""},                                // last < first - 1
        {"abc", 3, 5, -1, ""},                                // column 3 is the terminating zero
        {"", 0, 0, -1, ""},
    };
    for (const ColumnsCase& c : cases) {
        char buffer[32] = "stale";
        EXPECT_EQ(copyColumns(c.line, c.first, c.last, buffer), c.result) << c.line << " " << c.first << ".." << c.last;
        EXPECT_STREQ(buffer, c.copied) << c.line << " " << c.first << ".." << c.last;
    }
}

struct FieldCase {
    const char* line;
    int first, last;  // 1-based, inclusive
    int32_t value;
};

const FieldCase kFieldCases[] = {
    {"   -1121", 1, 8, -1121},
    {"   -1121 major third", 1, 8, -1121},  // text after the columns is ignored
    {"        160", 1, 8, 0},               // the number begins in column 9
    {"123456789", 1, 8, 12345678},          // a 9-digit bend keeps its first 8 characters
    {"  +42xyz", 1, 8, 42},
    {"\t\v\f7", 1, 8, 7},
    {"abc", 1, 8, 0},
    {"-", 1, 8, 0},
    {"- 5", 1, 8, 0},
    {"     1     2     3", 7, 12, 2},
    {"     1     2", 13, 18, 0},  // a field past the end of the line
    {"  1.5", 1, 8, 1},           // no decimals, whatever the locale says
    {"2147483647", 1, 10, INT32_MAX},
    {"2147483648", 1, 10, INT32_MAX},  // saturates instead of overflowing
    {"-2147483648", 1, 11, INT32_MIN},
    {"99999999999999999999999", 1, 23, INT32_MAX},
    {"-99999999999999999999999", 1, 24, INT32_MIN},
};

TEST(FieldInt, ReadsOnlyItsOwnColumnsAsDecimalAndSaturates) {
    for (const FieldCase& c : kFieldCases)
        EXPECT_EQ(fieldInt(c.line, c.first, c.last), c.value) << '"' << c.line << "\" " << c.first << ".." << c.last;
}

TEST(FieldInt, FieldWiderThanItsBufferKeepsItsFirstCharacters) {
    std::string line(300, '1');
    EXPECT_EQ(fieldInt(line.c_str(), 1, 300), INT32_MAX);
    // The 128-byte buffer holds 127 characters and the terminating zero.
    EXPECT_EQ(fieldInt((std::string(126, ' ') + "5").c_str(), 1, 300), 5);
    EXPECT_EQ(fieldInt((std::string(127, ' ') + "5").c_str(), 1, 300), 0);
    EXPECT_EQ(fieldInt((std::string(129, ' ') + "5").c_str(), 4, 300), 5);  // from column 4
}

TEST(FieldInt, GivesTheSameValuesUnderADecimalCommaLocale) {
    const test::ThreadLocale german(LC_ALL_MASK, "de_DE.UTF-8");
    if (!german.installed()) GTEST_SKIP() << "no de_DE locale";
    for (const FieldCase& c : kFieldCases) EXPECT_EQ(fieldInt(c.line, c.first, c.last), c.value);
}

TEST(NextDataLine, SkipsEmptyHashAndSpaceLinesButNotSpaceHashOrTabs) {
    std::string path = ::testing::TempDir() + "next_data_line.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\n#comment\n    \n # data\r\n\t\n#\nlast", f);
    std::fclose(f);

    LineReader reader(path.c_str());
    std::vector<std::string> lines;
    while (const char* line = nextDataLine(reader)) lines.emplace_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{" # data", "\t", "last"}));
}

}  // namespace
}  // namespace tembrix
