#pragma once

#include <optional>
#include <string>
#include <vector>

#include "relay/core/work_folder.h"

namespace tembrix {

// The tuning files a replay loads, and what it has to say of them.
struct TuningChoice {
    std::vector<std::string> files;     // loaded in this order
    std::vector<std::string> warnings;  // "settings.txt: tune_file x.tux: ..."
};

// The tuning files a replay loads, as a live run checks them:
// - the --tunings words, when given: one that is not there, but names a shipped tuning file,
//   stands for that file;
// - else, with a settings file (settingsPath not empty), what its tune_file lines check in the
//   dialog: the tuning files of the settings file's folder (the shipped ones when it has none,
//   as such a folder gets them) that a line names, by its exact name or else in any case of A-Z,
//   in the dialog's order; none when no line names one. A line that names none there is a
//   warning, since the dialog leaves nothing checked for it;
// - else every ".tux" of the current folder, or the shipped ones when it has none.
// A file of the current folder goes by its name, as the dialog's list shows it.
TuningChoice tuningFilesToLoad(const std::optional<std::vector<std::string>>& words, const std::string& settingsPath,
                               const std::vector<std::string>& tuneFiles, const ShippedFiles& shipped);

}  // namespace tembrix
