#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "relay/core/relay_settings.h"

namespace tembrix {

// The dialog's numeric settings a replay runs with, each given or not, by its RelaySettings
// field (s[&RelaySettings::transitionMs] = 300); unset ones keep the dialog's start values. The
// timing values go through the dialog's setters; the others lie in their ranges.
class ReplaySettings {
public:
    std::optional<int32_t>& operator[](int32_t RelaySettings::*field) { return values_.at(numericIndex(field)); }
    const std::optional<int32_t>& operator[](int32_t RelaySettings::*field) const {
        return values_.at(numericIndex(field));
    }

private:
    std::array<std::optional<int32_t>, kNumericSettingCount> values_{};  // as kNumericSettings
};

struct ReplayOptions {
    std::string input;
    // Unset: every ".tux" of the current folder, or the shipped ones when it has none.
    std::optional<std::vector<std::string>> tunings;
    ReplaySettings settings;  // the command line's values
    std::string settingsFile;
    std::string outHex, outMid, outWav;
    bool report = false;
    bool help = false;
    bool version = false;
};

extern const char* const kReplayUsage;

// The command line (argv[0] skipped). 0, or -1 with error set.
int parseReplayOptions(int argc, const char* const* argv, ReplayOptions& options, std::string& error);

// The values of a "settings.txt" that the command line has options for, read by the dialog's own
// reader (readSettingsFile), so with the same results and the same warnings (one per value not
// taken as written, "path:line: ..."). 0, or -1 with error naming the file and why.
int readReplaySettings(const std::string& path, ReplaySettings& settings, std::vector<std::string>& warnings,
                       std::string& error);

// each field of over where set, else of base.
ReplaySettings overlay(const ReplaySettings& base, const ReplaySettings& over);

}  // namespace tembrix
