// tembrix: the relay program. Shows the relay dialog, which starts relaying the chosen MIDI
// input to the chosen output, retuned; or, with --no-gui, relays without a window. Works in one
// folder (see kTembrixUsage and work_folder.h): "gm.lis", "*.tux" and "settings.txt" are read
// there; "blahq.hp", "blah.dbg", "settings.txt" and the lock "tembrix.lock" are written there.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "log/debug_log.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_systems.h"
#include "platform/synth/synth_backend.h"
#include "relay/core/folder_lock.h"
#include "relay/core/relay_settings.h"
#include "relay/dialog/tembrix_app.h"
#include "relay/dialog/tembrix_dlg.h"
#include "tools/tembrix/jack_name_choice.h"
#include "tools/tembrix/relay_without_window.h"
#include "tools/tembrix/session_link.h"
#include "tools/tembrix/tembrix_options.h"
#include "tools/tembrix/work_folder_setup.h"

namespace {

using namespace tembrix;

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

// Exact: the quotient is the double nearest to it, as the literal of the default is.
static_assert(kDefaultSynthGainPercent / 100.0 == synth::kDefaultGain,
              "the settings' start value of the synth level is the synth's own default");

// Held from before the application object to after it, whose destructor writes the last line of
// the folder's debug log.
FolderLock folderLock;

// The one application object. The debug log is opened by it and closed by its destructor, which
// runs after main has returned.
CTembrixApp theApp;

// The synth takes the soundfont and the level of "settings.txt" when a start opens it.
void configureSynth(const RelaySettings& settings) {
    synth::setSynthSoundfont(settings.soundfont);
    synth::setSynthGainPercent(settings.synthGainPercent);
}

// The dialog under a session manager: it starts shown or hidden as the session was saved, the
// session manager shows and hides it, and its close button hides it when the GUI is optional.
void linkDialog(SessionLink& session, CTembrixDlg* dialog) {
    if (dialog == nullptr) {
        session.detach();
        return;
    }
    const bool shown = session.attach(dialog->core(), *dialog, [dialog](bool show) {
        dialog->setHiddenBySession(!show);
        dialog->ShowWindow(show);
    });
    dialog->setModalHidden(!shown);
    dialog->setHiddenBySession(!shown);
    if (session.guiOptional()) dialog->setCloseAction([&session] { session.hideWindow(); });
}

int run(int argc, char** argv) {
    TembrixOptions options;
    std::string error;
    if (parseTembrixOptions(argc, argv, options, error) != 0) {
        errPrintf("tembrix: %s\n%s", error.c_str(), kTembrixUsage);
        return kUsageError;
    }
    if (options.help) {
        std::fputs(kTembrixUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tembrix %s\n", TEMBRIX_VERSION);
        return 0;
    }

    // Under a session manager, its open chooses the folder and the JACK client's name, before
    // anything opens a JACK client.
    SessionLink session;
    if (const char* url = std::getenv("NSM_URL"); url != nullptr && url[0] != '\0') {
        const SessionLink::Join joined = session.join(url, argv[0], !options.noGui);
        if (joined == SessionLink::Join::kEnded) {
            errPrintf("tembrix: ended by a signal before the session was open.\n");
            return 0;
        }
        if (joined == SessionLink::Join::kJoined) options.dir = session.folder();
    }

    WorkFolderSetup folder;
    if (setUpWorkFolder(options, folder, error) != 0) {
        errPrintf("tembrix: %s\n", error.c_str());
        if (session.joined()) session.refuseOpen(session::kErrCreateFailed, error);
        return kFailed;
    }
    std::string startupLog = folder.report();
    if (folder.setUp.made || !folder.setUp.copied.empty() || folder.shipped.folder.empty() ||
        folder.setUp.wroteStarterSettings || !folder.setUp.starterError.empty())
        errPrintf("tembrix: %s", startupLog.c_str());
    const bool locked = folderLock.acquire(folder.choice.folder, error);
    if (!locked) {
        errPrintf("tembrix: %s\n", error.c_str());
        if (session.joined()) session.refuseOpen(session::kErrGeneral, error);
        if (options.noGui) return kFailed;
        theApp.setStartupMessage(error, true);  // started from a desktop menu, nobody reads stderr
        return theApp.run(argc, argv);
    }

    if (session.joined()) session.acceptOpen("Tembrix works in " + folder.choice.folder.string() + ".");
    // Before any thread that lists devices runs (the session client's thread lists none).
    synth::registerSynthBackend();
    // Our JACK client's name, before anything opens the client (probing the MIDI systems does).
    std::string warning;
    std::string jackName = chooseJackClientName(options.jackName, "settings.txt", warning);
    if (session.joined()) jackName = sessionJackClientName(session.clientId(), jackName, warning);
    midisys::setJackClientName(jackName);
    if (!warning.empty()) {
        errPrintf("tembrix: %s", warning.c_str());
        startupLog += warning;
    }
    const midisys::MidiSystems systems = midisys::probeMidiSystems();
    const std::string advice = midisys::pipewireAdvice(systems);
    if (!advice.empty()) {
        errPrintf("tembrix: %s", advice.c_str());
        startupLog += advice;
    }
    TembrixDlgCore::CommandLineChoices choices{options.inPort, options.outPort, folder.tuningFiles,
                                               options.jackName.value_or("")};

    if (options.noGui) {
        WindowlessRun run{choices, configureSynth, startupLog, advice, {}};
        if (session.joined())
            run.session = [&session](TembrixDlgCore* core, DialogHost* host) {
                if (core != nullptr)
                    session.attach(*core, *host, {});
                else
                    session.detach();
            };
        return relayWithoutWindow(run);
    }

    theApp.setBeforeDevicesOpen(configureSynth);
    theApp.setCommandLine(choices);
    theApp.setStartupLog(startupLog);
    theApp.setScreenshotFile(options.screenshot);
    // Said below the strip while relaying waits for a JACK server, with no box before the dialog.
    theApp.setMidiSystemAdvice(advice);
    if (session.joined()) theApp.setDialogHook([&session](CTembrixDlg* dialog) { linkDialog(session, dialog); });
    return theApp.run(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // Every file the program reads is read within bounds; should memory still run out, the
    // answer is a message and an exit code, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        errPrintf("tembrix: out of memory\n");
    } catch (const std::exception& e) {
        errPrintf("tembrix: %s\n", e.what());
    }
    return kFailed;
}
