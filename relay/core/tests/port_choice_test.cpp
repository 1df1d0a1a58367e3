// The MIDI ports by name: lists made from the devices there are, a stored name looked for at
// every start (the indexes move as other programs' ports come and go), a missing one shown and
// said, and the lists made again when ports come or go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "relay/core/tests/log_order.h"
#include "relay/core/tests/relay_fixture.h"

namespace tembrix {
namespace {

using Message = HeadlessHost::Message;
using Kind = HeadlessHost::Kind;

class PortChoiceTest : public RelayTest {
protected:
    void SetUp() override {
        RelayTest::SetUp();
        core->settings().inPortName = keyboard->name();
        core->settings().outPortName = synth->name();
    }
    // Handles the devices-changed notices that adding and dropping devices queued.
    void takeNotices() {
        while (host.peekMessage()) host.pumpMessage();
    }
    // The device the open input is: a message played reaches the relay only from it.
    bool relaysFrom(const std::shared_ptr<midisys::VirtualInput>& input) { return input->isOpen(); }
    std::string selectedIn() { return host.comboText(dlg::kComboPortIn, host.comboSelection(dlg::kComboPortIn)); }
    std::string selectedOut() { return host.comboText(dlg::kComboPortOut, host.comboSelection(dlg::kComboPortOut)); }
};

// The fault that made this: a restart reopened by index into a list that had changed, wiring
// the relay to another program's ports while the dialog still showed ours.
TEST_F(PortChoiceTest, ARestartAfterPortsCameAndWentReopensTheSamePortsByName) {
    ASSERT_TRUE(core->beginRelay());
    const int32_t before = core->settings().inPort;
    // Another keyboard comes, and ours is unplugged and plugged in again: it is listed after it.
    const auto other = midisys::addVirtualInput("Other Keys");
    const std::string name = keyboard->name();
    core->OnStopRelay();
    keyboard.reset();
    keyboard = midisys::addVirtualInput(name);
    takeNotices();
    ASSERT_NE(midisys::findInputDevice(name), before) << "the keyboard moved in the list";
    ASSERT_EQ(midisys::findInputDevice("Other Keys"), before) << "and another took its place";

    ASSERT_TRUE(core->beginRelay());
    EXPECT_TRUE(relaysFrom(keyboard));
    EXPECT_FALSE(relaysFrom(other));
    EXPECT_EQ(core->settings().inPort, midisys::findInputDevice(name));
    EXPECT_EQ(selectedIn(), name);
    EXPECT_EQ(selectedOut(), synth->name());
    EXPECT_EQ(core->noticeText(), "");
}

TEST_F(PortChoiceTest, ANameStoredWithoutAnIndexOpensItsPortAndANameIsMatchedIgnoringCaseAfterAnExactOne) {
    core->settings().inPort = 999;
    const auto shouting = midisys::addVirtualInput("LOUD KEYS");
    takeNotices();
    core->settings().inPortName = "loud keys";
    ASSERT_TRUE(core->beginRelay());
    EXPECT_TRUE(relaysFrom(shouting));
    EXPECT_EQ(core->settings().inPort, midisys::findInputDevice("LOUD KEYS"));
}

TEST_F(PortChoiceTest, AStoredPortThatIsNotThereIsListedAsNotFoundAndSaidInPlainWords) {
    core->settings().inPortName = "USB Keys";
    core->settings().outPortName = "Big Synth";
    const int32_t staleIn = core->settings().inPort;  // the index points at our keyboard: not taken
    EXPECT_FALSE(core->beginRelay()) << "no MIDI system here offers our own port to stand in";
    EXPECT_FALSE(relaysFrom(keyboard));
    EXPECT_EQ(core->settings().inPortName, "USB Keys") << "the choice stays for when it comes back";
    EXPECT_EQ(selectedIn(), "[not found] USB Keys");
    EXPECT_EQ(selectedOut(), "[not found] Big Synth");
    const std::vector<std::string>& ins = host.comboEntries(dlg::kComboPortIn);
    EXPECT_EQ(ins.back(), "[not found] USB Keys") << "after the ports there are";
    EXPECT_EQ(std::count(ins.begin(), ins.end(), keyboard->name()), 1);
    const std::string notice = core->noticeText();
    EXPECT_NE(notice.find("MIDI port in \"USB Keys\" is not there: relaying from \"Tembrix In\" until it comes back."),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("MIDI port out \"Big Synth\" is not there: playing through"), std::string::npos) << notice;
    // Our own port wants a JACK server: no box, the notice says so, and relaying waits for one.
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_NE(notice.find("No JACK server is running: relaying starts by itself as soon as one is there. Start JACK"),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("pw-jack tembrix"), std::string::npos) << notice;
    EXPECT_EQ(core->stopReason(), TembrixDlgCore::StopReason::kNoServer);
    EXPECT_NE(logText().find("MIDI port in \"Tembrix In\" did not open: No MIDI system is running for this port.\n"),
              std::string::npos)
        << "the plain words in the log";
    EXPECT_NE(core->settings().inPort, staleIn) << "the index of the name that is not there is not opened";
}

TEST_F(PortChoiceTest, ChoosingAPortStoresItsNameAndTheNotFoundEntryGoes) {
    core->settings().outPortName = "Big Synth";
    core->initDialog();
    takeNotices();
    EXPECT_EQ(selectedOut(), "[not found] Big Synth");
    const std::vector<std::string>& outs = host.comboEntries(dlg::kComboPortOut);
    const int entry = static_cast<int>(std::find(outs.begin(), outs.end(), synth->name()) - outs.begin());
    host.selectComboEntry(dlg::kComboPortOut, entry);
    core->OnSelchangePortOut();
    EXPECT_EQ(core->settings().outPortName, synth->name());
    EXPECT_EQ(core->settings().outPort, midisys::findOutputDevice(synth->name()));
    EXPECT_EQ(host.comboEntries(dlg::kComboPortOut).back().rfind("[not found]", 0), std::string::npos);
    EXPECT_EQ(selectedOut(), synth->name());
}

// The fault that made this: settings with device indexes alone (from before the names, or none
// at all) took whatever port stood at that index now, another program's as likely as not.
TEST_F(PortChoiceTest, AStoredIndexWithoutANameIsNotTakenAndTheNoticeSaysWhatStandsInItsPlace) {
    core->settings().inPortName.clear();
    core->settings().outPortName.clear();
    test::writeFile("settings.txt", "in_port = " + std::to_string(midisys::findInputDevice(keyboard->name())) +
                                        "\nout_port = " + std::to_string(midisys::findOutputDevice(synth->name())) +
                                        "\n");
    core->initDialog();
    EXPECT_EQ(core->settings().inPortName, midisys::kOwnInputName);
    EXPECT_EQ(core->settings().outPort, midisys::kMapper);
    EXPECT_EQ(selectedIn(), midisys::kOwnInputName);
    EXPECT_EQ(host.comboSelection(dlg::kComboPortOut), 0) << "the MIDI mapper";
    const std::string notice = core->noticeText();
    EXPECT_NE(notice.find("MIDI port in number " + std::to_string(midisys::findInputDevice(keyboard->name())) +
                          " of settings.txt has no name, and the port there now is \"" + keyboard->name() +
                          "\", which may be another program's: relaying from \"Tembrix In\" instead."),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("MIDI port out number " + std::to_string(midisys::findOutputDevice(synth->name())) +
                          " of settings.txt has no name"),
              std::string::npos)
        << notice;
    EXPECT_TRUE(core->settingsDirty()) << "what OK would save differs from the file";
    // Choosing a port keeps it by name from then on, and the notice has said its piece.
    const std::vector<std::string>& ins = host.comboEntries(dlg::kComboPortIn);
    host.selectComboEntry(dlg::kComboPortIn,
                          static_cast<int>(std::find(ins.begin(), ins.end(), keyboard->name()) - ins.begin()));
    core->OnSelchangePortIn();
    EXPECT_EQ(core->settings().inPortName, keyboard->name());
    EXPECT_EQ(core->noticeText().find("has no name"), std::string::npos) << core->noticeText();
}

// While relaying, ports coming and going make the lists again, the selection kept by name, and
// restart nothing while the ports relayed from and to are still there.
TEST_F(PortChoiceTest, PortsComingAndGoingWhileRelayingRenewTheListsKeepingTheChoice) {
    host.postCommand(dlg::kStartRelay);
    std::shared_ptr<midisys::VirtualInput> later;
    host.at(kT0 + 10, [&] { later = midisys::addVirtualInput("Plugged In Later"); });
    host.at(kT0 + 20, [&] {
        const auto& ins = host.comboEntries(dlg::kComboPortIn);
        EXPECT_NE(std::find(ins.begin(), ins.end(), "Plugged In Later"), ins.end())
            << "a keyboard plugged in later is listed";
        EXPECT_EQ(selectedIn(), keyboard->name());
        EXPECT_TRUE(host.queued().empty()) << "nothing restarts";
        later->rename("Renamed Keys");
    });
    host.at(kT0 + 30, [&] {
        const auto& ins = host.comboEntries(dlg::kComboPortIn);
        EXPECT_NE(std::find(ins.begin(), ins.end(), "Renamed Keys"), ins.end());
        EXPECT_EQ(std::find(ins.begin(), ins.end(), "Plugged In Later"), ins.end());
        host.postCommand(dlg::kCancel);
    });
    EXPECT_EQ(host.runModal(), dlg::kResultCancel);
    EXPECT_EQ(countOf(logText(), "This is CTembrixDlg::OnStartRelay()"), 1);
}

// The keyboard is unplugged while relaying: the run stops as a stop does (its recording kept as a
// take), the notice says so (no box), and once a port of that name is back, relaying starts
// again by itself on it.
TEST_F(PortChoiceTest, ThePortRelayedFromGoingAwayStopsTheRunKeepingItsRecordingAndItResumesWhenBack) {
    host.postCommand(dlg::kStartRelay);
    std::shared_ptr<midisys::VirtualInput> again;
    host.at(kT0, [&] { play(0, {0x90, 60, 100}); });
    host.at(kT0 + 10, [&] { keyboard->vanish(); });
    host.at(kT0 + 20, [&] {
        EXPECT_EQ(core->pumping(), 0);
        EXPECT_EQ(takesHere().size(), 1u) << "the run's recording is kept";
        EXPECT_NE(test::readFile("blahq.hp").find("90 5:0 64"), std::string::npos);
        EXPECT_EQ(core->noticeText(), "The MIDI input device \"" + keyboard->name() +
                                          "\" is gone. Relaying has stopped; the recording is saved. It starts "
                                          "again by itself when the device is back.");
        again = midisys::addVirtualInput(keyboard->name());  // plugged in again
    });
    host.at(kT0 + 30, [&] {
        EXPECT_EQ(core->pumping(), 1) << "relaying again by itself";
        EXPECT_TRUE(again->isOpen());
        EXPECT_EQ(core->noticeText(), "");
        host.postCommand(dlg::kCancel);
    });
    EXPECT_EQ(host.runModal(), dlg::kResultCancel);
    EXPECT_TRUE(host.messageBoxes.empty()) << "a box would hold the dialog until someone closes it";
    EXPECT_EQ(countOf(logText(), "This is CTembrixDlg::OnStartRelay()"), 2);
}

// A source of ports that offers its one output to the MIDI mapper, as the built-in synth does;
// it offers nothing once the test is over.
std::atomic<bool> ownSynthOffered{false};
class OwnSynthBackend : public midisys::MidiBackend {
public:
    void listInputs(std::vector<std::string>&) override {}
    void listOutputs(std::vector<std::string>& names) override {
        if (ownSynthOffered) names.push_back("Own Synth");
    }
    std::unique_ptr<midisys::InputPort> openInput(int, const std::string&, midisys::InputSink&,
                                                  midisys::Result& error) override {
        error = midisys::kBadDeviceId;
        return nullptr;
    }
    std::unique_ptr<midisys::OutputPort> openOutput(int, const std::string&, midisys::Result& error) override {
        error = midisys::kBadDeviceId;
        return nullptr;
    }
    int mapperOutput(const std::vector<std::string>& outputs) override { return outputs.empty() ? -1 : 0; }
};

TEST_F(PortChoiceTest, TheDeviceTheMapperOpensForItselfIsListedOnceAsTheMappersEntry) {
    ownSynthOffered = true;
    midisys::registerBackend(std::make_unique<OwnSynthBackend>());
    core->settings().outPortName = "Own Synth";
    core->initDialog();
    ownSynthOffered = false;
    const std::vector<std::string>& outs = host.comboEntries(dlg::kComboPortOut);
    EXPECT_EQ(outs.front(), "Own Synth");
    EXPECT_EQ(std::count(outs.begin(), outs.end(), "Own Synth"), 1);
    EXPECT_EQ(host.comboSelection(dlg::kComboPortOut), 0) << "the name chosen is the mapper's entry";
}

}  // namespace
}  // namespace tembrix
