#pragma once

#include <string>

#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {

// What a run without a window starts with.
struct WindowlessRun {
    TembrixDlgCore::CommandLineChoices commandLine;
    std::function<void(const RelaySettings&)> beforeDevicesOpen;
    std::string startupLog;        // lines for the debug log after its first line
    std::string midiSystemAdvice;  // said while relaying waits for a JACK server (pipewireAdvice)
    // Called with the dialog's logic and its host once initDialog has run, and with nulls once
    // the run has ended (a session manager's link, session_link.h).
    std::function<void(TembrixDlgCore* core, DialogHost* host)> session;
};

// tembrix --no-gui: the relay dialog's logic without a window, driven by a HeadlessHost on the
// main thread (the input callback and the synth run on their own threads, as with the window).
// It opens the debug log anew, reads the settings, applies the command line's choices and
// relays until SIGINT, SIGTERM or SIGHUP, which act as "Cancel": the relay stops, the recording
// is written and the result is 0. What the dialog would show below its strip is told on the
// standard error stream. Without a JACK server, or when a port goes away, it waits and relays
// again by itself once the server or the port is there. A port named on the command line that
// is not there, or a device that does not open for another reason, is reported there and gives 1.
int relayWithoutWindow(const WindowlessRun& run);

}  // namespace tembrix
