/*
 * Settles which folder the program works in, fills it and makes it the current directory.
 * setUpWorkFolder notes the starting folder first, because relative --dir and --tunings words are
 * meant from there, then chooses the folder, prepares it with the shipped files, resolves the
 * tuning words and enters it last. Each step fills its part of WorkFolderSetup, and report() later
 * turns those results into text; after a failure the struct may be only partly filled.
 */
#include "tools/tembrix/work_folder_setup.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tembrix {
namespace {

namespace fs = std::filesystem;

// With the error_code overload, a path that is missing or cannot be examined gives false instead
// of an exception.
bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Compares the folders themselves, not their spelling, so a symbolic link to the work folder
// counts as the same one. An error counts as different.
bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// A --tunings word: a file as given (from the folder the program was started in), else a name
// in the work folder.
bool tuningFileFor(const std::string& word, const fs::path& started, const fs::path& folder, std::string& entry,
                   std::string& error) {
    // An absolute word replaces the starting folder here: /x/b.tux stays /x/b.tux.
    const fs::path given = started / word;
    if (isFile(given)) {
        // Started in /home/u with work folder /home/u/w, the word w/a.tux becomes a.tux, and
        // ../b.tux becomes /home/b.tux.
        entry = sameFolder(given.parent_path(), folder) ? given.filename().string()
                                                        : fs::absolute(given).lexically_normal().string();
        return true;
    }
    if (isFile(folder / word)) {
        entry = word;
        return true;
    }
    error = "--tunings: there is no tuning file " + word + " (neither here nor in " + folder.string() + ")";
    return false;
}

const char* reasonText(FolderReason reason) {
    switch (reason) {
    case FolderReason::kDirOption: return "given with --dir";
    case FolderReason::kCurrent: return "the current folder, which holds settings.txt or tuning files";
    case FolderReason::kDataHome: return "the user's data folder";
    }
    return "";
}

}  // namespace

int setUpWorkFolder(const TembrixOptions& options, WorkFolderSetup& setup, std::string& error) {
    std::error_code failure;
    const fs::path started = fs::current_path(failure);
    if (failure) {
        error = "cannot tell the current folder: " + failure.message();
        return -1;
    }
    std::optional<fs::path> dir;
    if (options.dir) dir = (started / *options.dir).lexically_normal();
    if (!chooseWorkFolder(dir, started, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), setup.choice, error))
        return -1;
    setup.shipped = findShippedFiles(executableFolder());
    if (prepareWorkFolder(setup.choice.folder, setup.shipped, setup.setUp, error) != 0) return -1;
    if (options.tunings) {
        setup.tuningFiles.emplace();
        for (const std::string& word : *options.tunings) {
            std::string entry;
            // Comes after prepareWorkFolder, so a word may name a tuning file that was only just
            // copied in.
            if (!tuningFileFor(word, started, setup.choice.folder, entry, error)) return -1;
            setup.tuningFiles->push_back(entry);
        }
    }
    // Changes the directory for the whole process, so relative paths mean the work folder from
    // here on.
    fs::current_path(setup.choice.folder, failure);
    if (failure) {
        error = "cannot work in " + setup.choice.folder.string() + ": " + failure.message();
        return -1;
    }
    return 0;
}

std::string WorkFolderSetup::report() const {
    std::string text = "Working in " + choice.folder.string() + " (" + reasonText(choice.reason) + ").\n";
    if (setUp.made) text += "Made the folder " + choice.folder.string() + ".\n";
    if (!setUp.copied.empty()) {
        text += "Copied in from " + shipped.folder.string() + ":";
        for (const std::string& name : setUp.copied) text += " " + name;
        text += ".\n";
    }
    if (shipped.folder.empty())
        text += "Found no shipped tuning files or gm.lis (share/tembrix beside the program's bin/ has none).\n";
    if (setUp.wroteStarterSettings)
        text +=
            "Wrote settings.txt for a first start: input from our own port \"Tembrix In\", output to the "
            "built-in synth.\n";
    if (!setUp.starterError.empty())
        text += "No settings.txt, and the first start's one could not be written (" + setUp.starterError +
                "): input from \"Tembrix In\", output to the built-in synth.\n";
    return text;
}

}  // namespace tembrix
