/*
 * Finds a numeric setting's row by key, and clamps or tests values against that row's limits.
 */
#include "relay/core/relay_settings.h"

#include <algorithm>

#include "relay/core/settings_text.h"

namespace tembrix {

const NumericSetting* findNumericSetting(const std::string& key) {
    for (const NumericSetting& setting : kNumericSettings)
        if (equalsIgnoringCase(key, setting.key)) return &setting;
    return nullptr;
}

int32_t clampedSetting(const NumericSetting& setting, int32_t v, int32_t present) {
    if (v < 0) v = present;
    // A kept present value is clamped too: for msec_slice, v -1 with present 5 gives 10.
    return std::clamp(v, setting.min, setting.max);
}

bool inSettingRange(const NumericSetting& setting, int32_t v) {
    // kClamped rows are tested as well: bend_range 25 gives false.
    return setting.range == SettingRange::kAny || (v >= setting.min && v <= setting.max);
}

}  // namespace tembrix
