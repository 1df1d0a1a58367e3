#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "relay/core/relay_settings.h"

// The plugin's ports: the MIDI input and output sequences, then one control port for every
// numeric setting of the relay (kNumericSettings, in its order) but the devices and the built-in
// synth's level, with the setting's default and range. The bundle's description (tembrix.ttl)
// is written from this file at build time (write_ttl.cpp), so the ports, their defaults and
// ranges never drift from the settings; a setting added there without its text here stops the
// build.
namespace tembrix::lv2 {

inline constexpr const char* kPluginUri = "urn:tembrix:relay";
// The parameters (patch:writable) and state keys of the tunings, and the prefix of the state
// keys of the controls (the setting's key follows: "urn:tembrix:relay#msec_retune").
inline constexpr const char* kTuningFolderUri = "urn:tembrix:relay#tuningFolder";
inline constexpr const char* kTuningFilesUri = "urn:tembrix:relay#tuningFiles";
inline constexpr const char* kSettingUriPrefix = "urn:tembrix:relay#";

inline constexpr uint32_t kMidiInPort = 0;
inline constexpr uint32_t kMidiOutPort = 1;
inline constexpr uint32_t kFirstControlPort = 2;

// What a control port shows of its setting.
struct ControlPortText {
    const char* key = nullptr;     // the setting's key in kNumericSettings
    const char* symbol = nullptr;  // lv2:symbol: what hosts and sessions know the port by; never changes
    const char* name = nullptr;    // lv2:name, the dialog's label
    const char* unit = nullptr;    // "ms", or none
    // An enumeration's labels, for the values 0, 1, ... (none but for an enumeration).
    std::array<const char*, 4> labels{};
};

inline constexpr ControlPortText kControlPortTexts[] = {
    {"gm_patch", "patch", "GM patch", nullptr},
    {"msec_retune", "retune_ms", "Retune transition time", "ms"},
    {"msec_slice", "step_ms", "Send retune message every", "ms"},
    {"msec_backon", "rebend_ms", "Rebend note off if on within", "ms"},
    {"eat_chnpres", "filter", "Filter out ChnPres", nullptr},
    {"ctr_tune", "centre", "Center tuning", nullptr},
    {"silent_tune", "silent", "Silent retuning", nullptr},
    {"bend_range", "bend_range", "Bend range", nullptr},
    {"sustain", "sustain", "Sustain pedal", nullptr},
    {"drums_through", "percussion_through", "Percussion through", nullptr},
    {"pitch_wheel", "pitch_wheel", "Pitch wheel", nullptr},
    {"steady", "steady", "Steady tuning", nullptr},
    {"attack", "attack", "New notes in tune", nullptr},
    {"layout", "layout", "Output layout", nullptr, {"Pitch-class channels", "MPE", "MIDI Tuning Standard"}},
};

// The settings without a port: the devices are the host's, and so is the sound.
inline constexpr std::string_view kSettingsWithoutPort[] = {"in_port", "out_port", "synth_gain"};

constexpr bool hasControlPort(const NumericSetting& setting) {
    for (std::string_view key : kSettingsWithoutPort)
        if (key == setting.key) return false;
    return true;
}

constexpr std::size_t countControlPorts() {
    std::size_t n = 0;
    for (const NumericSetting& setting : kNumericSettings)
        if (hasControlPort(setting)) ++n;
    return n;
}
inline constexpr std::size_t kControlCount = countControlPorts();
inline constexpr uint32_t kPortCount = kFirstControlPort + static_cast<uint32_t>(kControlCount);

// The index in kNumericSettings of each control port's setting, by control (port - 2).
constexpr std::array<std::size_t, kControlCount> controlSettings() {
    std::array<std::size_t, kControlCount> indexes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kNumericSettingCount; ++i)
        if (hasControlPort(kNumericSettings[i])) indexes[n++] = i;
    return indexes;
}
inline constexpr std::array<std::size_t, kControlCount> kControlSettings = controlSettings();

// The text of a setting's port; none when it has none.
constexpr const ControlPortText* controlPortText(std::string_view key) {
    for (const ControlPortText& text : kControlPortTexts)
        if (key == text.key) return &text;
    return nullptr;
}

// (Keys compared, not pointers: GCC's sanitizers take a pointer's comparison with none for no
// constant expression.)
constexpr bool everyControlHasItsText() {
    for (std::size_t index : kControlSettings) {
        bool found = false;
        for (const ControlPortText& text : kControlPortTexts)
            found = found || text.key == std::string_view(kNumericSettings[index].key);
        if (!found) return false;
    }
    return true;
}
static_assert(everyControlHasItsText(), "a setting with a control port has no ControlPortText above");

// What a port's value means for its setting: an enumeration (labels given), a switch (0 or 1) or
// a whole number.
enum class ControlKind { kInteger, kToggle, kEnumeration };
constexpr ControlKind controlKind(const NumericSetting& setting, const ControlPortText& text) {
    if (text.labels[0] != nullptr) return ControlKind::kEnumeration;
    if (setting.min == 0 && setting.max == 1) return ControlKind::kToggle;
    return ControlKind::kInteger;
}

}  // namespace tembrix::lv2
