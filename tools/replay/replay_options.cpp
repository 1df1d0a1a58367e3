#include "tools/replay/replay_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "relay/core/settings_text.h"
#include "text/saturated_int.h"
#include "tools/replay/open_input.h"

namespace tembrix {

const char* const kReplayUsage =
    "Usage: tembrix-replay [options] INPUT\n"
    "Relays a recorded performance through Tembrix on a simulated clock, exactly and repeatably.\n"
    "INPUT is hex event text (as \"blahq.hp\") or a Standard MIDI File (format 0 or 1).\n"
    "\n"
    "  --tunings FILE...    tuning files to load, in this order (none when no file follows);\n"
    "                       without it, every \".tux\" of the current folder. When INPUT is not\n"
    "                       given elsewhere, the last word of the command line is INPUT.\n"
    "  --retune-ms N        retune transition time (256; at most 65535)\n"
    "  --slice-ms N         send a retune step every N ms (64; 10..1023)\n"
    "  --backon-ms N        a note-off this soon after a note-on retunes (128; at most 1023)\n"
    "                       (a negative time keeps the default)\n"
    "  --center 0|1         centre the tuning on equal temperament (0)\n"
    "  --silent 0|1         silent channels retune at once (0)\n"
    "  --patch N            General MIDI patch 0..127 (0)\n"
    "  --eat-chnpres 0|1    drop incoming channel pressure and pitch bend (1)\n"
    "  --settings FILE      read these from a \"settings.txt\" first; options override\n"
    "  -o FILE.hp           write the recording as hex event text\n"
    "  --mid FILE.mid       write the recording as a Standard MIDI File\n"
    "  --wav FILE.wav       render what was sent through the built-in synth\n"
    "  --report             for every retune: time, tuning file, key and cents per sounding\n"
    "                       pitch class against equal temperament, on standard output\n"
    "  --help               this text\n";

namespace {

// A whole decimal integer, saturating at the int32 limits.
bool parseInt(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return false;
    value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

// Range checks shared by the command line and the settings file; empty when value fits.
std::string rangeFault(const std::string& key, int32_t value) {
    const bool flag = key == "--center" || key == "--silent" || key == "--eat-chnpres";
    if (flag && value != 0 && value != 1) return key + " must be 0 or 1, not " + std::to_string(value);
    if (key == "--patch" && (value < 0 || value > 127)) return "--patch must be 0..127, not " + std::to_string(value);
    return "";
}

std::optional<int32_t>* fieldFor(ReplaySettings& s, const std::string& key) {
    if (key == "--retune-ms") return &s.retuneMs;
    if (key == "--slice-ms") return &s.sliceMs;
    if (key == "--backon-ms") return &s.backonMs;
    if (key == "--center") return &s.center;
    if (key == "--silent") return &s.silent;
    if (key == "--patch") return &s.patch;
    if (key == "--eat-chnpres") return &s.eatChnPres;
    return nullptr;
}

// text without the spaces before and after it, as the dialog's settings reader trims.
std::string withoutSpaces(std::string text) {
    trimSpaces(text.c_str(), text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The settings file's keys and the options they stand for.
const char* const kSettingsKeys[][2] = {
    {"msec_retune", "--retune-ms"}, {"msec_slice", "--slice-ms"}, {"msec_backon", "--backon-ms"},
    {"ctr_tune", "--center"},       {"silent_tune", "--silent"},  {"gm_patch", "--patch"},
    {"eat_chnpres", "--eat-chnpres"},
};

}  // namespace

int parseReplayOptions(int argc, const char* const* argv, ReplayOptions& options, std::string& error) {
    bool tuningsLast = false;  // the last words of the command line were a --tunings list
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        tuningsLast = false;
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--tunings") {
            options.tunings.emplace();
            while (i + 1 < argc && argv[i + 1][0] != '-') options.tunings->push_back(argv[++i]);
            tuningsLast = true;
        } else if (std::optional<int32_t>* field = fieldFor(options.settings, arg)) {
            std::string text;
            if (!value(text)) return -1;
            int32_t v = 0;
            if (!parseInt(text, v)) {
                error = arg + ": \"" + text + "\" is not a whole number";
                return -1;
            }
            if (error = rangeFault(arg, v); !error.empty()) return -1;
            *field = v;
        } else if (arg == "--settings") {
            if (!value(options.settingsFile)) return -1;
        } else if (arg == "-o") {
            if (!value(options.outHex)) return -1;
        } else if (arg == "--mid") {
            if (!value(options.outMid)) return -1;
        } else if (arg == "--wav") {
            if (!value(options.outWav)) return -1;
        } else if (arg == "--report") {
            options.report = true;
        } else if (arg == "--") {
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
    if (options.input.empty() && tuningsLast && !options.tunings->empty()) {
        options.input = options.tunings->back();
        options.tunings->pop_back();
    }
    if (options.input.empty() && !options.help) {
        error = "no INPUT given";
        return -1;
    }
    return 0;
}

int readReplaySettings(const std::string& path, ReplaySettings& settings, std::string& error) {
    std::string data;
    if (readWholeFile(path, data, error) != 0) return -1;
    std::istringstream in(data);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string token = withoutSpaces(line.substr(0, equals));
        std::string text = withoutSpaces(line.substr(equals + 1));
        if (!text.empty() && text[0] == '"') text = text.size() < 2 ? "" : text.substr(1, text.size() - 2);
        for (const auto& key : kSettingsKeys) {
            if (!equalsIgnoringCase(token, key[0])) continue;
            const int32_t v = parseSaturated(text.c_str());  // as the dialog reads it, quotes taken off
            if (error = rangeFault(key[1], v); !error.empty()) {
                error = path + ":" + std::to_string(number) + ": " + key[0] + " = " + std::to_string(v) + ": " + error;
                return -1;
            }
            *fieldFor(settings, key[1]) = v;
        }
    }
    return 0;
}

ReplaySettings overlay(const ReplaySettings& base, const ReplaySettings& over) {
    ReplaySettings s = base;
    if (over.retuneMs) s.retuneMs = over.retuneMs;
    if (over.sliceMs) s.sliceMs = over.sliceMs;
    if (over.backonMs) s.backonMs = over.backonMs;
    if (over.center) s.center = over.center;
    if (over.silent) s.silent = over.silent;
    if (over.eatChnPres) s.eatChnPres = over.eatChnPres;
    if (over.patch) s.patch = over.patch;
    return s;
}

}  // namespace tembrix
