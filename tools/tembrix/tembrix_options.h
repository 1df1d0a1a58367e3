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
    std::optional<std::string> jackName;              // --name NAME: our JACK client's name
};

extern const char* const kTembrixUsage;

// The command line (argv[0] skipped). 0, or -1 with error naming the argument that is wrong.
// Qt's own options (-style Fusion, -platform offscreen, -reverse, ..., with one dash or two) are
// passed over, with their values: QApplication takes them out of argv when the window opens.
int parseTembrixOptions(int argc, const char* const* argv, TembrixOptions& options, std::string& error);

// How many words the Qt option at arg takes (itself and its value, 1 or 2); 0 when arg is none.
int qtOptionWords(const std::string& arg);

}  // namespace tembrix
