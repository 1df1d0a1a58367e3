/*
 * Turns a command line, or the values of a settings file, into the options a replay runs with.
 * Small tables tie each option's spelling to the field it fills, and parseReplayOptions walks the
 * words, looks each up in those tables and writes through the member pointer it finds. The
 * settings table also steers readSettingsForReplay, which picks the same fields out of a settings
 * file. Both give ReplaySettings whose fields may be unset, so overlay can lay one set over the
 * other without losing which values were really given.
 */
#include "tools/replay/replay_options.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "events/smf_read.h"
#include "relay/core/settings_read.h"

namespace tembrix {

// The defaults, ranges and option names in this text are plain literals, tied to nothing in the
// tables below, so a change to an option or its range has to be repeated here by hand.
const char* const kReplayUsage =
    "Usage: tembrix-replay [options] INPUT\n"
    "Relays a recorded performance through Tembrix on a simulated clock, exactly and repeatably.\n"
    "INPUT is hex event text of any length (as \"blahq.hp\" or a take), read as a stream, or a\n"
    "Standard MIDI File (format 0 or 1) of any size, read a piece of each track at a time.\n"
    "\n"
    "  --tunings FILE...    tuning files to load, in this order (none when no file follows);\n"
    "                       without it, those the --settings file checks (its tune_file\n"
    "                       lines), else every \".tux\" of the current folder, or the shipped\n"
    "                       ones when it has none. A FILE that is not there but is the name of\n"
    "                       a shipped tuning file is that file. The list ends at \"--\", at the\n"
    "                       next option, or at the first word that names a recording that is\n"
    "                       there (a MIDI file: .mid, .midi or one that begins as one; hex\n"
    "                       text: .hp), which is INPUT: --tunings a.tux b.tux song.mid. When\n"
    "                       INPUT is not given elsewhere, the last word of the list is INPUT.\n"
    "  --retune-ms N        retune transition time (256; at most 65535)\n"
    "  --slice-ms N         send a retune step every N ms (64; 10..1023)\n"
    "  --backon-ms N        a note-off this soon after a note-on retunes (128; at most 1023)\n"
    "                       (a negative time keeps the default)\n"
    "  --center 0|1         centre the tuning on equal temperament (0)\n"
    "  --silent 0|1         silent channels retune at once (0)\n"
    "  --steady 0|1         of equally good tunings and keys, take the one that moves the\n"
    "                       notes sounding least; 0 takes the earliest (0)\n"
    "  --patch N            General MIDI patch 0..127 (0)\n"
    "  --bend-range N       pitch-bend range in semitones that the 12 channels are set to and\n"
    "                       bent for (2; clamped to 1..24, a negative value keeps the default)\n"
    "  --eat-chnpres 0|1    \"Filter out ChnPres\": the input drops channel pressure, and pitch\n"
    "                       bend unless --pitch-wheel is 1 (1). With 0 pitch bend reaches the\n"
    "                       relay, which still drops it unless --pitch-wheel is 1.\n"
    "  --sustain 0|1        relay the sustain pedal (controller 64); notes it holds keep their\n"
    "                       weight in the tuning until it goes up (0: it is dropped)\n"
    "  --drums-through 0|1  channel 10 (percussion) passes unchanged (0)\n"
    "  --pitch-wheel 0|1    the pitch wheel moves every bend of the relay by its offset (0)\n"
    "  --attack 0|1         new notes in tune: a note of a pitch class that was silent goes out\n"
    "                       with its bend already at its glide's end (0: it glides in)\n"
    "  --layout channels|mpe|mts\n"
    "                       where notes and tuning go: the 12 pitch-class channels with pitch\n"
    "                       bends (channels), an MPE lower zone (mpe), or every message on its\n"
    "                       own channel and the tuning as MIDI Tuning Standard messages (mts)\n"
    "  --gain N             the built-in synth's level for --wav, in percent of FluidSynth's\n"
    "                       unit gain (240; 0..1000), as synth_gain in settings.txt\n"
    "  --settings FILE      replay as the dialog runs with this \"settings.txt\": its values, the\n"
    "                       tuning files it checks (tune_file, found in its folder as the\n"
    "                       dialog finds them; none when it names none) and the soundfont\n"
    "                       for --wav; options given override them\n"
    "  -o FILE.hp           write the recording as hex event text\n"
    "  --mid FILE.mid       write the recording as a Standard MIDI File: of a MIDI INPUT in\n"
    "                       its own division, tempo map, tracks and meta events (names, time\n"
    "                       and key signatures, markers), every message at the tick of its\n"
    "                       millisecond (one relayed between two ticks goes to the nearer;\n"
    "                       one at the millisecond of an INPUT message, to that one's tick);\n"
    "                       of hex text at 500 ticks per quarter and 120 bpm, a tick a ms\n"
    "  --wav FILE.wav       render what was sent through the built-in synth\n"
    "                       (the outputs are checked before anything is read: none may be\n"
    "                       INPUT, the settings or a tuning file, under any name or link;\n"
    "                       nor may --report's standard output)\n"
    "  --report             for every retune: time, tuning file, key and cents per sounding\n"
    "                       pitch class against equal temperament, on standard output; then\n"
    "                       the number of changes of tuning file or key while notes sound,\n"
    "                       and how far the retunes moved the notes sounding\n"
    "  --help               this text\n"
    "  --version            print the version\n"
    "\n"
    "What the relay does with each message (channels counted from 1; the 12 pitch-class\n"
    "channels are 1-9 and 11-13, pitch class C on 1 up to G# on 9, A on 11 up to B on 13;\n"
    "with --drums-through 1 channel 10 is the exception given last):\n"
    "  sent first: on each pitch-class channel the program change of --patch, then on each the\n"
    "    bend range as controllers 101 0, 100 0, 6 N, 38 0, 101 127, 100 127 (N of\n"
    "    --bend-range), then on each a centred pitch bend\n"
    "  note-on, note-off, key pressure: moved to the channel of the key's pitch class; a note-on\n"
    "    of velocity 0 becomes a note-off of velocity 64. A note-on retunes; a note-off does\n"
    "    when it comes within --backon-ms of the latest note-on and the pedal is up\n"
    "  controller, channel pressure: sent on its own channel and copied to the other\n"
    "    pitch-class channels; after controller 121 (reset all controllers) the bends of all 12\n"
    "    channels are sent again\n"
    "  program change: sent on its own channel and copied; it becomes the patch, and the bends of\n"
    "    all 12 channels are centred\n"
    "  pitch bend: never sent; with --pitch-wheel 1 its offset from the centre is added to every\n"
    "    bend sent from then on, and the bends of all 12 channels are sent again at once\n"
    "  dropped, neither sent nor recorded: active sensing, time code, pitch bend, controller 64\n"
    "    unless --sustain 1, data entry (controllers 6, 38, 96, 97) while its channel has\n"
    "    selected the bend range (controllers 101 0 and 100 0; 99, 98 and 121 unselect it), and\n"
    "    what --eat-chnpres drops\n"
    "  recorded, not sent: system exclusive, system common and real-time messages\n"
    "  with --drums-through 1, every channel message on channel 10 is sent unchanged (a note-on\n"
    "    of velocity 0 as a note-off, as above) on channel 10 alone and changes nothing else (no\n"
    "    copies, no retune, no patch change, no pedal, no wheel)\n"
    "The pitch bends of the retuning go out on the 12 pitch-class channels.\n"
    "\n"
    "With --layout mpe the relay plays an MPE lower zone: channel 1 its manager, pitch class C\n"
    "on channel 2 up to B on channel 13 (--drums-through does not apply):\n"
    "  sent first: the program change on channel 1, then on channels 2-13; then on channel 1\n"
    "    controllers 101 0, 100 6, 6 12, 101 127, 100 127 (the zone of 12 member channels);\n"
    "    then the bend range on channels 2-13 in turn; then a centred pitch bend on each\n"
    "  note-on, note-off, key pressure and every bend of the retuning: on the channel of the\n"
    "    key's pitch class\n"
    "  controller, channel pressure: once, on channel 1 (the rules for controllers 64 and 121\n"
    "    and for data entry stay; after controller 121 the bends go out on channels 2-13)\n"
    "  program change: on channel 1 and copied to channels 2-13; it becomes the patch, and the\n"
    "    bends are centred\n"
    "  pitch bend, with --pitch-wheel 1: sent unchanged on channel 1, the zone's own bend\n"
    "With --layout mts every message keeps its own channel, nothing is copied, and the tuning\n"
    "goes out as MIDI Tuning Standard real-time octave tuning messages (2-byte form, every\n"
    "channel but 10): F0 7F 7F 08 09 03 7B 7F, then for C up to B each a 14-bit value as two\n"
    "bytes (8192 is equal temperament, 100/8192 cents a step), then F7:\n"
    "  sent first: the program change on every channel but 10, in channel order, then the\n"
    "    tuning of equal temperament\n"
    "  wherever a retune would send pitch bends, one tuning message of all 12 pitch classes\n"
    "  program change: on its own channel only; the patch and the tuning stay\n"
    "  pitch bend, with --pitch-wheel 1: sent unchanged on its own channel\n"
    "With --attack 1, a note-on of a pitch class that had no volume goes out after the bend (or\n"
    "tuning message) that puts its pitch class at the end of its glide at once, at the note's own\n"
    "time, and the glide's steps leave that pitch class there.\n";

namespace {

// A whole decimal integer, saturating at the int32 limits.
bool parseInt(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // No digits at all leaves end at the start, and trailing characters, as in "12x" or "1.5",
    // leave it before the terminator; both are refused.
    if (end == text.c_str() || *end != '\0') return false;
    // 3000000000 becomes 2147483647 rather than wrapping to a negative number, so a later range
    // check sees a value on the correct side. strtoll saturates in the same way at its own wider
    // limits, so longer numbers end up here too.
    value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

// The options that give a numeric setting, as the command line spells them, and their fields;
// an option whose values have names takes them (the names of 0, 1, ..., a null after the last).
struct SettingOption {
    // The defaults let a row leave out its last member, as the purely numeric options do.
    const char* option = nullptr;
    int32_t RelaySettings::*field = nullptr;
    // Null means that the option takes a whole number; otherwise the position of a name in the
    // list is the value stored.
    const char* const* names = nullptr;
};

// The order is the meaning: "channels" stores 0, "mpe" 1 and "mts" 2, so a new name belongs just
// before the null, which is what stops the search in parseName.
constexpr const char* kLayoutNames[] = {"channels", "mpe", "mts", nullptr};

// Each row serves twice: parseReplayOptions finds the option by its spelling, and
// readSettingsForReplay copies the row's field from a settings file. A setting without a row is
// therefore neither accepted on the command line nor taken from the file. The order of the rows
// does not matter, as values are stored by field.
const SettingOption kSettingOptions[] = {
    {"--retune-ms", &RelaySettings::transitionMs},
    {"--slice-ms", &RelaySettings::stepIntervalMs},
    {"--backon-ms", &RelaySettings::rebendWithinMs},
    {"--center", &RelaySettings::centerTuning},
    {"--silent", &RelaySettings::silentRetuning},
    {"--patch", &RelaySettings::gmPatch},
    {"--eat-chnpres", &RelaySettings::eatChannelPressure},
    {"--gain", &RelaySettings::synthGainPercent},
    {"--bend-range", &RelaySettings::bendRangeSemitones},
    {"--sustain", &RelaySettings::sustainPedal},
    {"--drums-through", &RelaySettings::percussionThrough},
    {"--pitch-wheel", &RelaySettings::pitchWheel},
    {"--steady", &RelaySettings::steadyTuning},
    {"--attack", &RelaySettings::newNotesInTune},
    {"--layout", &RelaySettings::outputLayout, kLayoutNames},
};

// A value by its name, when the option has names.
bool parseName(const SettingOption& o, const std::string& text, int32_t& value) {
    // The test for a null list comes first because numeric options have none; for them the loop
    // ends at once and value stays untouched, which lets the caller go on to parseInt.
    for (int32_t i = 0; o.names != nullptr && o.names[i] != nullptr; ++i)
        if (text == o.names[i]) {
            value = i;
            return true;
        }
    return false;
}

// Goes through numericIndex, the same lookup that ReplaySettings stores by, so an option's range
// and its value are found from one field pointer and cannot drift apart.
const NumericSetting& settingOf(const SettingOption& o) { return kNumericSettings[numericIndex(o.field)]; }

// The command line's range check: a value outside the range of a kChecked setting is refused (the
// dialog's setters clamp the others). Empty when it fits. (A settings file's values are brought
// into range by its reader, with a warning.)
std::string rangeFault(const SettingOption& o, int32_t value) {
    const NumericSetting& setting = settingOf(o);
    if (setting.range != SettingRange::kChecked || inSettingRange(setting, value)) return "";
    // Only the wording differs: limits 0 and 1 read "0 or 1", while limits 0 and 127 would read
    // "0..127".
    const std::string range = setting.min == 0 && setting.max == 1
                                  ? "0 or 1"
                                  : std::to_string(setting.min) + ".." + std::to_string(setting.max);
    return std::string(o.option) + " must be " + range + ", not " + std::to_string(value);
}

// The options that take a value of text, and those that take none, with their fields.
struct TextOption {
    const char* option;
    // A pointer to member rather than to a string, so that the constant table can fill whichever
    // ReplayOptions the caller passes.
    std::string ReplayOptions::*field;
};
const TextOption kTextOptions[] = {
    {"--settings", &ReplayOptions::settingsFile},
    {"-o", &ReplayOptions::outHex},
    {"--mid", &ReplayOptions::outMid},
    {"--wav", &ReplayOptions::outWav},
};

// An option of this kind can only turn its field on. Two spellings may share a field, as "--help"
// and "-h" do.
struct SwitchOption {
    const char* option;
    bool ReplayOptions::*field;
};
const SwitchOption kSwitchOptions[] = {
    {"--report", &ReplayOptions::report},
    {"--help", &ReplayOptions::help},
    {"-h", &ReplayOptions::help},
    {"--version", &ReplayOptions::version},
};

// Works for all three tables, since it needs no more than a member called option; the array's
// length is deduced. The match is exact, so "--wav=x.wav" is not found and ends as an unknown
// option. The pointer returned is into the table itself, null when nothing matches.
template <class Option, std::size_t n>
const Option* find(const Option (&table)[n], const std::string& arg) {
    for (const Option& o : table)
        if (arg == o.option) return &o;
    return nullptr;
}

bool hasExtension(const std::string& path, const char* extension) {
    const std::size_t n = std::strlen(extension);
    // The name must be longer than the extension: "a.mid" (5 characters against 4) is compared
    // from its second character on, while a file called just ".mid" does not count.
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

}  // namespace

bool namesRecording(const std::string& word) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes. A folder called "x.mid" or a name
    // that is not there fails here, before its extension is looked at.
    if (stat(word.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (hasExtension(word, ".mid") || hasExtension(word, ".midi") || hasExtension(word, ".hp")) return true;
    // Reached only by files with another extension or none, which are judged by their first bytes.
    // O_NONBLOCK keeps the open from waiting should the path have turned into a pipe since the
    // stat.
    const int fd = open(word.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened is no recording, so within a --tunings list the word stays a
    // tuning file.
    if (fd < 0) return false;
    unsigned char head[4] = {};
    // The read must give all four bytes before they are judged; a shorter file is not taken for
    // MIDI.
    const bool midi = read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) && looksLikeSmf(head, 4);
    close(fd);
    return midi;
}

// One pass from left to right, writing into options as it goes, so after -1 they may be partly
// filled. An option given twice keeps its last value, and a second --tunings starts a new list.
// --help does not cut the pass short: a bad word after it is still an error.
int parseReplayOptions(int argc, const char* const* argv, ReplayOptions& options, std::string& error) {
    bool tuningsLast = false;  // the last words of the command line were a --tunings list
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Cleared for each word read, so it stays true only when nothing follows the list. In
        // "--tunings a.tux b.tux --report" the switch clears it, and b.tux remains a tuning file.
        tuningsLast = false;
        // Moves i past the value, which keeps the loop from reading it as an option. The next word
        // is taken whatever it looks like: "--retune-ms -5" gives -5, and "-o --wav" names a file
        // "--wav".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (const SwitchOption* option = find(kSwitchOptions, arg)) {
            options.*option->field = true;
        } else if (const TextOption* named = find(kTextOptions, arg)) {
            if (!value(options.*named->field)) return -1;
        } else if (arg == "--tunings") {
            // The list now exists even if no file follows. That differs from leaving it unset:
            // empty means no tuning files, unset means that they are looked for elsewhere.
            options.tunings.emplace();
            bool input = false;
            // Looks one word ahead and moves i only for words it keeps. With "a.tux b.tux
            // song.mid", and song.mid there, it stores two files and stops with i on b.tux, so the
            // main loop reads song.mid next. The tests go from cheap to costly: the file system is
            // asked only about a word that exists and does not begin with '-'.
            while (i + 1 < argc && argv[i + 1][0] != '-' && !(input = namesRecording(argv[i + 1])))
                options.tunings->push_back(argv[++i]);
            tuningsLast = !input;  // a recording ends the list: it is INPUT, read next
        } else if (const SettingOption* setting = find(kSettingOptions, arg)) {
            std::string text;
            if (!value(text)) return -1;
            int32_t v = 0;
            // An option with names accepts nothing else: "--layout 1" is refused even though "mpe"
            // is stored as 1. An option without names always fails parseName and rests on
            // parseInt.
            if (!parseName(*setting, text, v) && (setting->names != nullptr || !parseInt(text, v))) {
                error = arg;
                error.append(": \"").append(text).append(setting->names != nullptr ? "\" is not one of its values"
                                                                                   : "\" is not a whole number");
                return -1;
            }
            // The result is assigned before it is tested, so a value that fits leaves error empty.
            if (error = rangeFault(*setting, v); !error.empty()) return -1;
            options.settings[setting->field] = v;
        } else if (arg == "--") {
            // Lets INPUT begin with '-', as in "-- -take.hp", and also closes a --tunings list,
            // since "--" itself starts with '-'.
            if (i + 1 < argc) options.input = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return -1;
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            error = "more than one INPUT: " + options.input + " and " + arg;
            return -1;
        }
    }
    // Covers a last word that namesRecording did not recognise, such as a mistyped name:
    // "--tunings a.tux sogn.mid" makes sogn.mid INPUT and leaves a.tux as the list. With a single
    // word the list ends up empty but still set, so no tuning files are asked for.
    if (options.input.empty() && tuningsLast && options.tunings && !options.tunings->empty()) {
        options.input = options.tunings->back();
        options.tunings->pop_back();
    }
    // Help and version need no recording, so they pass without one.
    if (options.input.empty() && !options.help && !options.version) {
        error = "no INPUT given";
        return -1;
    }
    return 0;
}

int readSettingsForReplay(const std::string& path, SettingsForReplay& file, std::string& error) {
    // Read into a local first, so that on failure the caller's file keeps what it held.
    SettingsFile read;
    if (readSettingsFile(path, read, error) != 0) return -1;
    // Emptied before filling, so a setting this settings file lacks does not keep a value from an
    // earlier read into the same object.
    file = SettingsForReplay{};
    for (const SettingOption& option : kSettingOptions)
        if (const std::optional<int32_t>& v = read[option.field]) file.settings[option.field] = v;
    file.tuneFiles = std::move(read.tuneFiles);
    // Not set and set to nothing both come out as an empty string.
    file.soundfont = read.soundfont.value_or("");
    file.warnings = std::move(read.warnings);
    return 0;
}

// Reads the whole file through readSettingsForReplay and keeps two parts of it; the tuning files
// and the soundfont are dropped. settings and warnings change only on success.
int readReplaySettings(const std::string& path, ReplaySettings& settings, std::vector<std::string>& warnings,
                       std::string& error) {
    SettingsForReplay file;
    if (readSettingsForReplay(path, file, error) != 0) return -1;
    settings = file.settings;
    warnings = std::move(file.warnings);
    return 0;
}

ReplaySettings overlay(const ReplaySettings& base, const ReplaySettings& over) {
    ReplaySettings s = base;
    // Runs over the full list of numeric settings rather than the option table, so a field that
    // has no option is carried over as well. What counts is whether a value is present, not what
    // it is: a 0 in over replaces a 256 in base, while an unset field leaves the 256.
    for (const NumericSetting& setting : kNumericSettings)
        if (over[setting.field]) s[setting.field] = over[setting.field];
    return s;
}

}  // namespace tembrix
