#pragma once

// Whole files as text, and a text's lines: for tests that lay out the files a program reads and
// read what it wrote. Header-only, below every layer, so the tests of any folder may use it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tembrix::test {

// The bytes of the file at path; "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file at path with exactly these bytes; false when it could not be written.
inline bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

// The lines of a text, without their line ends (LF or CR LF).
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tembrix::test
