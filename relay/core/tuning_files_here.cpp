#include "relay/core/tuning_files_here.h"

#include <filesystem>
#include <system_error>

#include "relay/core/settings_text.h"

namespace tembrix {
namespace {

bool isTuningFileName(const std::string& name) {
    if (name.size() < 4) return false;
    return equalsIgnoringCase(name.substr(name.size() - 4), ".tux");
}

}  // namespace

std::vector<std::string> listTuningFilesHere() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        std::string name = entry.path().filename().string();
        if (name[0] != '.' && isTuningFileName(name)) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace tembrix
