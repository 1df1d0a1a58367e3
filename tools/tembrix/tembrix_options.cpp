/*
 * Turns the command line into a TembrixOptions in one pass from left to right, and holds the usage
 * text. Each word is compared with the program's own options first, then handed to qtOptionWords,
 * which says how many words to pass over for Qt; what neither knows is an error. The parser only
 * records: it prints nothing and does not act on help or version, which is left to the caller. The
 * first error ends the pass, and one rule about a pair of options is tested after it.
 */
#include "tools/tembrix/tembrix_options.h"

#include "platform/midi_services/jack_client.h"

namespace tembrix {

// One string made of adjacent literals, each with its own line break. Nothing ties it to the
// parser below, so an option added or changed there has to be changed here by hand.
const char* const kTembrixUsage =
    "usage: tembrix [--dir DIR] [--in NAME] [--out NAME] [--tunings FILE...] [--name NAME]\n"
    "               [--no-gui] [--screenshot FILE.png] [Qt's options]\n"
    "Retunes live MIDI playing to just intonation: every note goes out on the channel of its pitch\n"
    "class, and pitch bends glide those channels to the best tuning for the notes sounding.\n"
    "\n"
    "Tembrix works in one folder: --dir DIR when given; else the current folder when it holds a\n"
    "settings.txt or a *.tux file; else $XDG_DATA_HOME/tembrix (~/.local/share/tembrix), made on\n"
    "first use. A folder without tuning files or gm.lis gets the shipped ones (never over a file\n"
    "that is there). It reads settings.txt there and writes blahq.hp (the recording of the last\n"
    "run), takes/ (every run's recording, as hex text .hp and as a MIDI file .mid, and the\n"
    "journal of the run under way, which the next start keeps should the program die),\n"
    "blah.dbg (the debug log) and, on OK, settings.txt. One Tembrix per folder.\n"
    "\n"
    "  --dir DIR             work in DIR (made when missing)\n"
    "  --in NAME             the MIDI input port called NAME (case aside), over settings.txt\n"
    "  --out NAME            the MIDI output port called NAME, over settings.txt\n"
    "  --tunings FILE...     check these tuning files instead of the settings' ones (none when\n"
    "                        no file follows); a file outside the folder joins the list\n"
    "  --name NAME           our JACK client's name, over jack_name in settings.txt (Tembrix):\n"
    "                        its ports are NAME:in, NAME:out, NAME:left, NAME:right; a second\n"
    "                        Tembrix on one JACK server needs a name (and a folder) of its own\n"
    "  --no-gui              relay without a window, with the settings, until SIGINT, SIGTERM or\n"
    "                        SIGHUP; the recording is written, and the exit code is 0. Without a\n"
    "                        JACK server, or when a port goes away, it waits and relays again\n"
    "                        by itself once the server or the port is there\n"
    "  --screenshot FILE.png save a picture of the dialog once it is shown, then cancel\n"
    "  --version             print the version\n"
    "  --help                this text\n"
    "\n"
    "Qt's own options are left to Qt: -style STYLE, -stylesheet FILE, -platform NAME, -reverse,\n"
    "-display DISPLAY, -geometry WxH+X+Y and the others of every Qt program, with one dash or\n"
    "two. With -platform (-platform offscreen) the window needs no display.\n"
    "\n"
    "settings.txt: \"soundfont = FILE.sf2\" chooses the built-in synth's soundfont (one that is\n"
    "missing or does not load gives way to the installed one, said on standard error),\n"
    "\"synth_gain = N\" its level in percent of FluidSynth's unit gain (240). SIGINT, SIGTERM and\n"
    "SIGHUP act as Cancel. The dialog needs a display; without one, run it under xvfb-run -a, or\n"
    "use --no-gui.\n"
    "Under PipeWire, start it as \"pw-jack tembrix\". Ports: tembrix-ports lists them.\n"
    "\n"
    "Under a session manager (NSM_URL set, the NSM protocol) Tembrix announces itself before it\n"
    "opens JACK, works in the session's folder and names its JACK client by the session's client\n"
    "id; the session's save writes settings.txt, its show and hide show and hide the window (the\n"
    "relay goes on; gui_shown in settings.txt keeps it), and its quit (SIGTERM) acts as Cancel.\n";

namespace {

// Qt's own options, as QApplication (Qt 6, and its X11 platform) takes them out of argv: with one
// dash or two; those of the first list take the next word as their value. A few take their
// value after "=" as well. --name is ours (the X11 platform takes it too, as the window's class
// instance, which does no harm).
constexpr const char* kQtOptionsWithValue[] = {
    "style",       "stylesheet",   "platform", "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session",  "qmljsdebugger",      "display",       "geometry", "title",
    "icon",        "visual",
};
// These stand alone and take one word; an entry put in the wrong list would make the parser
// swallow the argument after it, or refuse the option's value as unknown.
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "testability", "nograb", "dograb"};
// The equals sign is part of each entry, so the value sits in the same word and the option counts
// as one.
constexpr const char* kQtOptionsWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

}  // namespace

// "-style" and "--style" give 2, "--reverse" gives 1 and "-style=Fusion" gives 1. A lone "-" is
// too short, and "--" leaves an empty name that matches nothing, so both give 0.
int qtOptionWords(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return 0;
    const std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (arg == "--name") return 0;
    // Whole names are compared, and 2 is returned whether or not a second word exists; the caller
    // has to check that.
    for (const char* option : kQtOptionsWithValue)
        if (name == option) return 2;
    for (const char* flag : kQtFlags)
        if (name == flag) return 1;
    // A prefix test: "stylesheet=a.qss" does not match "style=", as an "s" stands where the equals
    // sign would be. "-platform=offscreen" matches no entry and gives 0, so the parser calls it
    // unknown.
    for (const char* option : kQtOptionsWithEquals)
        if (name.rfind(option, 0) == 0) return 1;
    return 0;
}

// On -1 the options read before the wrong one stay set in options, so the caller should not use
// them. When an option with a value is repeated, the last one counts.
int parseTembrixOptions(int argc, const char* const* argv, TembrixOptions& options, std::string& error) {
    // The body moves i over the values it takes and leaves it on the last word used; the loop's
    // own step then goes to the next option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The word after arg, which must not be empty.
        auto value = [&](std::string& out) {
            // The range is tested first, so argv is not read past its last argument. A word that
            // starts with a dash is taken as a value too: "--in -x" asks for a port called "-x".
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = arg + " needs " +
                        (arg == "--screenshot" ? "a file name"
                         : arg == "--dir"      ? "a folder"
                         : arg == "--name"     ? "a JACK client name"
                                               : "a port name");
                return false;
            }
            out = argv[++i];
            return true;
        };
        // The pass goes on after this, so a wrong argument behind --help still gives -1.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--no-gui") {
            options.noGui = true;
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot)) return -1;
        } else if (arg == "--dir") {
            // value fills a plain string, so the optional is set only once there is a value, and
            // stays unset on an error.
            std::string dir;
            if (!value(dir)) return -1;
            options.dir = dir;
        } else if (arg == "--in") {
            if (!value(options.inPort)) return -1;
        } else if (arg == "--out") {
            if (!value(options.outPort)) return -1;
        } else if (arg == "--tunings") {
            // The list is made before a file is read, so --tunings alone gives an empty list,
            // which differs from no list at all. In "--tunings a.tux b.tux --no-gui" the loop
            // takes two files and stops at the dash; a file whose name starts with one can be
            // given as "./-a.tux". A second --tunings starts the list afresh.
            options.tunings.emplace();
            while (i + 1 < argc && argv[i + 1][0] != '-') options.tunings->push_back(argv[++i]);
        } else if (arg == "--name") {
            std::string name;
            if (!value(name)) return -1;
            // An empty text means the name will do; otherwise it says what is wrong, and the name
            // is not stored.
            const std::string problem = midisys::jackClientNameProblem(name);
            if (!problem.empty()) {
                error = "--name: " + problem;
                return -1;
            }
            options.jackName = name;
        } else if (const int words = qtOptionWords(arg); words > 0) {
            // With "tembrix --no-gui -style", argc is 3, i is 2 and words is 2; 4 is more than 3,
            // so the value is missing. An option of one word cannot fail here, as i is below argc.
            if (i + words > argc) {
                error = arg + " (an option of Qt's) needs a value";
                return -1;
            }
            // For "-style Fusion" at 1 this gives 2 and the loop goes on at 3; for a flag it adds
            // nothing.
            i += words - 1;  // Qt's, with its value
        } else {
            // Plain words end up here too: a tuning file is taken only behind --tunings.
            error = "unknown argument " + arg;
            return -1;
        }
    }
    // Tested after the loop, so the order of the two options does not matter. An empty screenshot
    // means it was not given, since value refuses an empty word.
    if (options.noGui && !options.screenshot.empty()) {
        error = "--screenshot needs the window: it does not go with --no-gui";
        return -1;
    }
    return 0;
}

}  // namespace tembrix
