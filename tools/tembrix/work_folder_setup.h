#pragma once

#include <optional>
#include <string>
#include <vector>

#include "relay/core/work_folder.h"
#include "tools/tembrix/tembrix_options.h"

namespace tembrix {

// The program's folder, set up and entered: chosen by the folder rule, made and given the
// shipped files it lacks, and made the current directory. Main thread, at start-up.
struct WorkFolderSetup {
    FolderChoice choice;
    FolderSetUp setUp;
    ShippedFiles shipped;
    // The --tunings words as the folder's list knows them: names of files in the folder, paths
    // of files elsewhere (absolute, since the program has left the folder it was started in).
    std::optional<std::vector<std::string>> tuningFiles;

    // What was chosen and done, as lines for the debug log and, when something was made, the
    // standard error stream.
    std::string report() const;
};

// 0, or -1 with error saying what stands in the way (a folder that cannot be made or entered,
// a --tunings file that is nowhere).
int setUpWorkFolder(const TembrixOptions& options, WorkFolderSetup& setup, std::string& error);

}  // namespace tembrix
