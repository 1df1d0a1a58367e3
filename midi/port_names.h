#pragma once

#include <cstdint>
#include <string>
#include <vector>

// MIDI ports by name: what a user types (--in, --out) or a file keeps, turned into the device
// index that MidiIo opens. The dialog's thread, or any thread that may list devices.
namespace tembrix {

enum class PortDirection { kInput, kOutput };

// The names of the devices there are now, in device index order (the MIDI mapper, output -1,
// is not among them).
std::vector<std::string> listPortNames(PortDirection direction);

// The device index of the port called name: the first whose name is name exactly, else the
// first equal to it ignoring the case of A-Z; -1 when none is.
int32_t findPortByName(PortDirection direction, const std::string& name);
int32_t findPortByName(const std::vector<std::string>& names, const std::string& name);

// What to tell the user when no port is called name: the name and the ports that there are,
// one per line, e.g. "There is no MIDI input port \"Keys\". The input ports are:\n  Tembrix In\n".
std::string portNotFoundText(PortDirection direction, const std::string& name, const std::vector<std::string>& names);

}  // namespace tembrix
