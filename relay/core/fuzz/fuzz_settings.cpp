// Any bytes as "settings.txt", through the one settings reader. Every value it gives lies in its
// setting's range; written back as the dialog writes the file and read again, it gives the same
// values, the same file names and no warning.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "relay/core/relay_settings.h"
#include "relay/core/settings_read.h"
#include "relay/core/settings_text.h"
#include "testing/fuzz_memory_file.h"

namespace {

using namespace tembrix;

// The file as TembrixDlgCore::writeSettings lays it out, from what was read.
std::string written(const SettingsFile& read) {
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) {
        const auto& number = read.numbers[i];
        if (!number) continue;
        std::snprintf(line, sizeof line, "%-14s= %4d\n", kNumericSettings[i].key, static_cast<int>(*number));
        text += line;
    }
    std::string value;
    if (read.soundfont && settingsValueText(*read.soundfont, value)) text += "soundfont     = " + value + "\n";
    for (const std::string& name : read.tuneFiles)
        if (settingsValueText(name, value)) text += "tune_file     = " + value + "\n";
    return text;
}

// The tune_file names that a written file can carry (settingsValueText leaves the others out).
std::vector<std::string> writable(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    std::string value;
    for (const std::string& name : names)
        if (settingsValueText(name, value)) kept.push_back(name);
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MemoryFile file(data, size);
    SettingsFile first;
    std::string error;
    if (readSettingsFile(file.path(), first, error) != 0) {
        if (error.empty()) fuzz::fail("a failure without words");
        return 0;
    }
    for (std::size_t i = 0; i < kNumericSettingCount; ++i) {
        const auto& number = first.numbers[i];
        if (number && settingFromFile(kNumericSettings[i], *number) != *number) fuzz::fail("a value out of its range");
    }
    const std::string again = written(first);
    const fuzz::MemoryFile second(again.data(), again.size());
    SettingsFile reread;
    if (readSettingsFile(second.path(), reread, error) != 0) fuzz::fail("the written settings do not read");
    if (!reread.warnings.empty()) fuzz::fail("the written settings read with a warning");
    if (reread.numbers != first.numbers) fuzz::fail("the values differ once written and read again");
    if (reread.tuneFiles != writable(first.tuneFiles))
        fuzz::fail("the tuning files differ once written and read again");
    if (first.soundfont && !writable({*first.soundfont}).empty() && reread.soundfont != first.soundfont)
        fuzz::fail("the soundfont differs once written and read again");
    return 0;
}
