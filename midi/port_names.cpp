/*
 * Lists the MIDI ports by name and turns a name into a device index. A name's position in the list
 * is its device index, so the list must keep its order and its gaps; the search and the error text
 * both work on such a list.
 */
#include "midi/port_names.h"

#include "platform/midi_services/midi_services.h"

namespace tembrix {
namespace {

// Changes A-Z only and leaves other bytes alone, so the result does not depend on the locale.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

}  // namespace

std::vector<std::string> listPortNames(PortDirection direction) {
    const bool input = direction == PortDirection::kInput;
    const int count = static_cast<int>(input ? midisys::inDeviceCount() : midisys::outDeviceCount());
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name;
        const midisys::Result result = input ? midisys::inDeviceName(i, name) : midisys::outDeviceName(i, name);
        // A device that left between the count and the name keeps its place, under no name.
        names.push_back(result == midisys::kOk ? name : "");
    }
    return names;
}

int32_t findPortByName(const std::vector<std::string>& names, const std::string& name) {
    // An empty name would otherwise match the empty entry of a device that has left.
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int32_t>(i);
    // A second pass, so an exact match further on wins: with "keys" and "Keys", the name "Keys"
    // gives 1 but "KEYS" gives 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalIgnoringCase(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

int32_t findPortByName(PortDirection direction, const std::string& name) {
    return findPortByName(listPortNames(direction), name);
}

std::string portNotFoundText(PortDirection direction, const std::string& name, const std::vector<std::string>& names) {
    const char* kind = direction == PortDirection::kInput ? "input" : "output";
    std::string text = "There is no MIDI " + std::string(kind) + " port \"" + name + "\".";
    if (names.empty()) return text + " There are no " + kind + " ports at all.\n";
    text += std::string(" The ") + kind + " ports are:\n";
    // Entries without a name are skipped, so the lines shown do not tell the device indexes.
    for (const std::string& port : names)
        if (!port.empty()) text += "  " + port + "\n";
    return text;
}

}  // namespace tembrix
