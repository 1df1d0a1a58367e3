// The command line's choices over the settings: ports by name, the tuning files to check, and
// our JACK client's name (which the program has taken already; here it is only kept for OK).
#include <string>
#include <vector>

#include "log/debug_log.h"
#include "midi/port_names.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/core/tuning_files_here.h"

namespace tembrix {
namespace {

// The device index of a port named on the command line; -1 (and the message box naming it with
// the ports there are) when none is called so.
// listed: the port's name as listed (it may differ in case from name).
int32_t portByName(DialogHost& host, PortDirection direction, const std::string& name, std::string& listed) {
    const std::vector<std::string> names = listPortNames(direction);
    const int32_t device = findPortByName(names, name);
    if (device < 0) {
        const std::string text = portNotFoundText(direction, name, names);
        logPrintf("ERROR: %s", text.c_str());
        host.messageBox(text);
        return device;
    }
    listed = names[static_cast<std::size_t>(device)];
    return device;
}

}  // namespace

void TembrixDlgCore::applyCommandLine() {
    if (!commandLine.inPort.empty()) {
        std::string listed;
        const int32_t device = portByName(host, PortDirection::kInput, commandLine.inPort, listed);
        if (device >= 0) {
            m_selInPort = device;
            m_inPortName = listed;
        }
    }
    if (!commandLine.outPort.empty()) {
        std::string listed;
        const int32_t device = portByName(host, PortDirection::kOutput, commandLine.outPort, listed);
        if (device >= 0) {
            m_selOutPort = device;
            m_outPortName = listed;
        }
    }
    if (!commandLine.jackName.empty()) settings_.jackName = commandLine.jackName;
    if (!commandLine.tuningFiles) return;
    for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, false);
    for (const std::string& name : *commandLine.tuningFiles) {
        int item = findTuningFile(host, name);
        if (item < 0) {
            host.addTuningFile(name);  // a file outside the folder joins the list by its path
            item = findTuningFile(host, name);
        }
        if (item >= 0) host.setTuningFileChecked(item, true);
    }
}

}  // namespace tembrix
