// Ports by name: the exact name first, then the name ignoring case, and a message that lists
// what there is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/port_names.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"

namespace tembrix {
namespace {

// "keys" must give 2 although "Keys" at 1 already matches when case is ignored, so the whole list
// has to be searched for an exact name first.
TEST(PortNames, AnExactNameWinsOverAnEarlierOneThatDiffersOnlyInCase) {
    const std::vector<std::string> names = {"Piano", "Keys", "keys", "KEYS"};
    struct Case {
        const char* typed;
        int32_t device;
    };
    // "kEyS" has no exact match and takes the first of the three that fit ignoring case, index 1.
    // A trailing space or a mere prefix matches nothing.
    for (const Case& c : {Case{"keys", 2}, Case{"Keys", 1}, Case{"KEYS", 3}, Case{"kEyS", 1}, Case{"piano", 0},
                          Case{"Keys ", -1}, Case{"Key", -1}, Case{"", -1}})
        EXPECT_EQ(findPortByName(names, c.typed), c.device) << '"' << c.typed << '"';
}

// In UTF-8 the capital and small umlaut differ in their second byte, which is not folded, so the
// first search fails. In the second the umlaut bytes are equal and only "nit" against "NIT" needs
// folding.
TEST(PortNames, OnlyLettersAToZAreFoldedNotOtherBytes) {
    EXPECT_EQ(findPortByName({"Ünit"}, "ünit"), -1);
    EXPECT_EQ(findPortByName({"Ünit"}, "ÜNIT"), 0);
}

TEST(PortNames, TheDevicesOfTheMidiServicesAreFoundByNameAtTheirIndex) {
    auto keyboard = midisys::addVirtualInput("Port Names Test Keyboard");
    auto synth = midisys::addVirtualOutput("Port Names Test Synth");
    // The expected index is asked of the services, since other ports on the machine may be listed
    // too.
    EXPECT_EQ(findPortByName(PortDirection::kInput, "port names test keyboard"),
              midisys::findInputDevice(keyboard->name()));
    EXPECT_EQ(findPortByName(PortDirection::kOutput, "Port Names Test Synth"),
              midisys::findOutputDevice(synth->name()));
    // Directions are apart: an input is no output.
    EXPECT_EQ(findPortByName(PortDirection::kOutput, "Port Names Test Keyboard"), -1);
    const std::vector<std::string> inputs = listPortNames(PortDirection::kInput);
    // An ASSERT, so that a list of the wrong length ends the test before it is indexed.
    ASSERT_EQ(inputs.size(), midisys::inDeviceCount());
    EXPECT_EQ(inputs[static_cast<std::size_t>(midisys::findInputDevice(keyboard->name()))], keyboard->name());
}

TEST(PortNames, TheNotFoundMessageNamesThePortAndListsTheOnesThere) {
    EXPECT_EQ(portNotFoundText(PortDirection::kInput, "Keys", {"Tembrix In", "USB MIDI"}),
              "There is no MIDI input port \"Keys\". The input ports are:\n  Tembrix In\n  USB MIDI\n");
    EXPECT_EQ(portNotFoundText(PortDirection::kOutput, "Synth", {}),
              "There is no MIDI output port \"Synth\". There are no output ports at all.\n");
}

}  // namespace
}  // namespace tembrix
