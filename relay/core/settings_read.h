#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "relay/core/relay_settings.h"

namespace tembrix {

// What a settings file holds, as the one reader of settings files reads it: the dialog's
// readSettings and tembrix-replay's --settings both take their values from here, so the same
// text gives the same values everywhere.
struct SettingsFile {
    // The numeric keys the file sets (the last line of a key counts), by their row of
    // kNumericSettings, each already brought into its range (settingFromFile).
    std::array<std::optional<int32_t>, kNumericSettingCount> numbers{};
    std::vector<std::string> tuneFiles;  // every tune_file value, in file order
    std::optional<std::string> soundfont;
    std::optional<std::string> inPortName, outPortName;             // in_port_name, out_port_name
    std::optional<std::string> jackName;                            // jack_name
    std::optional<bool> guiShown;                                   // gui_shown, a switch
    std::vector<std::pair<std::string, std::string>> unrecognized;  // token and value of other lines
    // One per value that is not taken as it is written: "path:line: ...".
    std::vector<std::string> warnings;
    long lines = 0;        // lines read; 0 for an empty file
    bool missing = false;  // the file does not exist (a first run has none)

    std::optional<int32_t>& operator[](int32_t RelaySettings::*field) { return numbers.at(numericIndex(field)); }
};

// Reads the settings file at path (a regular file, at most 1 MB, lines of at most 1 MB). The
// whole file is read before anything is taken from it: 0, or -1 with error saying why nothing
// is (the file is missing, cannot be opened, is too large, or holds control characters, so is
// no text).
//
// The rules, for the dialog and the tools alike:
// - Lines are token = value; a line without "=" is ignored. Token and value lose the spaces at
//   their ends and are cut to 255 characters. Keys match ignoring the case of A-Z. A UTF-8 byte
//   order mark at the start is skipped, and carriage returns are dropped wherever they stand, as
//   in every text file the program reads: "1\r2" is the value 12.
// - A value in double quotes loses them (and then is cut); an opening quote that is never closed
//   is dropped alone, with a warning (the text after it is the value).
// - A number is an optional sign and digits after white space; what follows, after a space or a
//   tab, is a comment ("300 ms" is 300). A value that begins with no number ("nan", "x12") is not
//   taken: the setting keeps its value, with a warning. Text joined to the digits ("1.5",
//   "12abc") is read up to it, with a warning, and so is a number beyond the int32 range (300
//   digits), which stands at the range's end.
// - A value outside its setting's range is brought into it as the dialog takes it, with a
//   warning (settingFromFile).
int readSettingsFile(const std::string& path, SettingsFile& settings, std::string& error);

// A value from a settings file as the dialog takes it into a setting: a switch (0 or 1) is on for
// any value but 0, as its check box shows it; another setting with a range is clamped to the
// range's ends, as its setter clamps; a setting of any int32 takes the value as it is.
int32_t settingFromFile(const NumericSetting& setting, int32_t value);

}  // namespace tembrix
