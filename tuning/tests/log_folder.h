#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "log/debug_log.h"
#include "testing/text_files.h"

namespace tembrix {

// Runs each test in a fresh folder of its own with the debug log "blah.dbg" opened anew there,
// so that the lines a test writes can be read back.
class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        old = std::filesystem::current_path();
        dir =
            std::filesystem::temp_directory_path() / ("tembrix-tuning-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        openLog(0);
    }
    void TearDown() override {
        closeLog();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    // Everything logged since the log was last opened anew; the log is then emptied.
    static std::string takeLog() {
        closeLog();
        std::string text = test::readFile("blah.dbg");
        openLog(0);
        return text;
    }

    std::filesystem::path old, dir;
};

}  // namespace tembrix
