#pragma once

#include <optional>
#include <string>

namespace tembrix {

// Our JACK client's name: --name (checked already), else jack_name of the settings file at
// settingsPath, else "Tembrix". A jack_name that JACK cannot take is passed over, with warning
// saying why ("" when there is nothing to say). The settings file is read by the one reader of
// settings files; one that cannot be read gives no name here (the dialog says why).
std::string chooseJackClientName(const std::optional<std::string>& option, const std::string& settingsPath,
                                 std::string& warning);

// Under a session manager: the session's client id, unless JACK cannot take it (then otherwise,
// the name chosen above). What is passed over is added to warning as a line.
std::string sessionJackClientName(const std::string& clientId, const std::string& otherwise, std::string& warning);

}  // namespace tembrix
