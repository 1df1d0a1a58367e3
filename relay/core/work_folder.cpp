#include "relay/core/work_folder.h"

#include <cstdio>
#include <system_error>

#include "platform/midi_services/midi_services.h"
#include "relay/core/tuning_files_here.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPatchList = "gm.lis";
constexpr const char* kSettingsFile = "settings.txt";

// Follows symbolic links, so a link to a file counts; a path that cannot be examined counts as no
// file.
bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Does not follow links, so even a link that leads nowhere counts as something there and is left
// alone.
bool isThere(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Copies from to folder/name unless something of that name is there. True when it copied.
bool copyNew(const fs::path& from, const fs::path& folder, FolderSetUp& setUp, std::string& error) {
    const fs::path to = folder / from.filename();
    if (isThere(to)) return false;
    std::error_code failure;
    if (!fs::copy_file(from, to, fs::copy_options::none, failure)) {
        // The name can be taken between the check above and the copy. copy_options::none then
        // refuses to replace it, and that counts as a file to keep, not as a failure.
        if (failure == std::errc::file_exists) return false;
        // False stands both for a kept file and for a failure; only a nonempty error tells the
        // caller which.
        error = "cannot copy " + from.string() + " to " + folder.string() + ": " + failure.message();
        return false;
    }
    setUp.copied.push_back(from.filename().string());
    return true;
}

// The tuning file the starter settings tick: kStarterTuning when the folder has it, else the
// first of the folder's own (a folder where the user just made "mine.tux"), else none.
std::string starterTuningIn(const fs::path& folder) {
    const std::vector<std::string> names = listTuningFilesIn(folder);
    for (const std::string& name : names)
        if (name == kStarterTuning) return name;
    return names.empty() ? "" : names.front();
}

// "settings.txt" made only when no file of that name exists (O_EXCL), so a settings file that
// appeared meanwhile is never replaced. The ports by name and role, never by index: our own input
// port and the MIDI mapper (the built-in synth), as the dialog's settings file writes them.
int writeStarterSettings(const fs::path& folder, std::string& error) {
    const fs::path path = folder / kSettingsFile;
    std::FILE* file = std::fopen(path.c_str(), "wx");
    if (file == nullptr) {
        if (isThere(path)) return 0;
        error = "cannot write " + path.string();
        return -1;
    }
    // New notes in tune, the steady choice and the sustain pedal: what a player wants from the
    // first note (an absent key keeps its old default of 0, so older folders play as before).
    bool ok = std::fprintf(file,
                           "%-14s= %4d\n"
                           "sustain       =    1\n"
                           "steady        =    1\n"
                           "attack        =    1\n"
                           "%-14s= %s\n",
                           "out_port", midisys::kMapper, "in_port_name", midisys::kOwnInputName) > 0;
    const std::string tuning = starterTuningIn(folder);
    if (!tuning.empty()) ok = ok && std::fprintf(file, "%-14s= %s\n", "tune_file", tuning.c_str()) > 0;
    if (std::fclose(file) != 0 || !ok) {
        error = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

}  // namespace

fs::path executableFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // An empty path means unknown, and findShippedFiles then skips the installed place.
    return error ? fs::path() : self.parent_path();
}

ShippedFiles shippedFilesIn(const fs::path& folder) {
    ShippedFiles shipped;
    // The patch list marks the folder: without it the result stays empty, even if there are
    // tunings.
    if (!isFile(folder / kPatchList)) return shipped;
    shipped.folder = folder;
    shipped.patchList = folder / kPatchList;
    for (const std::string& name : listTuningFilesIn(folder)) shipped.tunings.push_back(folder / name);
    return shipped;
}

ShippedFiles findShippedFiles(const fs::path& exeFolder) {
    if (!exeFolder.empty()) {
        ShippedFiles installed = shippedFilesIn((exeFolder / ".." / "share" / "tembrix").lexically_normal());
        if (!installed.folder.empty()) return installed;
    }
    // A program that runs from a build: the files of the source tree it was built from.
    const fs::path source = TEMBRIX_SOURCE_TREE;
    ShippedFiles shipped;
    if (!isFile(source / "relay" / "data" / kPatchList)) return shipped;
    shipped.folder = source;
    shipped.patchList = source / "relay" / "data" / kPatchList;
    for (const std::string& name : listTuningFilesIn(source / "tunings"))
        shipped.tunings.push_back(source / "tunings" / name);
    return shipped;
}

fs::path findManual(const fs::path& exeFolder) {
    const fs::path share = (exeFolder / ".." / "share").lexically_normal();
    if (!exeFolder.empty() && isFile(share / "doc" / "tembrix" / "README.md"))
        return share / "doc" / "tembrix" / "README.md";
    fs::path source = fs::path(TEMBRIX_SOURCE_TREE) / "README.md";
    if (isFile(source)) return source;
    if (!exeFolder.empty() && isFile(share / "man" / "man1" / "tembrix.1")) return share / "man" / "man1" / "tembrix.1";
    return {};
}

bool looksLikeWorkFolder(const fs::path& folder) {
    return isFile(folder / kSettingsFile) || !listTuningFilesIn(folder).empty();
}

bool chooseWorkFolder(const std::optional<fs::path>& dir, const fs::path& current, const char* xdgDataHome,
                      const char* home, FolderChoice& choice, std::string& error) {
    if (dir) {
        choice = {*dir, FolderReason::kDirOption};
        return true;
    }
    if (looksLikeWorkFolder(current)) {
        choice = {current, FolderReason::kCurrent};
        return true;
    }
    fs::path dataHome;
    if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute())
        dataHome = xdgDataHome;
    else if (home != nullptr && home[0] != '\0')
        dataHome = fs::path(home) / ".local" / "share";
    if (dataHome.empty()) {
        error =
            "no folder to work in: the current folder holds no settings.txt or tuning file, and neither "
            "XDG_DATA_HOME nor HOME is set (give one with --dir DIR)";
        return false;
    }
    choice = {dataHome / "tembrix", FolderReason::kDataHome};
    return true;
}

int prepareWorkFolder(const fs::path& folder, const ShippedFiles& shipped, FolderSetUp& setUp, std::string& error) {
    std::error_code failure;
    if (!fs::is_directory(folder, failure)) {
        if (isThere(folder)) {
            error = folder.string() + " is not a folder";
            return -1;
        }
        if (!fs::create_directories(folder, failure) && failure) {
            error = "cannot make the folder " + folder.string() + ": " + failure.message();
            return -1;
        }
        setUp.made = true;
    }
    const bool hadTunings = !listTuningFilesIn(folder).empty();
    if (!hadTunings) {
        for (const fs::path& tuning : shipped.tunings) {
            copyNew(tuning, folder, setUp, error);
            if (!error.empty()) return -1;
        }
    }
    if (!shipped.patchList.empty()) {
        copyNew(shipped.patchList, folder, setUp, error);
        if (!error.empty()) return -1;
    }
    if (!isThere(folder / kSettingsFile)) {
        // A folder that may not be written still works: the dialog then makes the same choice
        // in memory (a port is never taken by its index alone).
        if (writeStarterSettings(folder, setUp.starterError) == 0) setUp.wroteStarterSettings = true;
    }
    return 0;
}

}  // namespace tembrix
