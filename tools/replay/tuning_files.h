#pragma once

#include <string>

namespace tembrix {

// 0 when path loads as a tuning file; -1 with error naming it.
int checkTuningFile(const std::string& path, std::string& error);

}  // namespace tembrix
