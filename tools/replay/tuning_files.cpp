/*
 * Turns the optional word list into paths, one per word and in the same order. An engaged but
 * empty list gives no files, since the fallbacks run only when the list is absent.
 */
#include "tools/replay/tuning_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "relay/core/tuning_files_here.h"

namespace tembrix {

std::vector<std::string> tuningFilesToLoad(const std::optional<std::vector<std::string>>& words,
                                           const ShippedFiles& shipped) {
    std::vector<std::string> files;
    if (!words) {
        files = listTuningFilesHere();
        if (files.empty())
            for (const std::filesystem::path& path : shipped.tunings) files.push_back(path.string());
        return files;
    }
    for (const std::string& word : *words) {
        // With an error_code exists() does not throw; a failed check counts as not there.
        std::error_code error;
        const bool there = std::filesystem::exists(word, error);
        // Only a bare file name can match.
        const auto isShipped = [&word](const std::filesystem::path& path) { return path.filename() == word; };
        const auto found = std::find_if(shipped.tunings.begin(), shipped.tunings.end(), isShipped);
        files.push_back(!there && found != shipped.tunings.end() ? found->string() : word);
    }
    return files;
}

}  // namespace tembrix
