// Reading tuning files with line numbers: the faults that stop a file and the notes on fields
// that read as less than they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tuning/tests/log_folder.h"
#include "tuning/tux_read.h"

namespace tembrix {
namespace {

class ReadTuxFile : public LogFolderTest {
protected:
    static std::string dataLines(int bends, int intervals) {
        std::string text = "# a title\n";
        for (int i = 0; i < bends; ++i) text += "     100\n";
        for (int i = 0; i < intervals; ++i) {
            for (int f = 0; f < 12; ++f) text += "     7";
            text += "\n";
        }
        return text;
    }
};

TEST_F(ReadTuxFile, NamesWhyAndWhereAFileCannotBeRead) {
    ASSERT_TRUE(std::ofstream("empty.tux"));
    std::ofstream("short_bends.tux") << dataLines(11, 0);
    std::ofstream("short_weights.tux") << dataLines(12, 6) << "# the end\n";
    std::filesystem::create_directory("folder.tux");
    const struct {
        const char* path;
        int line;
        const char* what;
    } cases[] = {
        {"missing.tux", 0, "cannot open: No such file or directory"},
        {"folder.tux", 0, "cannot open: Is a directory"},
        {"empty.tux", 0, "the file is empty"},
        {"short_bends.tux", 12, "the file ends after 11 data lines, in the bends"},
        {"short_weights.tux", 20, "the file ends after 18 data lines, in the interval weights"},
    };
    for (const auto& c : cases) {
        Tuning t;
        TuxFault fault;
        EXPECT_EQ(readTuxFile(c.path, t, fault), -1) << c.path;
        EXPECT_EQ(fault.line, c.line) << c.path;
        EXPECT_NE(fault.what.find(c.what), std::string::npos) << c.path << ": " << fault.what;
    }
}

// A field that holds more than a number is no number: the file is refused there. A line that ends
// before its last field is noted (its missing fields read 0).
TEST_F(ReadTuxFile, RefusesFieldsThatHoldMoreThanANumberAndNotesLinesThatEndEarly) {
    std::string full;
    for (int f = 0; f < 12; ++f) full += "     7";
    const std::string bends = dataLines(12, 0).substr(10);
    const std::string words = "# a title\n12 cents\n" + dataLines(11, 0).substr(10);  // line 2: a bend with a word
    const std::string fraction = "# a title\n" + bends + "     7   1.5" + full.substr(12) + "\n";  // line 14
    std::string early = "# a title\n" + bends;
    for (int j = 0; j < 7; ++j) early += j == 5 ? "     3     3\n" : full + "\n";  // line 19 ends at column 12
    const struct {
        const char* name;
        std::string text;
        int line;
        const char* what;
    } refused[] = {
        {"words.tux", words + full + "\n", 2, "\"12 cents\" in columns 1-8 is not a whole number"},
        {"fraction.tux", fraction, 14, "\"1.5\" in columns 7-12 is not a whole number"},
    };
    for (const auto& c : refused) {
        std::ofstream(c.name) << c.text;
        Tuning t;
        TuxFault fault;
        EXPECT_EQ(readTuxFile(c.name, t, fault), -1) << c.name;
        EXPECT_EQ(fault.line, c.line) << c.name;
        EXPECT_EQ(fault.what, c.what) << c.name;
    }
    std::ofstream("odd.tux") << early;
    Tuning t;
    TuxFault fault;
    std::vector<TuxFault> notes;
    std::string title;
    ASSERT_EQ(readTuxFile("odd.tux", t, fault, &notes, &title), 0) << fault.what;
    EXPECT_EQ(title, "a title");
    EXPECT_EQ(t.bends[0], 100);
    EXPECT_EQ(t.weight(2, 7), 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].line, 19);
    EXPECT_EQ(notes[0].what, "the line ends at column 12: fields 3 to 12 read as 0");
}

}  // namespace
}  // namespace tembrix
