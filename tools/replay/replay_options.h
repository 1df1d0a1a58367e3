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
    // Unset: the tune_file lines of the settings file, or without one every ".tux" of the current
    // folder (tuningFilesToLoad).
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

// What a "settings.txt" holds for a replay, read by the dialog's own reader (readSettingsFile), so
// with the same results and the same warnings (one per value not taken as written, "path:line:
// ..."): the values the command line has options for, the tuning files the dialog checks and the
// built-in synth's soundfont.
struct SettingsForReplay {
    ReplaySettings settings;
    std::vector<std::string> tuneFiles;  // the tune_file lines, in file order
    std::string soundfont;               // as written; empty when not set
    std::vector<std::string> warnings;
};

// 0, or -1 with error naming the file and why.
int readSettingsForReplay(const std::string& path, SettingsForReplay& file, std::string& error);
// The numeric values alone.
int readReplaySettings(const std::string& path, ReplaySettings& settings, std::vector<std::string>& warnings,
                       std::string& error);

// True when word names a recording a replay reads, as opposed to a tuning file: a regular file
// that is there and is named ".mid", ".midi" or ".hp" (any case) or begins as a MIDI file does.
bool namesRecording(const std::string& word);

// each field of over where set, else of base.
ReplaySettings overlay(const ReplaySettings& base, const ReplaySettings& over);

}  // namespace tembrix
