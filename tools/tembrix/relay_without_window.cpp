#include "tools/tembrix/relay_without_window.h"

#include <csignal>
#include <cstring>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"

namespace tembrix {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The message boxes of the dialog's logic become lines on the standard error stream; those that
// stop the relay (a port or device that is not there, or gone) end the run.
class ConsoleHost final : public HeadlessHost {
public:
    void messageBox(const std::string& text) override {
        noticeBox(text);
        failed_ = true;
        endDialog(dlg::kResultCancel);
    }
    // What does not stop the relay is told and the run goes on.
    void noticeBox(const std::string& text) override {
        errPrintf("tembrix: %s%s", text.c_str(), !text.empty() && text.back() == '\n' ? "" : "\n");
    }
    // The dialog's notice (a port missing, the JACK server gone and awaited) is told when it
    // changes, while the run goes on.
    void setItemText(int id, const std::string& text) override {
        if (id == dlg::kTextNotice && !result() && text != itemText(id) && !text.empty()) noticeBox(text);
        HeadlessHost::setItemText(id, text);
    }
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

extern "C" void onStopSignal(int) { TembrixDlgCore::requestCancel(); }

// The three signals as "Cancel" while it lives; the earlier handlers come back after.
class StopSignals {
public:
    StopSignals() {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &saved_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &saved_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction saved_[std::size(kSignals)];
};

std::string inputName(int32_t device) {
    std::string name;
    return midisys::inDeviceName(device, name) == midisys::kOk ? name : "[not found]";
}

std::string outputName(int32_t device) {
    std::string name;
    if (midisys::outDeviceName(device, name) != midisys::kOk) return "[not found]";
    return device == midisys::kMapper ? "the MIDI mapper, " + name : name;
}

}  // namespace

int relayWithoutWindow(const WindowlessRun& run) {
    ConsoleHost host;
    TembrixDlgCore core(host);
    host.attach(&core);
    core.beforeDevicesOpen = run.beforeDevicesOpen;
    core.commandLine = run.commandLine;
    openLog(0);
    logPrintf("Greetings from tembrix --no-gui...\n");
    logWrite(run.startupLog.data(), run.startupLog.size());
    StopSignals signals;  // from here on a signal is a "Cancel" that the loops poll
    core.initDialog();
    if (!host.failed()) {
        errPrintf("tembrix: relaying input %d (%s) to output %d (%s); SIGINT (Ctrl-C), SIGTERM or SIGHUP ends it.\n",
                  core.settings().inPort, inputName(core.settings().inPort).c_str(), core.settings().outPort,
                  outputName(core.settings().outPort).c_str());
        host.runModal();
    }
    logPrintf("Goodbye from tembrix --no-gui...\n");
    return host.failed() ? 1 : 0;
}

}  // namespace tembrix
