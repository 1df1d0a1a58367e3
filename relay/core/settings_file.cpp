// The settings file "settings.txt": token = value lines with the dialog's choices.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "events/replace_file.h"
#include "relay/core/relay_settings.h"
#include "relay/core/settings_text.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/core/tuning_files_here.h"
#include "log/debug_log.h"
#include "text/line_reader.h"
#include "text/saturated_int.h"

namespace tembrix {
namespace {

constexpr const char* kSettingsFile = "settings.txt";

// False when the file holds a byte that no text file holds (NUL and the other control
// characters but tab, line feed, vertical tab, form feed and carriage return).
bool looksLikeText(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return true;  // the line reader reports it missing
    bool text = true;
    for (int c; text && (c = std::fgetc(file)) != EOF;)
        text = !((c < 0x20 && (c < '\t' || c > '\r')) || c == 0x7F);
    std::fclose(file);
    return text;
}

// Text trimmed of its spaces, then cut to the longest a token or value may be.
std::string trimmedAndCut(const char* begin, std::size_t n) {
    std::vector<char> buffer(n + 1);
    copyPrefix(buffer.data(), begin, n + 1);
    std::string text = trimSpaces(buffer.data(), buffer.data());
    if (text.size() > kSettingsTextMax) {
        text.resize(kSettingsTextMax);
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return text;
}

}  // namespace

int TembrixDlgCore::readSettings() {
    if (!looksLikeText(kSettingsFile)) {
        logPrintf("ERROR: %s is not a text file; the settings stay as they were.\n", kSettingsFile);
        return -1;
    }
    LineReader reader(kSettingsFile);
    if (!reader.isOpen()) return -1;
    while (const char* line = reader.readLine()) {
        const char* equals = std::strchr(line, '=');
        if (equals == nullptr) continue;
        const std::string token = trimmedAndCut(line, static_cast<std::size_t>(equals - line));
        std::string value = trimmedAndCut(equals + 1, std::strlen(equals + 1));
        if (!value.empty() && value[0] == '"') value = value.size() < 2 ? "" : value.substr(1, value.size() - 2);

        // Taken as read: the dialog clamps the timing values after reading.
        if (const NumericSetting* setting = findNumericSetting(token)) {
            settings_.*setting->field = parseSaturated(value.c_str());
            continue;
        }
        if (equalsIgnoringCase(token, "tune_file")) {
            const int item = findTuningFile(host, value);
            if (item >= 0) host.setTuningFileChecked(item, true);
            continue;
        }
        if (equalsIgnoringCase(token, "soundfont")) {
            settings_.soundfont = value;
            continue;
        }
        logPrintf("Unrecognized token & val: %s = %s\n", token.c_str(), value.c_str());
    }
    return 0;
}

int TembrixDlgCore::writeSettings() {
    return replaceFile(kSettingsFile, [this](std::FILE* file) {
        int failed = 0;
        const auto put = [&](const char* key, int32_t value) {
            if (std::fprintf(file, "%-14s= %4d\n", key, static_cast<int>(value)) < 0) failed = -1;
        };
        for (const NumericSetting& setting : kNumericSettings) put(setting.key, settings_.*setting.field);
        std::string text;
        if (!settings_.soundfont.empty() && settingsValueText(settings_.soundfont, text))
            if (std::fprintf(file, "soundfont     = %s\n", text.c_str()) < 0) failed = -1;
        for (const std::string& name : checkedTuningFiles()) {
            if (!settingsValueText(name, text)) continue;
            if (std::fprintf(file, "tune_file     = %s\n", text.c_str()) < 0) failed = -1;
        }
        return failed;
    });
}

}  // namespace tembrix
