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
    std::ofstream("empty.tux");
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

TEST_F(ReadTuxFile, NotesFieldsThatHoldMoreThanANumberAndLinesThatEndEarly) {
    std::string text = "# a title\n12 cents\n" + dataLines(11, 0).substr(10);  // line 2: a bend with a word
    std::string full;
    for (int f = 0; f < 12; ++f) full += "     7";
    for (int j = 0; j < 7; ++j) {
        if (j == 0) text += "     7   1.5" + full.substr(12) + "\n";  // line 14, field 2
        else if (j == 5) text += "     3     3\n";                      // line 19 ends at column 12
        else text += full + "\n";
    }
    std::ofstream("odd.tux") << text;
    Tuning t;
    TuxFault fault;
    std::vector<TuxFault> notes;
    std::string title;
    ASSERT_EQ(readTuxFile("odd.tux", t, fault, &notes, &title), 0) << fault.what;
    EXPECT_EQ(title, "a title");
    EXPECT_EQ(t.bends[0], 12);
    EXPECT_EQ(t.weight(1, 1), 1);
    EXPECT_EQ(t.weight(2, 7), 0);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].line, 2);
    EXPECT_EQ(notes[0].what, "columns 1-8 hold \"12 cents\", read as 12");
    EXPECT_EQ(notes[1].line, 14);
    EXPECT_EQ(notes[1].what, "columns 7-12 hold \"   1.5\", read as 1");
    EXPECT_EQ(notes[2].line, 19);
    EXPECT_EQ(notes[2].what, "the line ends at column 12: fields 3 to 12 read as 0");
}

}  // namespace
}  // namespace tembrix
