#pragma once

#include <optional>
#include <string>
#include <vector>

#include "relay/core/work_folder.h"

namespace tembrix {

// The tuning files a replay loads: the --tunings words (one that is not there, but names a
// shipped tuning file, stands for that file), or without them every ".tux" of the current folder,
// or, when it has none, the shipped ones.
std::vector<std::string> tuningFilesToLoad(const std::optional<std::vector<std::string>>& words,
                                           const ShippedFiles& shipped);

}  // namespace tembrix
