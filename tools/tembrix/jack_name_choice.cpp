/*
 * Settles the JACK client's name in two steps that share one warning text. The first clears that
 * text and the second appends to it, so the session step has to follow the plain choice, whose
 * result it takes as its fallback.
 */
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
    // file.jackName is looked at only after a successful read. An unreadable file, a missing name
    // and an empty one all give the default, with no warning.
    if (readSettingsFile(settingsPath, file, error) != 0 || !file.jackName || file.jackName->empty())
        return midisys::kDefaultJackClientName;
    const std::string problem = midisys::jackClientNameProblem(*file.jackName);
    if (problem.empty()) return *file.jackName;
    warning = settingsPath + ": jack_name: " + problem + "; the JACK client is named " +
              midisys::kDefaultJackClientName + ".\n";
    return midisys::kDefaultJackClientName;
}

std::string sessionJackClientName(const std::string& clientId, const std::string& otherwise, std::string& warning) {
    const std::string problem = midisys::jackClientNameProblem(clientId);
    if (!problem.empty()) {
        warning += "The session's client id " + clientId + " cannot name the JACK client (" + problem +
                   "); it is named " + otherwise + ".\n";
        return otherwise;
    }
    // Displacing the default name adds no line.
    if (otherwise != midisys::kDefaultJackClientName)
        warning += "Under the session manager the JACK client is named " + clientId + ", not " + otherwise + ".\n";
    return clientId;
}

}  // namespace tembrix
