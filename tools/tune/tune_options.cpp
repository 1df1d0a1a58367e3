/*
 * Turns the words of the command line into a TuneOptions, or into an error text and -1.
 * parseTuneOptions looks for help and version first, then takes the command, checks each option
 * against kOptions, and hands its value to storeOption. checkComplete runs last, since what is
 * missing or contradictory shows only when every word has been read. No file is opened and no
 * pitch, note or ratio is interpreted here; values are kept as text for the commands. A new option
 * that takes a value needs a row in kOptions, a branch in storeOption and a place in the usage.
 */
#include "tools/tune/tune_options.h"

#include <strings.h>
#include <cstring>

namespace tembrix {

// Plain text that nothing ties to the parser: the options, defaults and ratios named here have to
// be changed by hand along with the code. The tests expect the help to open with "Usage:
// tembrix-tune make".
const char* const kTuneUsage =
    "Usage: tembrix-tune make (--ratios \"1/1 16/15 9/8 ...\" | --cents \"0 111.73 203.91 ...\")\n"
    "                         [--name TEXT] [--about TEXT] [--just RATIOS] -o FILE.tux\n"
    "       tembrix-tune from-scl FILE.scl [--kbm FILE.kbm | --root NOTE] [--name TEXT]\n"
    "                         [--about TEXT] [--just RATIOS] -o FILE.tux\n"
    "       tembrix-tune to-scl FILE.tux -o FILE.scl\n"
    "       tembrix-tune show FILE.tux [--key NOTE] [--just RATIOS] [--flats]\n"
    "\n"
    "Makes the tuning files (\".tux\") that Tembrix retunes to, and shows what one does.\n"
    "\n"
    "  make      a tuning from 12 pitches, for C, C#, D, ... B: ratios above C (\"16/15\", also\n"
    "            powers and products such as \"5^(1/4)\" or \"3/2*(81/80)^(-1/4)\") or cents\n"
    "            above C. The bends are the pitches' cents away from equal temperament (in\n"
    "            1/8192 semitone, rounded); the interval weights follow from them by the rule\n"
    "            written in every shipped file's header.\n"
    "  from-scl  a tuning from a Scala scale: a 12-note scale that repeats at the octave, with\n"
    "            1/1 on --root (C), or any scale with a keyboard mapping (--kbm) that gives each\n"
    "            of 12 keys a degree and repeats at the octave (1/1 on the middle note).\n"
    "            Tembrix bends away from equal temperament at the synth's own tuning of A, so\n"
    "            a reference frequency plays no part. As Scala has it, a pitch with a dot is\n"
    "            cents (\"300.0\"), one without is a ratio (\"300\" is 300/1).\n"
    "  to-scl    the 12 pitch classes of a tuning as a Scala scale (C is 1/1), for other programs\n"
    "  show      the pitch classes of a tuning, every interval with its cents, the nearest just\n"
    "            ratio and how far it lies from it, the wolves (fifths and thirds more than 20\n"
    "            cents off, about a syntonic comma or more) and the weights; --key shows it moved\n"
    "            up to that key, as loading does. Pitch classes are named C C# D D# E F F# G G# A\n"
    "            A# B, as the dialog and tembrix-replay --report name them; --flats names them\n"
    "            C Db D Eb E F Gb G Ab A Bb B.\n"
    "\n"
    "  --ratios TEXT  make: the 12 pitches as ratios above C, C# ... B (a whole number is a\n"
    "                 ratio: \"3\" is 3/1; cents go with --cents)\n"
    "  --cents TEXT   make: the 12 pitches as cents above C, C# ... B\n"
    "  --kbm FILE     from-scl: a Scala keyboard mapping that gives each of 12 keys a degree\n"
    "  -o FILE        the file to write (whole or not at all)\n"
    "  --name TEXT    the tuning's title, the header's first line (make: the file's name;\n"
    "                 from-scl: the scale's description)\n"
    "  --about TEXT   what the header says of it; its line breaks are kept\n"
    "  --just RATIOS  ratios the weights count as just besides 16/15, 9/8, 10/9, 6/5, 5/4, 4/3,\n"
    "                 45/32 and their inversions, e.g. \"7/4 7/6\"\n"
    "  --root NOTE    from-scl: the pitch class of the scale's 1/1 (C, C#, Db, ... or 0-11)\n"
    "  --key NOTE     show: the key to show (C, D, ... or 0-11)\n"
    "  --flats        show: name the black keys with flats (Eb, not D#)\n"
    "  --help         this text\n"
    "  --version      the version of Tembrix\n";

namespace {

// The rows below are filled by position, so the order of these fields matters: name, make,
// from-scl, to-scl, show, then whether a value follows. The row of --just, true, true, false,
// true, means that every command but to-scl takes it.
struct OptionUse {
    const char* name = nullptr;
    bool make = false, fromScl = false, toScl = false, show = false;
    // True unless a row says otherwise; --flats is the one row that does.
    bool takesValue = true;
};

// Which command takes which option.
constexpr OptionUse kOptions[] = {
    {"-o", true, true, true, false},        {"--ratios", true, false, false, false},
    {"--cents", true, false, false, false}, {"--name", true, true, false, false},
    {"--about", true, true, false, false},  {"--just", true, true, false, true},
    {"--kbm", false, true, false, false},   {"--root", false, true, false, false},
    {"--key", false, false, false, true},   {"--flats", false, false, false, true, false},
};

// Gives the word the user typed, for use at the start of messages. With no default case, a
// compiler can warn when a new command is left out.
const char* commandName(TuneOptions::Command c) {
    switch (c) {
    case TuneOptions::Command::kMake: return "make";
    case TuneOptions::Command::kFromScl: return "from-scl";
    case TuneOptions::Command::kToScl: return "to-scl";
    case TuneOptions::Command::kShow: return "show";
    case TuneOptions::Command::kNone: break;
    }
    return "";
}

// The parser refuses an unknown command before it asks this, so kNone is there to complete the
// switch and takes nothing.
bool takes(const OptionUse& o, TuneOptions::Command c) {
    switch (c) {
    case TuneOptions::Command::kMake: return o.make;
    case TuneOptions::Command::kFromScl: return o.fromScl;
    case TuneOptions::Command::kToScl: return o.toScl;
    case TuneOptions::Command::kShow: return o.show;
    case TuneOptions::Command::kNone: break;
    }
    return false;
}

// The size must exceed the extension's, which refuses a bare ".tux" and also keeps the subtraction
// from going below zero. Case is ignored, so "A.TUX" passes.
bool endsWith(const std::string& path, const char* extension) {
    const std::size_t n = std::strlen(extension);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

// Answers 0 so that storeOption can store and return in one statement. It overwrites, so when an
// option is given twice the last value holds.
int set(std::string& field, const std::string& value) {
    field = value;
    return 0;
}

// Called with options that have passed the table and have a value.
int storeOption(const std::string& name, const std::string& value, TuneOptions& o, std::string& error) {
    if (name == "-o") return set(o.output, value);
    if (name == "--ratios") {
        // The flag records that the option was given, which the text alone cannot show: --ratios
        // '' leaves the text empty but must still count as the chosen list.
        o.hasRatios = true;
        return set(o.ratios, value);
    }
    if (name == "--cents") {
        o.hasCents = true;
        return set(o.cents, value);
    }
    if (name == "--name") {
        // Lets runMake and runFromScl tell an empty title asked for on purpose from no title at
        // all.
        o.hasName = true;
        return set(o.name, value);
    }
    if (name == "--about") return set(o.about, value);
    if (name == "--kbm") return set(o.kbm, value);
    if (name == "--root") return set(o.root, value);
    if (name == "--key") return set(o.key, value);
    if (name == "--just") {
        // Ratios separated by white space, from as many --just as given.
        std::size_t i = 0;
        // "7/4 7/6" adds two ratios, and a later --just adds to them instead of replacing them.
        // strchr would also match a zero byte, but a value from the command line cannot contain
        // one.
        while (i < value.size()) {
            while (i < value.size() && std::strchr(" \t\n", value[i]) != nullptr) ++i;
            const std::size_t start = i;
            while (i < value.size() && std::strchr(" \t\n", value[i]) == nullptr) ++i;
            // Trailing white space leaves an empty piece at the end, which this test drops; a
            // value of nothing but spaces adds no ratio.
            if (i > start) o.just.push_back(value.substr(start, i - start));
        }
        return 0;
    }
    // The parser has already refused names that are not in kOptions, so this is reached only by an
    // option that has a row there with a value but no branch here.
    error = "unknown option " + name;
    return -1;
}

// What the command needs once every word is read.
int checkComplete(const TuneOptions& o, std::string& error) {
    using C = TuneOptions::Command;
    const char* what = commandName(o.command);
    // The first check that fails gives the message, so "show" alone is told about its missing
    // file. make has no input and skips this check.
    if (o.command != C::kMake && o.input.empty()) {
        error = std::string(what) + ": no " + (o.command == C::kFromScl ? "FILE.scl" : "FILE.tux") + " given";
        return -1;
    }
    // The two flags are equal both when neither list is given and when both are, so one comparison
    // refuses both mistakes.
    if (o.command == C::kMake && o.hasRatios == o.hasCents) {
        error = "make: give the pitches once, with --ratios or with --cents";
        return -1;
    }
    // Both would place 1/1, and they could disagree; refusing the pair here means runFromScl need
    // not rank them.
    if (o.command == C::kFromScl && !o.kbm.empty() && !o.root.empty()) {
        error = "from-scl: --root or --kbm, not both (the mapping's middle note holds 1/1)";
        return -1;
    }
    // Comes before the extension check, which would otherwise complain about the ending of an
    // empty name.
    if (o.command != C::kShow && o.output.empty()) {
        error = std::string(what) + ": no -o FILE given";
        return -1;
    }
    // The extension also guards against mixing up input and output: "to-scl a.tux -o a.tux" is
    // refused here, before any file is looked at.
    const char* extension = o.command == C::kToScl ? ".scl" : ".tux";
    if (o.command != C::kShow && !endsWith(o.output, extension)) {
        error = std::string(what) + ": -o " + o.output + ": the file's name must end in " + extension +
                (o.command == C::kToScl ? "" : " (the dialog lists the *.tux files)");
        return -1;
    }
    return 0;
}

}  // namespace

// The program's own name must not be among the words: argv[0] is the command and argc may be 0. A
// return of 0 with help or version set leaves the command at kNone, so the caller has to look at
// those two before the command.
int parseTuneOptions(int argc, const char* const* argv, TuneOptions& options, std::string& error) {
    using C = TuneOptions::Command;
    // Starting from the defaults matters because --just appends: ratios left from an earlier call
    // would otherwise stay.
    options = TuneOptions{};
    // Every word is looked at before anything is refused, so --help works after an unknown command
    // or a missing value. It also counts where a value is expected: "--name --help" shows the
    // help. Of --help and --version, the one written first wins.
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            options.help = true;
            return 0;
        }
        if (word == "--version") {
            options.version = true;
            return 0;
        }
    }
    if (argc == 0) {
        error = "no command given";
        return -1;
    }
    const std::string command = argv[0];
    if (command == "make")
        options.command = C::kMake;
    else if (command == "from-scl")
        options.command = C::kFromScl;
    else if (command == "to-scl")
        options.command = C::kToScl;
    else if (command == "show")
        options.command = C::kShow;
    else {
        error = "unknown command " + command + " (make, from-scl, to-scl or show)";
        return -1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "-" is not taken as an option but as a file name like any other word.
        if (word.size() > 1 && word[0] == '-') {
            const OptionUse* use = nullptr;
            // Names must match in full: there are no shortened options and no --name=value form.
            for (const OptionUse& o : kOptions)
                if (word == o.name) use = &o;
            if (use == nullptr) {
                error = "unknown option " + word;
                return -1;
            }
            // The option exists but belongs to another command, which gets its own message: "show
            // a.tux -o b.tux" answers "show takes no -o".
            if (!takes(*use, options.command)) {
                error = command;
                error.append(" takes no ").append(word);
                return -1;
            }
            if (!use->takesValue) {
                // No name is tested here, so a second option without a value would set flats as
                // well unless this line told them apart.
                options.flats = true;  // the one switch
                continue;
            }
            if (i + 1 >= argc) {
                error = word + " needs a value";
                return -1;
            }
            // The next word is taken as the value whatever it looks like, so a value may start
            // with a dash, as a list of cents could. Stepping i also keeps the loop from reading
            // that word again as an option or a file.
            if (storeOption(word, argv[++i], options, error) != 0) return -1;
        } else if (options.command != C::kMake && options.input.empty()) {
            // The first word that is neither an option nor a value is the input, and it may stand
            // before, between or after the options.
            options.input = word;
        } else {
            // Reached by any bare word after make, and by a second one after the other commands;
            // the message quotes the word, as in "show: b.tux: one file only".
            error = command;
            error.append(": ").append(word).append(options.command == C::kMake
                                                       ? ": make reads no file; the pitches go with --ratios or --cents"
                                                       : ": one file only");
            return -1;
        }
    }
    return checkComplete(options, error);
}

}  // namespace tembrix
