#include "tools/tembrix/relay_without_window.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/plain_messages.h"
#include "tools/tembrix/stop_signals.h"

namespace tembrix {
namespace {

std::string inputName(int32_t device) {
    std::string name;
    return midisys::inDeviceName(device, name) == midisys::kOk ? name : "[not found]";
}

std::string outputName(int32_t device) {
    std::string name;
    if (midisys::outDeviceName(device, name) != midisys::kOk) return "[not found]";
    return device == midisys::kMapper ? "the MIDI mapper, " + name : name;
}

// Each line of text after "tembrix: " on the standard error stream.
void tell(const std::string& text) {
    std::string lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines += "tembrix: " + text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    errPrintf("%s", lines.c_str());
}

// The message boxes of the dialog's logic become lines on the standard error stream; those that
// stop the relay for good (a port named on the command line that is not there, a device that
// does not open) end the run. What waits for something to come back (a JACK server, a port
// gone) is in the notice, and the run waits with it.
class ConsoleHost final : public HeadlessHost {
public:
    void setCore(const TembrixDlgCore* core) { core_ = core; }
    void messageBox(const std::string& text) override {
        noticeBox(text);
        failed_ = true;
        endDialog(dlg::kResultCancel);
    }
    // What does not stop the relay is told and the run goes on.
    void noticeBox(const std::string& text) override { tell(text); }
    // The dialog's notice (a port missing, the JACK server awaited, a take recovered): its new
    // lines are told when it changes, while the run goes on.
    void setItemText(int id, const std::string& text) override {
        if (id == dlg::kTextNotice && !result()) {
            const std::string added = newNoticeLines(itemText(id), text);
            if (!added.empty()) tell(added);
        }
        HeadlessHost::setItemText(id, text);
    }
    // "Stop Relay" enabled: a run has begun (the first, or one after a port or server came back).
    void enableItem(int id, bool enable) override {
        if (id == dlg::kStopRelay && enable && core_ != nullptr) {
            const RelaySettings& s = core_->settings();
            errPrintf(
                "tembrix: relaying input %d (%s) to output %d (%s); SIGINT (Ctrl-C), SIGTERM or SIGHUP ends it.\n",
                s.inPort, inputName(s.inPort).c_str(), s.outPort, outputName(s.outPort).c_str());
        }
        HeadlessHost::enableItem(id, enable);
    }
    bool failed() const { return failed_; }

private:
    const TembrixDlgCore* core_ = nullptr;
    bool failed_ = false;
};

extern "C" void onStopSignal(int) { TembrixDlgCore::requestCancel(); }

}  // namespace

int relayWithoutWindow(const WindowlessRun& run) {
    ConsoleHost host;
    TembrixDlgCore core(host);
    host.attach(&core);
    host.setCore(&core);
    core.beforeDevicesOpen = run.beforeDevicesOpen;
    core.commandLine = run.commandLine;
    core.setMidiSystemAdvice(run.midiSystemAdvice);
    openLog(0);
    logPrintf("Greetings from tembrix --no-gui...\n");
    logWrite(run.startupLog.data(), run.startupLog.size());
    StopSignals signals(onStopSignal);  // from here on a signal is a "Cancel" that the loops poll
    core.initDialog();
    if (run.session) run.session(&core, &host);
    if (!host.failed()) host.runModal();
    if (run.session) run.session(nullptr, nullptr);
    logPrintf("Goodbye from tembrix --no-gui...\n");
    return host.failed() ? 1 : 0;
}

}  // namespace tembrix
