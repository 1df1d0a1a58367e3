#include "tools/replay/tuning_files.h"

#include <cstdio>

#include "tools/replay/open_input.h"
#include "tuning/tuning_list.h"

namespace tembrix {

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
