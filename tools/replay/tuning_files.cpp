#include "tools/replay/tuning_files.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "relay/core/tuning_files_here.h"
#include "tools/replay/open_input.h"
#include "tuning/tuning_list.h"

namespace tembrix {

std::vector<std::string> tuningFilesHere() {
    std::vector<std::string> names = listTuningFilesHere();
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

int checkTuningFile(const std::string& path, std::string& error) {
    std::FILE* file = openInput(path, error);
    if (file == nullptr) return -1;
    std::fclose(file);
    TuningList scratch;
    if (scratch.addTunFile(path.c_str()) != 0) {
        error = path + ": not a tuning file (12 bend lines and 7 lines of interval weights expected)";
        return -1;
    }
    return 0;
}

}  // namespace tembrix
