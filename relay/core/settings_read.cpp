/*
 * Turns the text of a settings file into a SettingsFile of optional values, warnings and
 * unrecognized pairs. readSettingsFile pulls lines from a LineReader, refuses one that holds a
 * control character, and passes the others to SettingsParser, which splits them at the equals sign
 * and stores the value by its key. The parser writes straight into the caller's struct, so both
 * failure paths reset it and no half-read values get out. Bad values only add warnings; they never
 * make the read fail.
 */
#include "relay/core/settings_read.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "relay/core/settings_text.h"
#include "text/line_reader.h"
#include "text/saturated_int.h"

namespace tembrix {

namespace {

// A byte that no text file holds: NUL and the other control characters but tab, vertical tab
// and form feed (line ends never reach a line).
bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\v' && c != '\f') || c == 0x7F; }

// Takes the length instead of stopping at NUL, so a NUL inside a line is found here, before the
// parser's C string calls would take it for the end.
bool holdsControl(const char* line, std::size_t length) {
    return std::any_of(line, line + length, [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// The n characters at begin without the spaces at their ends.
std::string trimmed(const char* begin, std::size_t n) {
    // One char more than n leaves room for the terminator, so n == 0 gives an empty string.
    std::vector<char> buffer(n + 1);
    copyPrefix(buffer.data(), begin, n + 1);
    return trimSpaces(buffer.data(), buffer.data());
}

// Text cut to the longest a token or value may be, without the spaces the cut leaves at its end.
std::string cut(std::string text) {
    // The cut can expose a space: 254 letters, a space and more text shrink to 255 characters,
    // then to 254.
    if (text.size() > kSettingsTextMax) {
        text.resize(kSettingsTextMax);
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return text;
}

std::string trimmedAndCut(const char* begin, std::size_t n) { return cut(trimmed(begin, n)); }

std::string rangeText(const NumericSetting& s) {
    if (s.min == 0 && s.max == 1) return "0 or 1";
    return std::to_string(s.min) + ".." + std::to_string(s.max);
}

// One file's reading, line by line.
class SettingsParser {
public:
    SettingsParser(const std::string& path, SettingsFile& settings) : path_(path), settings_(settings) {}

    void line(long lineNumber, const char* text) {
        number_ = lineNumber;
        // The first equals sign splits the line, so "soundfont = a=b" gives the value "a=b".
        const char* equals = std::strchr(text, '=');
        if (equals == nullptr) return;
        const std::string token = trimmedAndCut(text, static_cast<std::size_t>(equals - text));
        std::string value = trimmed(equals + 1, std::strlen(equals + 1));
        // The quotes go before the value is cut: a name of 255 characters in quotes reads back.
        if (!value.empty() && value[0] == '"') {
            value = unquoted(token, value);
            // A plain resize, not cut(): spaces at the end of a quoted value belong to it.
            if (value.size() > kSettingsTextMax) value.resize(kSettingsTextMax);
        } else {
            value = cut(std::move(value));
        }
        if (const NumericSetting* setting = findNumericSetting(token)) {
            takeNumber(*setting, value);
        } else if (equalsIgnoringCase(token, "tune_file")) {
            // Repeated lines add up here, duplicates included, while for the other known keys a
            // later value replaces the earlier one.
            settings_.tuneFiles.push_back(value);
        } else if (equalsIgnoringCase(token, "soundfont")) {
            settings_.soundfont = value;
        } else if (equalsIgnoringCase(token, "in_port_name")) {
            settings_.inPortName = value;
        } else if (equalsIgnoringCase(token, "out_port_name")) {
            settings_.outPortName = value;
        } else if (equalsIgnoringCase(token, "jack_name")) {
            settings_.jackName = value;
        } else if (equalsIgnoringCase(token, "gui_shown")) {
            takeSwitch(token, value, settings_.guiShown);
        } else {
            settings_.unrecognized.emplace_back(token, value);
        }
    }

private:
    void warn(const std::string& what) {
        settings_.warnings.push_back(path_ + ":" + std::to_string(number_) + ": " + what);
    }

    std::string unquoted(const std::string& token, const std::string& value) {
        // The size test keeps a lone quote from serving as both opening and closing one; size() -
        // 2 would wrap around there.
        if (value.size() >= 2 && value.back() == '"') return value.substr(1, value.size() - 2);
        std::string text = value.substr(1);
        warn(token + " = " + value + ": the quote is never closed; taken as " + text);
        return text;
    }

    // A switch outside the numeric settings: on for any number but 0, as a check box.
    void takeSwitch(const std::string& token, const std::string& value, std::optional<bool>& field) {
        const SaturatedNumber n = readSaturated(value.c_str());
        if (!n.hasDigits) {
            warn(token + " = " + value + ": not a number; " + token + " keeps its value");
            return;
        }
        field = n.value != 0;
    }

    void takeNumber(const NumericSetting& setting, const std::string& value) {
        const std::string said = std::string(setting.key) + " = " + value;
        const SaturatedNumber n = readSaturated(value.c_str());
        if (!n.hasDigits) {
            warn(said + ": not a number; " + setting.key + " keeps its value");
            // Returning before the store also keeps a number from an earlier line: "5" and then
            // "nan" leaves 5.
            return;
        }
        int32_t v = n.value;
        if (n.saturated) {
            warn(said + ": beyond the range of numbers; read as " + std::to_string(v));
        } else if (*n.end != '\0' && *n.end != ' ' && *n.end != '\t') {
            warn(said + ": not a whole number; read as " + std::to_string(v));
        }
        const int32_t taken = settingFromFile(setting, v);
        // Compared with the number as read, so one line can warn twice: in a range of 0..100,
        // "250.5" is read as 250, then taken as 100.
        if (taken != v) warn(said + ": outside " + rangeText(setting) + "; taken as " + std::to_string(taken));
        settings_.numbers[numericIndex(setting.field)] = taken;
    }

    const std::string& path_;
    SettingsFile& settings_;
    long number_ = 0;
};

}  // namespace

int32_t settingFromFile(const NumericSetting& setting, int32_t value) {
    if (setting.range == SettingRange::kAny) return value;
    // Must come before the clamp, which would turn -5 into 0, while a switch takes it as 1.
    if (setting.min == 0 && setting.max == 1) return value != 0 ? 1 : 0;
    return std::clamp(value, setting.min, setting.max);
}

int readSettingsFile(const std::string& path, SettingsFile& settings, std::string& error) {
    settings = SettingsFile{};
    LineReader reader(path.c_str());
    SettingsParser parser(path, settings);
    while (const char* line = reader.readLine()) {
        if (holdsControl(line, reader.lineLength())) {
            error = path + ":" + std::to_string(reader.lineNumber()) + ": a control character: not a text file";
            settings = SettingsFile{};
            return -1;
        }
        parser.line(reader.lineNumber(), line);
        settings.lines = reader.lineNumber();
    }
    if (reader.failed()) {
        // Worked out before the reset below clears lines, and stored after it. A file that exists
        // but cannot be opened is not missing, so the caller reports it instead of treating it as
        // a first run.
        const bool missing = !reader.isOpen() && settings.lines == 0 && access(path.c_str(), F_OK) != 0;
        error = reader.error();
        settings = SettingsFile{};
        settings.missing = missing;
        return -1;
    }
    return 0;
}

}  // namespace tembrix
