// The MIDI ports by name: the device lists on screen, the choice of the user, and at every start
// the devices that the stored names stand for now (device indexes change as other programs' ports
// come and go). Dialog's thread, but for the devices-changed notice.
#include <climits>
#include <string>
#include <vector>

#include "log/debug_log.h"
#include "midi/port_names.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/server_watch.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {
namespace {

constexpr const char* kNotFoundPrefix = "[not found] ";

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The listed name of a device index, or empty.
std::string nameAt(const std::vector<std::string>& names, int32_t device) {
    if (device < 0 || static_cast<std::size_t>(device) >= names.size()) return "";
    return names[static_cast<std::size_t>(device)];
}

}  // namespace

// The entry of a list that a stored choice stands for: by its name when one is stored (exactly,
// else ignoring case, as findPortByName), else by its device index; -1 when none.
int TembrixDlgCore::entryFor(const std::vector<PortEntry>& entries, const std::string& name, int32_t device) {
    if (name.empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].device == device && entries[i].device != kNoDevice) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const PortEntry& entry : entries) names.push_back(entry.name);
    return findPortByName(names, name);
}

// One list again from the devices there are now: the input list as the devices come, the output
// list with the MIDI mapper first (the device that the mapper opens for itself, the built-in
// synth, is not listed a second time: the mapper's entry names it), and a stored port that is not
// there as "[not found] NAME" at the end. The selection follows the stored choice.
void TembrixDlgCore::fillPortList(bool input) {
    const int id = input ? dlg::kComboPortIn : dlg::kComboPortOut;
    std::vector<PortEntry>& entries = input ? inEntries_ : outEntries_;
    const std::vector<std::string> names = listPortNames(input ? PortDirection::kInput : PortDirection::kOutput);
    entries.clear();
    host.resetComboEntries(id);
    auto add = [&](const std::string& text, int32_t device, const std::string& name) {
        host.addComboEntry(id, text);
        entries.push_back({device, name});
    };
    if (names.empty()) add(input ? "[no MIDI in]" : "[no MIDI out]", 0, "");
    int mapperOwn = -1;
    if (!input) {
        mapperOwn = midisys::mapperOwnDevice();
        std::string mapperName;
        const bool named = midisys::outDeviceName(midisys::kMapper, mapperName) == midisys::kOk;
        add(named ? mapperName : "[not found]", midisys::kMapper, nameAt(names, mapperOwn));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (static_cast<int>(i) == mapperOwn) continue;
        add(names[i].empty() ? "[not found]" : names[i], static_cast<int32_t>(i), names[i]);
    }
    const std::string& wanted = input ? m_inPortName : m_outPortName;
    if (!wanted.empty() && entryFor(entries, wanted, kNoDevice) < 0) add(kNotFoundPrefix + wanted, kNoDevice, wanted);
    host.selectComboEntry(id, entryFor(entries, wanted, input ? m_selInPort : m_selOutPort));
}

void TembrixDlgCore::fillPortLists() {
    fillPortList(true);
    fillPortList(false);
}

// Ports are kept by name. A device index without one (settings from before the names, or none
// at all) was stored from a list that is gone, and the port at that index now may well be another
// program's: it is taken only when the port there has no name either, as the list had then (an
// entry without a name is stored so). Otherwise the input relays from our own port and the output
// plays to the MIDI mapper (the built-in synth), and when the settings file chose the index the
// notice says so.
void TembrixDlgCore::keepPortsByName() {
    const auto untrusted = [](const char* port, int32_t index, const std::string& there, const std::string& instead) {
        return std::string(port) + " number " + std::to_string(index) + " of settings.txt has no name, and the port " +
               "there now is " + quoted(there) + ", which may be another program's: " + instead +
               " instead. Choose the port from the list to keep it by its name.\n";
    };
    if (m_inPortName.empty()) {
        const std::string there = nameAt(listPortNames(PortDirection::kInput), m_selInPort);
        if (!there.empty()) {
            if (inIndexOnly_ && there != midisys::kOwnInputName)
                notices_.choice += untrusted("MIDI port in", m_selInPort, there,
                                             "relaying from \"" + std::string(midisys::kOwnInputName) + "\"");
            m_inPortName = midisys::kOwnInputName;
        }
    }
    if (m_outPortName.empty() && m_selOutPort != midisys::kMapper) {
        const std::string there = nameAt(listPortNames(PortDirection::kOutput), m_selOutPort);
        if (!there.empty()) {
            if (outIndexOnly_)
                notices_.choice += untrusted("MIDI port out", m_selOutPort, there, "playing to the MIDI mapper");
            m_selOutPort = midisys::kMapper;
        }
    }
    if (!notices_.choice.empty()) logPrintf("ERROR: %s", notices_.choice.c_str());
}

// Before every start: the device indexes of the stored names, in lists made afresh. A named port
// that is not there gives way to what is: our own input port, and the MIDI mapper for the output,
// said in the notice, until it comes back. Returns the devices to open; the choice keeps a device
// found, and its index as it was when there is none to open.
TembrixDlgCore::StartPorts TembrixDlgCore::choosePortsForStart() {
    fillPortLists();
    notices_.ports.clear();
    StartPorts ports{m_selInPort, m_selOutPort};
    if (!m_inPortName.empty()) {
        const PortEntry& e = inEntries_[static_cast<std::size_t>(entryFor(inEntries_, m_inPortName, kNoDevice))];
        const int own = entryFor(inEntries_, midisys::kOwnInputName, kNoDevice);
        if (e.device != kNoDevice) {
            m_selInPort = e.device;
        } else if (own >= 0 && inEntries_[static_cast<std::size_t>(own)].device != kNoDevice) {
            m_selInPort = inEntries_[static_cast<std::size_t>(own)].device;
            notices_.ports += "MIDI port in " + quoted(m_inPortName) + " is not there: relaying from " +
                              quoted(midisys::kOwnInputName) +
                              " until it comes back. Connect it, or choose another port.\n";
        } else {
            ports.in = kNoDevice;
            notices_.ports += "MIDI port in " + quoted(m_inPortName) + " is not there, nor any other to relay from.\n";
        }
    }
    if (!m_outPortName.empty()) {
        const PortEntry& e = outEntries_[static_cast<std::size_t>(entryFor(outEntries_, m_outPortName, kNoDevice))];
        if (e.device != kNoDevice) {
            m_selOutPort = e.device;
        } else {
            m_selOutPort = midisys::kMapper;
            const std::string mapper = host.comboText(dlg::kComboPortOut, entryFor(outEntries_, "", midisys::kMapper));
            notices_.ports += "MIDI port out " + quoted(m_outPortName) + " is not there: playing through " +
                              quoted(mapper) + " until it comes back. Connect it, or choose another port.\n";
        }
    }
    if (!notices_.ports.empty()) logPrintf("ERROR: %s", notices_.ports.c_str());
    showNotice();
    if (ports.in != kNoDevice) ports.in = m_selInPort;
    ports.out = m_selOutPort;
    return ports;
}

// The name a device index is listed under now (for output -1, what the mapper opens); empty for
// none.
std::string TembrixDlgCore::listedName(bool input, int32_t device) {
    std::string name;
    const midisys::Result result = input ? midisys::inDeviceName(device, name) : midisys::outDeviceName(device, name);
    return result == midisys::kOk ? name : "";
}

// The names of the ports a start opened, to tell later whether the stored names stand for others:
// from the lists the start chose by (a listing made now may have moved under other programs'
// ports coming).
void TembrixDlgCore::rememberOpenedPorts() {
    const int in = entryFor(inEntries_, "", m_selInPort);
    const int out = entryFor(outEntries_, "", m_selOutPort);
    openInName_ = in >= 0 ? inEntries_[static_cast<std::size_t>(in)].name : "";
    openOutName_ = out >= 0 && m_selOutPort != midisys::kMapper ? outEntries_[static_cast<std::size_t>(out)].name : "";
}

// The port that a start would open now for a stored name: itself, or what stands in for it.
std::string TembrixDlgCore::portForName(bool input) {
    const std::vector<PortEntry>& entries = input ? inEntries_ : outEntries_;
    const std::string& wanted = input ? m_inPortName : m_outPortName;
    const int entry = entryFor(entries, wanted, kNoDevice);
    if (entry >= 0 && entries[static_cast<std::size_t>(entry)].device != kNoDevice) {
        const PortEntry& e = entries[static_cast<std::size_t>(entry)];
        return e.device == midisys::kMapper ? "" : e.name;
    }
    return input ? midisys::kOwnInputName : "";
}

// Message 1077. The lists again, the choices kept by name. While relaying: a device of the run
// that has gone, or the JACK server of the run, stops the run
// (stopForGoneDevice: the recording kept), and a run that stands in for a missing port restarts
// on the named port once it is there. While waiting
// to resume after a loss: once the ports are back (and the JACK server, if it was that), relaying
// starts again by itself.
void TembrixDlgCore::OnDevicesChanged() {
    devicesChangedPosted_.store(false);
    fillPortLists();
    if (m_bPumping == 0) {
        if (resumeWanted_ && (!waitForJack_ || midisys::jackServerRunning()) && namedPortsThere()) {
            logPrintf("The MIDI ports are back: relaying starts again.\n");
            quietStart_ = true;
            host.postCommand(dlg::kStartRelay);
        }
        return;
    }
    // A device of the run finds its port gone by itself (its next look, or send), and says so.
    if (devicesGone() || (runOnJack_ && !midisys::jackServerRunning())) {
        stopForGoneDevice();
        return;
    }
    const bool inMoved = listed(inEntries_, m_inPortName) && portForName(true) != openInName_;
    const bool outMoved = listed(outEntries_, m_outPortName) && portForName(false) != openOutName_;
    if (inMoved || outMoved) {
        logPrintf("The MIDI ports have changed: relaying starts again on the ports chosen by name.\n");
        quietStart_ = true;
        restartIfPumping();
    }
}

// After a run on a JACK server that has gone: resuming waits for a server to answer again, which a
// watch of its own tells (nothing else would). True when it waits so.
bool TembrixDlgCore::awaitJack() {
    waitForJack_ = runOnJack_ && !midisys::jackServerRunning();
    if (waitForJack_) midisys::watchForJackServer();
    return waitForJack_;
}

// Whether a port of this name is listed (not as "[not found]"); never for no name.
bool TembrixDlgCore::listed(const std::vector<PortEntry>& entries, const std::string& name) {
    const int entry = entryFor(entries, name, kNoDevice);
    return entry >= 0 && entries[static_cast<std::size_t>(entry)].device != kNoDevice;
}

// Whether every stored name (or index) stands for a port that is listed now.
bool TembrixDlgCore::namedPortsThere() {
    const int in = entryFor(inEntries_, m_inPortName, m_selInPort);
    const int out = entryFor(outEntries_, m_outPortName, m_selOutPort);
    return in >= 0 && inEntries_[static_cast<std::size_t>(in)].device != kNoDevice && out >= 0 &&
           outEntries_[static_cast<std::size_t>(out)].device != kNoDevice;
}

// On the thread that saw the change: at most one message waits in the queue.
void TembrixDlgCore::devicesChanged() {
    if (!devicesChangedPosted_.exchange(true)) host.postUserMessage(dlg::kMsgDevicesChanged);
}

void TembrixDlgCore::OnSelchangePortIn() { choosePort(true); }
void TembrixDlgCore::OnSelchangePortOut() { choosePort(false); }

// The user's choice of a port: stored by index and name; another port than before restarts the
// relay on it. The "[not found]" entry stands for the stored name and changes nothing.
void TembrixDlgCore::choosePort(bool input) {
    const int id = input ? dlg::kComboPortIn : dlg::kComboPortOut;
    const int index = host.comboSelection(id);
    const std::string text = host.comboText(id, index);
    logPrintf(input ? "CTembrixDlg::OnSelchangePortIn(): index %d, name %s.\n"
                    : "CTembrixDlg::OnSelchangePortOut(): index %d, name %s.\n",
              index, text.c_str());
    const std::vector<PortEntry>& entries = input ? inEntries_ : outEntries_;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
    const PortEntry entry = entries[static_cast<std::size_t>(index)];
    if (entry.device == kNoDevice) return;
    int32_t& device = input ? m_selInPort : m_selOutPort;
    std::string& name = input ? m_inPortName : m_outPortName;
    if (entry.device == device && (name.empty() || entry.name == name)) {
        name = entry.name;  // the same port, now by its name
        return;
    }
    device = entry.device;
    name = entry.name;
    notices_.choice.clear();  // the user has chosen
    showNotice();
    fillPortList(input);  // a "[not found]" entry goes
    restartIfPumping();
}

}  // namespace tembrix
