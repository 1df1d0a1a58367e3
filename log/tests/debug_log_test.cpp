#include "log/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/text_files.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh temporary folder, since the log is always "blah.dbg" in the
// current directory.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("tembrix-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        closeLog();
        fs::current_path(old);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    static std::string logText() { return test::readFile("blah.dbg"); }
    fs::path old, dir;
};

TEST_F(DebugLogTest, OpeningAnewTwiceLeavesAnEmptyFile) {
    openLog(0);
    logPrintf("first %d\n", 1);
    openLog(0);
    closeLog();
    EXPECT_EQ(logText(), "");
}

TEST_F(DebugLogTest, AppendKeepsWhatTheFileHoldsAndLinesKeepTheirOwnEnds) {
    openLog(0);
    logPrintf("one\n");
    logPrintf("two\r\n");
    openLog(1);
    logPrintf("three %s\n", "x");
    closeLog();
    EXPECT_EQ(logText(), "one\ntwo\r\nthree x\n");
}

TEST_F(DebugLogTest, ClosingAClosedLogDoesNothingAndLinesAreDropped) {
    EXPECT_EQ(closeLog(), 0);
    logPrintf("dropped\n");
    EXPECT_FALSE(logIsOpen());
    EXPECT_FALSE(fs::exists("blah.dbg"));
}

TEST_F(DebugLogTest, ALogThatCannotBeOpenedLeavesNoLogAndTheProgramGoesOn) {
    fs::create_directory("blah.dbg");  // cannot be opened as a file, not even by root
    EXPECT_EQ(openLog(0), 0);
    EXPECT_FALSE(logIsOpen());
    logPrintf("nowhere\n");
}

TEST_F(DebugLogTest, LinesFromTwoThreadsStayWholeWhileTheLogIsReopened) {
    openLog(0);
    constexpr int kLines = 2000;
    auto writer = [](char tag) {
        for (int i = 0; i < kLines; ++i) logPrintf("%c line %04d of a writer thread\n", tag, i);
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    for (int i = 0; i < 50; ++i) openLog(1);  // the dialog's thread reopens while the callback writes
    a.join();
    b.join();
    closeLog();

    std::istringstream lines(logText());
    std::string line;
    int counts[2] = {0, 0};
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), std::string("A line 0000 of a writer thread").size()) << line;
        ASSERT_TRUE(line[0] == 'A' || line[0] == 'B') << line;
        ++counts[line[0] - 'A'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

}  // namespace
}  // namespace tembrix
