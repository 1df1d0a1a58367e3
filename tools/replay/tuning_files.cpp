/*
 * Picks a replay's tuning files from the first source that applies: explicit words, then the
 * settings file's lines, then the current folder. Sources are not merged, and one that applies but
 * yields nothing does not pass control to the next. Only the settings path produces warnings.
 */
#include "tools/replay/tuning_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "relay/core/tuning_files_here.h"

namespace tembrix {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> shippedPaths(const ShippedFiles& shipped) {
    std::vector<std::string> files;
    files.reserve(shipped.tunings.size());
    for (const fs::path& path : shipped.tunings) files.push_back(path.string());
    return files;
}

// Gives one entry per word, in the order given, repeats included. A word that neither exists nor
// names a shipped file is passed on unchanged, without a warning.
std::vector<std::string> givenFiles(const std::vector<std::string>& words, const ShippedFiles& shipped) {
    std::vector<std::string> files;
    for (const std::string& word : words) {
        std::error_code error;
        const bool there = fs::exists(word, error);
        const auto isShipped = [&word](const fs::path& path) { return path.filename() == word; };
        const auto found = std::find_if(shipped.tunings.begin(), shipped.tunings.end(), isShipped);
        files.push_back(!there && found != shipped.tunings.end() ? found->string() : word);
    }
    return files;
}

// The files that the settings' tune_file lines check in the list of its folder's tuning files.
TuningChoice checkedBySettings(const std::string& settingsPath, const std::vector<std::string>& tuneFiles,
                               const ShippedFiles& shipped) {
    const fs::path folder = fs::path(settingsPath).parent_path();
    std::error_code error;
    // An error in the comparison counts as "elsewhere", so names keep their folder: with
    // "sets/settings.txt", "just5.tux" becomes "sets/just5.tux".
    const bool here = folder.empty() || fs::equivalent(folder, ".", error);
    std::vector<std::string> names = listTuningFilesIn(folder.empty() ? fs::path(".") : folder);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(here ? name : (folder / name).string());
    // names and paths must stay parallel, since an index found in one picks from the other; hence
    // both are replaced together.
    if (names.empty()) {
        for (const fs::path& path : shipped.tunings) names.push_back(path.filename().string());
        paths = shippedPaths(shipped);
    }
    TuningChoice choice;
    // One flag per listed file, so two lines naming the same file load it once, and the list's
    // order decides the loading order, not that of the lines.
    std::vector<bool> checked(names.size(), false);
    const std::string where = folder.empty() ? std::string("the current folder") : folder.string();
    for (const std::string& line : tuneFiles) {
        const int item = findTuningFile(names, line);
        if (item >= 0) {
            checked[static_cast<std::size_t>(item)] = true;
            continue;
        }
        std::string warning = settingsPath;
        warning.append(": tune_file ").append(line).append(": no such tuning file in ").append(where);
        choice.warnings.push_back(warning.append("; the dialog leaves it unchecked, and so does the replay"));
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (checked[i]) choice.files.push_back(paths[i]);
    return choice;
}

}  // namespace

TuningChoice tuningFilesToLoad(const std::optional<std::vector<std::string>>& words, const std::string& settingsPath,
                               const std::vector<std::string>& tuneFiles, const ShippedFiles& shipped) {
    // An empty word list still counts as given and yields no files.
    if (words) return {givenFiles(*words, shipped), {}};
    if (!settingsPath.empty()) return checkedBySettings(settingsPath, tuneFiles, shipped);
    TuningChoice choice;
    choice.files = listTuningFilesHere();
    if (choice.files.empty()) choice.files = shippedPaths(shipped);
    return choice;
}

}  // namespace tembrix
