#include "log/debug_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"
#include "testing/case_name.h"
#include "testing/file_kinds.h"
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

// What may stand where the log goes, and what must become of it: never waited on, never
// written through, said on standard error; the program goes on without its log.
struct RefusedLogCase {
    const char* what;
    bool (*make)();  // false: cannot be made here (a device node needs root), skipped
    const char* why;
};

const RefusedLogCase kRefusedLogs[] = {
    {"Fifo", [] { return test::makeFifo("blah.dbg"); }, "a FIFO, not a regular file"},
    {"LinkToAFile",
     [] { return test::writeFile("target.txt", "keep me\n") && test::makeLink("target.txt", "blah.dbg"); },
     "a symbolic link, not a regular file"},
    {"LinkToNothing", [] { return test::makeLink("target.txt", "blah.dbg"); }, "a symbolic link, not a regular file"},
    {"Device", [] { return test::makeZeroDevice("blah.dbg"); }, "a character device, not a regular file"},
};

class RefusedLog : public DebugLogTest, public ::testing::WithParamInterface<RefusedLogCase> {};

TEST_P(RefusedLog, IsNeitherWaitedOnNorWrittenThroughAndIsSaidOnStandardError) {
    if (!GetParam().make()) GTEST_SKIP() << "cannot make it here";
    ::testing::internal::CaptureStderr();
    auto opened = std::async(std::launch::async, [] {
        openLog(0);
        logPrintf("never here\n");
        openLog(1);  // the reopen after a run: said once only
        return logIsOpen();
    });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int reader = ::open("blah.dbg", O_RDONLY | O_NONBLOCK);  // lets a stuck open go on
        opened.wait();
        if (reader >= 0) ::close(reader);
        ::testing::internal::GetCapturedStderr();
        FAIL() << "the open waited on blah.dbg";
    }
    EXPECT_FALSE(opened.get());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("blah.dbg: cannot write: ") + GetParam().why + "; going on without the debug log.\n");
    struct stat st {};
    ASSERT_EQ(lstat("blah.dbg", &st), 0);  // still what it was
    EXPECT_FALSE(S_ISREG(st.st_mode));
    const bool hadTarget = std::string(GetParam().what) == "LinkToAFile";
    EXPECT_EQ(fs::exists("target.txt"), hadTarget);  // a link that led nowhere still does
    if (hadTarget) {
        EXPECT_EQ(test::readFile("target.txt"), "keep me\n");
    }
}

INSTANTIATE_TEST_SUITE_P(DebugLog, RefusedLog, ::testing::ValuesIn(kRefusedLogs), test::CaseName());

TEST_F(DebugLogTest, ARegularFileIsEmptiedOnlyWhenOpenedAnew) {
    ASSERT_TRUE(test::writeFile("blah.dbg", "old line\n"));
    openLog(1);
    EXPECT_TRUE(logIsOpen());
    logPrintf("new line\n");
    EXPECT_EQ(logText(), "old line\nnew line\n");
    openLog(0);
    logPrintf("alone\n");
    closeLog();
    EXPECT_EQ(logText(), "alone\n");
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

// Lines of the process thread wait in their queue (nothing is written there) and come out in
// their place: before a later line of another thread, and each deferred text where it was asked.
TEST_F(DebugLogTest, ProcessThreadLinesComeOutInTheirPlaceBeforeLaterLinesOfOtherThreads) {
    openLog(0);
    logPrintf("before\n");
    std::thread([] {
        rt::ProcessThreadScope scope;
        logPrintf("cycle %d\n", 1);
        static const uint8_t payload[] = {'a', 'b', 'c'};
        logDeferred(
            [](const uint8_t* p, std::size_t n) {
                logWrite(reinterpret_cast<const char*>(p), n);
                logPrintf("!\n");
            },
            payload, sizeof payload);
        logWrite("raw\n", 4);
        EXPECT_EQ(logText(), "before\n");  // nothing written on the process thread
    }).join();
    logPrintf("after\n");
    closeLog();
    EXPECT_EQ(logText(), "before\ncycle 1\nabc!\nraw\nafter\n");
}

TEST_F(DebugLogTest, TheServiceWritesProcessThreadLinesAndReportsOverloads) {
    openLog(0);
    rt::startService();
    std::thread([] {
        rt::ProcessThreadScope scope;
        logPrintf("from the cycle\n");
        rt::countOverload(rt::Overload::kCycleLate);
    }).join();
    rt::runServiceTurn();
    const std::string text = logText();
    EXPECT_EQ(text.rfind("from the cycle\n", 0), 0u) << text;
    EXPECT_NE(text.find("GLITCH: a JACK cycle did not finish in time (xrun): 1 time(s) since the last report.\n"),
              std::string::npos)
        << text;
    rt::runServiceTurn();
    EXPECT_EQ(logText(), text);  // reported once
}

}  // namespace
}  // namespace tembrix
