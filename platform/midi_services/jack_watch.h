#pragma once

#include <string>

// A JACK client of our own that watches the server, so that ports can tell whether the server
// they live on is still running. It connects on first use and again after a server has gone;
// it never starts a server. Any thread may call these.
namespace tembrix::midisys {

bool jackServerRunning();
bool jackPortExists(const std::string& fullName);

}  // namespace tembrix::midisys
