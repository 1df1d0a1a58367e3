#pragma once

#include <string>
#include <vector>

namespace tembrix {

// The names of the ordinary, not hidden files of the current directory that match "*.tux"
// (the extension in any case), in the order the directory lists them.
std::vector<std::string> listTuningFilesHere();

}  // namespace tembrix
