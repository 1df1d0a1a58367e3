#pragma once

#include <string>

#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {

// What a run without a window starts with.
struct WindowlessRun {
    TembrixDlgCore::CommandLineChoices commandLine;
    std::function<void(const RelaySettings&)> beforeDevicesOpen;
    std::string startupLog;  // lines for the debug log after its first line
};

// tembrix --no-gui: the relay dialog's logic without a window, driven by a HeadlessHost on the
// main thread (the input callback and the synth run on their own threads, as with the window).
// It opens the debug log anew, reads the settings, applies the command line's choices and
// relays until SIGINT, SIGTERM or SIGHUP, which act as "Cancel": the relay stops, the recording
// is written and the result is 0. A port named on the command line that is not there, or a
// device that does not open, is reported on the standard error stream and gives 1.
int relayWithoutWindow(const WindowlessRun& run);

}  // namespace tembrix
