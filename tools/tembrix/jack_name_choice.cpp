#include "tools/tembrix/jack_name_choice.h"

#include "platform/midi_services/jack_client.h"
#include "relay/core/settings_read.h"

namespace tembrix {

std::string chooseJackClientName(const std::optional<std::string>& option, const std::string& settingsPath,
                                 std::string& warning) {
    warning.clear();
    if (option) return *option;
    SettingsFile file;
    std::string error;
    if (readSettingsFile(settingsPath, file, error) != 0 || !file.jackName || file.jackName->empty())
        return midisys::kDefaultJackClientName;
    const std::string problem = midisys::jackClientNameProblem(*file.jackName);
    if (problem.empty()) return *file.jackName;
    warning = settingsPath + ": jack_name: " + problem + "; the JACK client is named " +
              midisys::kDefaultJackClientName + ".\n";
    return midisys::kDefaultJackClientName;
}

}  // namespace tembrix
