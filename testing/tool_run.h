#pragma once

// For the tests that run a program of tools/ as a user would: one run with its exit code and
// what it wrote (and case names for its tables, testing/case_name.h). Header-only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "testing/case_name.h"
#include "testing/text_files.h"

namespace tembrix::test {

struct ToolRun {
    int exitCode;  // -1: killed by a signal (a crash, or the timeout)
    std::string out;
    std::string err;
};

// program with arguments (one shell line) in the current folder, its output in tool.out and
// tool.err there; killed after timeoutSeconds, so that a tool that waits for ever fails.
inline ToolRun runTool(const std::string& program, const std::string& arguments, int timeoutSeconds = 60) {
    const std::string line = "timeout -s KILL " + std::to_string(timeoutSeconds) + " '" + program + "' " + arguments +
                             " > tool.out 2> tool.err";
    const int status = std::system(line.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code == 137 ? -1 : code, readFile("tool.out"), readFile("tool.err")};
}

}  // namespace tembrix::test
