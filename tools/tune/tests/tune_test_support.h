#pragma once

// Helpers of the tembrix-tune tests: a private current folder, whole files, and runs of the tool.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/temp_folder.h"
#include "testing/text_files.h"

namespace tembrix::testing {

using test::InTempFolder;
using test::readFile;
using test::writeFile;

inline std::string shippedTuning(const char* name) { return std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name; }

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// A shell line run in the current folder, its outputs caught in files beside it.
inline ToolRun runShell(const std::string& line) {
    const int status = std::system((line + " > tool.out 2> tool.err").c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("tool.out"), readFile("tool.err")};
    std::filesystem::remove("tool.out");
    std::filesystem::remove("tool.err");
    return run;
}

// The tool with arguments written as one shell line.
inline ToolRun runTool(const std::string& arguments) {
    return runShell(std::string("'") + TEMBRIX_TUNE_TOOL + "' " + arguments);
}

}  // namespace tembrix::testing
