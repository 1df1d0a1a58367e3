#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tembrix {

// The command line of tembrix.
struct TembrixOptions {
    bool help = false;
    bool version = false;
    bool noGui = false;                               // relay without a window until a signal ends it
    std::string screenshot;                           // --screenshot FILE.png
    std::optional<std::string> dir;                   // --dir DIR: the folder to work in
    std::string inPort, outPort;                      // --in NAME, --out NAME; empty: the settings' devices
    std::optional<std::vector<std::string>> tunings;  // --tunings FILE...: the files to check
};

extern const char* const kTembrixUsage;

// The command line (argv[0] skipped). 0, or -1 with error naming the argument that is wrong.
int parseTembrixOptions(int argc, const char* const* argv, TembrixOptions& options, std::string& error);

}  // namespace tembrix
