// tembrix: the relay program. Shows the relay dialog, which starts relaying the chosen MIDI
// input to the chosen output, retuned. Works in the current directory: "gm.lis", "*.tux",
// "settings.txt" are read there; "blahq.hp", "blah.dbg" and "settings.txt" are written there.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/synth/synth_backend.h"
#include "log/debug_log.h"
#include "relay/dialog/tembrix_app.h"

namespace {

const char* const kUsage =
    "usage: tembrix [--screenshot FILE.png]\n"
    "Retunes live MIDI playing to just intonation. Run it in a folder that holds gm.lis and the\n"
    "*.tux tuning files (scripts/run.sh sets one up). It reads settings.txt there and writes\n"
    "blahq.hp (the recording of the last run), blah.dbg (the debug log) and, on OK, settings.txt.\n"
    "A line \"soundfont = FILE.sf2\" in settings.txt chooses the soundfont of the built-in synth.\n"
    "SIGINT and SIGTERM act as Cancel.\n"
    "  --screenshot FILE.png  save a picture of the dialog once it is shown, then cancel\n"
    "Needs a display; without one, run it under xvfb-run -a.\n";

// The one application object. The debug log is opened by it and closed by its destructor, which
// runs after main has returned.
tembrix::CTembrixApp theApp;

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--screenshot") == 0) {
            if (i + 1 == argc) {
                tembrix::errPrintf("tembrix: --screenshot needs a file name\n%s", kUsage);
                return 2;
            }
            theApp.setScreenshotFile(argv[++i]);
            continue;
        }
        tembrix::errPrintf("tembrix: unknown argument %s\n%s", argv[i], kUsage);
        return 2;
    }
    tembrix::synth::registerSynthBackend();
    // The synth takes the soundfont of "settings.txt" when a start opens it.
    theApp.setBeforeDevicesOpen(tembrix::synth::setSynthSoundfont);
    // Every file the dialog reads is read within bounds; should memory still run out, the
    // answer is a message and an exit code, not an abort.
    try {
        return theApp.run(argc, argv);
    } catch (const std::bad_alloc&) {
        tembrix::errPrintf("tembrix: out of memory\n");
    } catch (const std::exception& e) {
        tembrix::errPrintf("tembrix: %s\n", e.what());
    }
    return 1;
}
