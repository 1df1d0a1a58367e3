#pragma once

#include <string>
#include <vector>

namespace tembrix {

// The "*.tux" files of the current folder in the order of the dialog's list: sorted ignoring
// case, names equal but for case in the order the folder lists them.
std::vector<std::string> tuningFilesHere();

// 0 when path loads as a tuning file; -1 with error naming it.
int checkTuningFile(const std::string& path, std::string& error);

}  // namespace tembrix
