#pragma once

#include <string>
#include <vector>

namespace tembrix {

// What the command line of tembrix-tune asks for.
struct TuneOptions {
    enum class Command { kNone, kMake, kFromScl, kToScl, kShow };

    Command command = Command::kNone;
    bool help = false;
    bool version = false;
    std::string input;          // from-scl: the .scl; to-scl and show: the .tux
    std::string output;         // -o
    std::string ratios, cents;  // make: one of them
    bool hasRatios = false, hasCents = false;
    std::string name, about;  // make, from-scl: the header's title and description
    bool hasName = false;
    std::vector<std::string> just;  // make, from-scl, show: more ratios the rule counts as just
    std::string kbm;                // from-scl
    std::string root;               // from-scl: the pitch class of 1/1 without a mapping
    std::string key;                // show: the key to show
    bool flats = false;             // show: name the black keys with flats
};

extern const char* const kTuneUsage;

// The command line (argv[0] skipped). 0, or -1 with error set (a usage error).
int parseTuneOptions(int argc, const char* const* argv, TuneOptions& options, std::string& error);

}  // namespace tembrix
