// The command line's choices over the settings: ports by name, tuning files to check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay/core/tests/relay_fixture.h"

namespace tembrix {
namespace {

using CommandLineTest = RelayTest;

// Goes through the list from top to bottom, so the names come back in list order and a comparison
// with the result checks the order as well as the choice.
std::vector<std::string> checkedFiles(HeadlessHost& host) {
    std::vector<std::string> names;
    for (int i = 0; i < host.tuningFileCount(); ++i)
        if (host.tuningFileChecked(i)) names.push_back(host.tuningFileText(i));
    return names;
}

TEST_F(CommandLineTest, PortNamesOverTheSettingsChooseTheDevicesCaseAside) {
    test::writeFile("settings.txt", "in_port = 0\nout_port = -1\n");
    core->commandLine.inPort = keyboard->name();
    std::string upper = synth->name();
    // The cast to unsigned char comes first because std::toupper is undefined for a negative char,
    // which a device name with non-ASCII bytes can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    core->commandLine.outPort = upper;
    core->initDialog();
    EXPECT_EQ(core->settings().inPort, midisys::findInputDevice(keyboard->name()));
    EXPECT_EQ(core->settings().outPort, midisys::findOutputDevice(synth->name()));
    EXPECT_TRUE(host.messageBoxes.empty());
    // The combo box has to show the port chosen by name, since its selection is compared with the
    // setting's own index.
    EXPECT_EQ(host.comboSelection(dlg::kComboPortIn), core->settings().inPort);
}

TEST_F(CommandLineTest, APortNameThatIsNotThereIsShownWithThePortsThereAndTheSettingsStay) {
    test::writeFile("settings.txt", "in_port = 0\n");
    core->commandLine.inPort = "No Such Keyboard";
    core->initDialog();
    // An assertion that ends the test here, as the next line indexes the first message box.
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    const std::string& text = host.messageBoxes[0];
    // rfind from position 0 can match only at the start, so 0 means the text begins with this
    // sentence.
    EXPECT_EQ(text.rfind("There is no MIDI input port \"No Such Keyboard\". The input ports are:\n", 0), 0u) << text;
    // The line breaks and the indent around the name make sure the keyboard stands on a line of
    // its own.
    EXPECT_NE(text.find("\n  " + keyboard->name() + "\n"), std::string::npos) << text;
    EXPECT_EQ(core->settings().inPort, 0);
    EXPECT_NE(logText().find("ERROR: There is no MIDI input port \"No Such Keyboard\""), std::string::npos);
}

TEST_F(CommandLineTest, TuningFilesReplaceTheSettingsOnesAndAFileElsewhereJoinsTheList) {
    const std::string elsewhere = (std::filesystem::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux").string();
    test::writeFile("settings.txt", "in_port_name = " + keyboard->name() + "\nout_port_name = " + synth->name() +
                                        "\ntune_file = third.tux\n");
    test::writeFile("other.tux", "");
    // The file was written as other.tux, so the upper-case spelling has to find that entry case
    // aside.
    core->commandLine.tuningFiles = std::vector<std::string>{"OTHER.TUX", elsewhere};
    host.setTuningFileChecked(0, false);  // the fixture's list: initDialog lists the folder itself
    core->initDialog();
    // The order is the list's, not the command line's: elsewhere was given second but comes first.
    // third.tux, named in the settings, is no longer ticked.
    EXPECT_EQ(checkedFiles(host), (std::vector<std::string>{elsewhere, "other.tux"}));
    EXPECT_TRUE(core->beginRelay());
    EXPECT_EQ(core->engine().tunings.count(), 12) << "just5.tux loads from where it lies; other.tux is empty";
    core->OnStopRelay();
}

TEST_F(CommandLineTest, AnEmptyTuningsListChecksNoneAndTheNoticeSaysSo) {
    test::writeFile("settings.txt", "in_port_name = " + keyboard->name() + "\nout_port_name = " + synth->name() +
                                        "\ntune_file = third.tux\n");
    // A list that is given but empty still overrides the settings, so their third.tux must not be
    // ticked.
    core->commandLine.tuningFiles = std::vector<std::string>{};
    core->initDialog();
    EXPECT_TRUE(checkedFiles(host).empty());
    ASSERT_TRUE(core->beginRelay());
    // Only the end of the notice is compared, so other text may stand before it.
    EXPECT_TRUE(core->noticeText().ends_with(
        "\nNo tuning file is ticked: notes pass in equal temperament. Tick one or more in the list."))
        << core->noticeText();
    core->OnStopRelay();
}

}  // namespace
}  // namespace tembrix
