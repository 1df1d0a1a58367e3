// The settings file "settings.txt": token = value lines with the dialog's choices.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "events/replace_file.h"
#include "log/debug_log.h"
#include "relay/core/relay_settings.h"
#include "relay/core/settings_read.h"
#include "relay/core/settings_text.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/core/tuning_files_here.h"
#include "relay/core/work_folder.h"

namespace tembrix {
namespace {

constexpr const char* kSettingsFile = "settings.txt";

// A setting whose value is text, written after the numbers when it is not empty.
struct TextSetting {
    const char* key;
    std::string RelaySettings::*field;
};
const TextSetting kTextSettings[] = {
    {"soundfont", &RelaySettings::soundfont},
    {"in_port_name", &RelaySettings::inPortName},
    {"out_port_name", &RelaySettings::outPortName},
    {"jack_name", &RelaySettings::jackName},
};

}  // namespace

// The file is read whole before anything is taken from it, so a file that cannot be read leaves
// every field as it was. Values come already brought into their ranges; the timing values then
// pass their setters (initDialog). A missing file is a first run: nothing to say. Any other
// failure, and every warning, is logged and shown in one message box.
int TembrixDlgCore::readSettings() {
    SettingsFile file;
    std::string error;
    inIndexOnly_ = outIndexOnly_ = false;
    if (readSettingsFile(kSettingsFile, file, error) != 0) {
        if (file.missing) {
            tickStarterTuning();
            return -1;
        }
        logPrintf("ERROR: %s; the settings stay as they were.\n", error.c_str());
        host.noticeBox(error + "\nThe settings stay as they were.");
        return -1;
    }
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) {
        const auto& number = file.numbers[i];
        if (number) settings_.*kNumericSettings[i].field = *number;
    }
    for (const std::string& name : file.tuneFiles) {
        const int item = findTuningFile(host, name);
        if (item >= 0) host.setTuningFileChecked(item, true);
    }
    if (file.soundfont) settings_.soundfont = *file.soundfont;
    if (file.inPortName) settings_.inPortName = *file.inPortName;
    if (file.outPortName) settings_.outPortName = *file.outPortName;
    if (file.jackName) settings_.jackName = *file.jackName;
    if (file.guiShown) settings_.guiShown = file.guiShown;
    savedChoice_ = currentChoice();
    inIndexOnly_ = file[&RelaySettings::inPort].has_value() && !file.inPortName;
    outIndexOnly_ = file[&RelaySettings::outPort].has_value() && !file.outPortName;
    for (const auto& [token, value] : file.unrecognized)
        logPrintf("Unrecognized token & val: %s = %s\n", token.c_str(), value.c_str());
    std::string text;
    for (const std::string& warning : file.warnings) {
        logPrintf("WARNING: %s\n", warning.c_str());
        text += warning + "\n";
    }
    if (!text.empty()) host.noticeBox(text.substr(0, text.size() - 1));
    noteSettingsChange();
    return file.lines > 0 ? 0 : -1;
}

// A first start (no settings file): the tuning the starter settings would tick (work_folder.h).
void TembrixDlgCore::tickStarterTuning() {
    int item = findTuningFile(host, kStarterTuning);
    if (item < 0 && host.tuningFileCount() > 0) item = 0;
    if (item >= 0) host.setTuningFileChecked(item, true);
}

int TembrixDlgCore::writeSettings() {
    std::string ignored;
    return writeSettings(ignored);
}

int TembrixDlgCore::writeSettings(std::string& error) {
    const SavedChoice written = currentChoice();
    const int result = replaceFile(
        kSettingsFile,
        [this](std::FILE* file) {
            int failed = 0;
            const auto put = [&](const char* key, int32_t value) {
                if (std::fprintf(file, "%-14s= %4d\n", key, static_cast<int>(value)) < 0) failed = -1;
            };
            for (const NumericSetting& setting : kNumericSettings) put(setting.key, settings_.*setting.field);
            if (settings_.guiShown) put("gui_shown", *settings_.guiShown ? 1 : 0);
            std::string text;
            for (const TextSetting& setting : kTextSettings) {
                const std::string& value = settings_.*setting.field;
                if (value.empty() || !settingsValueText(value, text)) continue;
                if (std::fprintf(file, "%-14s= %s\n", setting.key, text.c_str()) < 0) failed = -1;
            }
            for (const std::string& name : checkedTuningFiles()) {
                if (!settingsValueText(name, text)) continue;
                if (std::fprintf(file, "tune_file     = %s\n", text.c_str()) < 0) failed = -1;
            }
            return failed;
        },
        &error);
    if (result == 0) savedChoice_ = written;
    noteSettingsChange();
    return result;
}

}  // namespace tembrix
