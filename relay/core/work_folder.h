#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The one folder Tembrix works in (settings.txt, the recording, the debug log, the tuning files
// and "gm.lis" it lists), which one that is, and the shipped files that a new folder starts
// with. Run at start-up on the main thread, before the program changes into the folder.
namespace tembrix {

// The tuning files and the patch list that come with the program.
struct ShippedFiles {
    std::vector<std::filesystem::path> tunings;  // the "*.tux", in the tuning file order
    std::filesystem::path patchList;             // "gm.lis"; empty when none was found
    std::filesystem::path folder;                // where they were found; empty when nowhere
};

// The folder of the running program's executable.
std::filesystem::path executableFolder();

// The shipped files of the installation, share/tembrix beside the executable's bin/ (that is
// ../share/tembrix from the executable's folder), when it holds "gm.lis"; else those of the
// source tree the program was built from (tunings/ and relay/data/), when it is still there.
ShippedFiles findShippedFiles(const std::filesystem::path& executableFolder);
// The same from a share/tembrix-like folder: its "*.tux" and its "gm.lis".
ShippedFiles shippedFilesIn(const std::filesystem::path& folder);

// The manual that Help > "Tembrix manual" opens: the README installed in share/doc/tembrix beside
// the executable's bin/, else the README.md of the source tree the program was built from, else
// the installed man page tembrix.1; empty when there is none.
std::filesystem::path findManual(const std::filesystem::path& executableFolder);

// True when folder holds a "settings.txt" or a tuning file ("*.tux", any case), which makes it a
// folder that Tembrix works in.
bool looksLikeWorkFolder(const std::filesystem::path& folder);

enum class FolderReason {
    kDirOption,  // --dir DIR
    kCurrent,    // the current folder looks like a work folder
    kDataHome,   // $XDG_DATA_HOME/tembrix, else ~/.local/share/tembrix
};

struct FolderChoice {
    std::filesystem::path folder;
    FolderReason reason = FolderReason::kDirOption;
};

// The rule: dir when given; else current when it looks like a work folder; else "tembrix" in
// the user's data folder: xdgDataHome when it is an absolute path (the XDG rule: a relative one
// is ignored), else home/.local/share. False with error set when neither is known.
bool chooseWorkFolder(const std::optional<std::filesystem::path>& dir, const std::filesystem::path& current,
                      const char* xdgDataHome, const char* home, FolderChoice& choice, std::string& error);

// What prepareWorkFolder did, for the log.
struct FolderSetUp {
    bool made = false;                // the folder did not exist
    std::vector<std::string> copied;  // names of the shipped files copied in
    bool wroteStarterSettings = false;
    std::string starterError;  // why the starter settings could not be written; empty when they were
};

// The settings a folder without "settings.txt" starts with: input from our own port "Tembrix In",
// output to the built-in synth (the MIDI mapper), both by name or role and never by index, and
// 5-limit just intonation ticked (the folder's first tuning file when it has its own and not
// this one).
inline constexpr const char* kStarterTuning = "just5.tux";

// Makes folder (and its parents) when it is missing; copies the shipped tuning files in when it
// holds none and "gm.lis" when it has none; and whenever it has no "settings.txt", writes the
// starter settings. Never replaces a file that exists. 0, or -1 with error naming what failed
// (what was done before stays); starter settings that cannot be written are no failure
// (setUp.starterError says why).
int prepareWorkFolder(const std::filesystem::path& folder, const ShippedFiles& shipped, FolderSetUp& setUp,
                      std::string& error);

}  // namespace tembrix
