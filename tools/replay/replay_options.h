#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tembrix {

// The dialog's choices a replay runs with; unset ones keep the dialog's start values.
struct ReplaySettings {
    std::optional<int32_t> retuneMs, sliceMs, backonMs;  // through the dialog's setters
    std::optional<int32_t> center, silent, eatChnPres;   // 0 or 1
    std::optional<int32_t> patch;                        // 0-127
};

struct ReplayOptions {
    std::string input;
    std::optional<std::vector<std::string>> tunings;  // unset: every ".tux" of the current folder
    ReplaySettings settings;                          // the command line's values
    std::string settingsFile;
    std::string outHex, outMid, outWav;
    bool report = false;
    bool help = false;
};

extern const char* const kReplayUsage;

// The command line (argv[0] skipped). 0, or -1 with error set.
int parseReplayOptions(int argc, const char* const* argv, ReplayOptions& options, std::string& error);

// The values of a "settings.txt" (token = value lines, keys as the dialog writes them; other keys
// are ignored). 0, or -1 with error naming the file (and the line of a bad value).
int readReplaySettings(const std::string& path, ReplaySettings& settings, std::string& error);

// each field of over where set, else of base.
ReplaySettings overlay(const ReplaySettings& base, const ReplaySettings& over);

}  // namespace tembrix
