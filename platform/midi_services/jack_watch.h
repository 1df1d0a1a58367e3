#pragma once

#include <cstdint>
#include <string>

// A JACK client of our own that watches the server, so that ports can tell whether the server
// they live on is still running, and that hears other clients' ports come, go and be renamed
// (the devices-changed notice of midi_services.h). It connects on first use and again after a
// server has gone; it never starts a server. Any thread may call these.
namespace tembrix::midisys {

bool jackServerRunning();
bool jackPortExists(const std::string& fullName);
// Which server is running: a number that changes whenever the server went away and another
// came; 0 when none runs. Clients made under one generation must not be closed under another
// (libjack crashes unregistering ports of a server that has gone).
uint64_t jackServerGeneration();

}  // namespace tembrix::midisys
