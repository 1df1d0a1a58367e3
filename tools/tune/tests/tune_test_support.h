#pragma once

// Helpers of the tembrix-tune tests: a private current folder, whole files, and runs of the tool.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tembrix::testing {

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string shippedTuning(const char* name) { return std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name; }

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// A shell line run in the current folder, its outputs caught in files beside it.
inline ToolRun runShell(const std::string& line) {
    const int status = std::system((line + " > tool.out 2> tool.err").c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWhole("tool.out"), readWhole("tool.err")};
    std::filesystem::remove("tool.out");
    std::filesystem::remove("tool.err");
    return run;
}

// The tool with arguments written as one shell line.
inline ToolRun runTool(const std::string& arguments) {
    return runShell(std::string("'") + TEMBRIX_TUNE_TOOL + "' " + arguments);
}

// Each test in a fresh temporary folder, removed afterwards.
class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "tembrix-tune-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(oldDir_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path oldDir_, dir_;
};

}  // namespace tembrix::testing
