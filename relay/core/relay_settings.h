#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace tembrix {

// The relay's settings with their start values: what the dialog shows, "settings.txt" keeps and
// tembrix-replay takes. One name per setting in code; the labels on screen, the keys of the file
// and the options of tembrix-replay keep their own spellings (users and stored files rely on
// them), given beside each field. All numbers are int32, as the file holds them.
inline constexpr int32_t kDefaultSynthGainPercent = 240;  // synth_gain, below
struct RelaySettings {
    // "Retune transition time", msec_retune, --retune-ms: how long a retune glides.
    int32_t transitionMs = 256;
    // "Send retune message every", msec_slice, --slice-ms: the time between two steps of a glide.
    int32_t stepIntervalMs = 64;
    // "Rebend note off if on within", msec_backon, --backon-ms: a note-off retunes when the
    // latest note-on came less than this long before it.
    int32_t rebendWithinMs = 128;
    // "Filter out ChnPres", eat_chnpres, --eat-chnpres: incoming channel pressure and pitch
    // bend are dropped (0 or 1); pitch bend passes while pitchWheel is 1.
    int32_t eatChannelPressure = 1;
    int32_t centerTuning = 0;    // "Center tuning", ctr_tune, --center (0 or 1)
    int32_t silentRetuning = 0;  // "Silent retuning", silent_tune, --silent (0 or 1)
    // "Bend range", bend_range, --bend-range: the pitch-bend range in semitones that every patch
    // broadcast sets on the 12 channels (registered parameter 0) and every bend is sent for.
    int32_t bendRangeSemitones = 2;
    // "Sustain pedal", sustain, --sustain: controller 64 is relayed as any controller, and the
    // notes the pedal holds keep their volume until it goes up (0 or 1). 0 drops controller 64.
    int32_t sustainPedal = 0;
    // "Percussion through", drums_through, --drums-through: every channel event of input
    // channel 9 goes out unchanged on channel 9 alone, apart from the retuning (0 or 1).
    int32_t percussionThrough = 0;
    // "Pitch wheel", pitch_wheel, --pitch-wheel: incoming pitch bends pass the input filter and
    // shift every bend sent by the wheel's offset from its centre (0 or 1). 0 drops them.
    int32_t pitchWheel = 0;
    // "Steady tuning", steady, --steady: among equally good tunings and keys, take the one that
    // moves the notes sounding least (0 or 1; 0 takes the earliest).
    int32_t steadyTuning = 0;
    // "New notes in tune", attack, --attack: a note-on of a pitch class that was silent goes out
    // with its channel already at the bend its glide would end on, and the glide leaves that
    // pitch class there (0 or 1; 0: it glides in from its channel's last bend).
    int32_t newNotesInTune = 0;
    // "Output:", layout, --layout: where the notes and the tuning go. 0 the 12 pitch-class
    // channels with pitch bends (General MIDI multi-timbral synths), 1 an MPE lower zone
    // (manager channel 0, pitch class p on channel p + 1), 2 the MIDI Tuning Standard (every
    // message on its own channel, the tuning as real-time octave tuning messages).
    int32_t outputLayout = 0;
    // "GM patch:", gm_patch, --patch: the General MIDI program of the 12 channels (the entry of
    // the patch list).
    int32_t gmPatch = 0;
    int32_t inPort = 0;   // "MIDI port in:", in_port: the input device index
    int32_t outPort = 0;  // "MIDI port out:", out_port: the output device index, -1 the MIDI mapper
    // in_port_name, out_port_name: the ports by their names, which every start and restart looks
    // for first (device indexes change as other programs' ports come and go); the index is used
    // only while no name is stored. The MIDI mapper (outPort -1) has none: it follows the mapper.
    std::string inPortName;
    std::string outPortName;
    // synth_gain, --gain: the built-in synth's level in percent of FluidSynth's unit gain (its
    // own default is 20). 240 puts a C-E-G chord at velocity 64 on the General MIDI piano near
    // -12 dBFS; the synth's limiter keeps louder playing from clipping.
    int32_t synthGainPercent = kDefaultSynthGainPercent;
    // soundfont: the built-in synth's soundfont file; empty when not set.
    std::string soundfont;
    // jack_name, tembrix --name: our JACK client's name, which the program takes at its start
    // (its ports are NAME:in, NAME:out, ...); empty when not set: "Tembrix".
    std::string jackName;
    // gui_shown: under a session manager, whether the dialog's window is shown (its optional
    // GUI), kept for the session's next start; none until a session manager has shown or hidden
    // it, which counts as shown. Outside a session the window always shows.
    std::optional<bool> guiShown;
};

// How the range of a numeric setting binds it.
enum class SettingRange {
    kAny,      // every int32 value is taken
    kClamped,  // the dialog's setter clamps a value into min-max; a negative value keeps the present one
    kChecked,  // the dialog only ever offers min-max; where a value is checked (the replay's
               // options), one outside is refused. The settings file takes it as it is.
};

// A numeric setting: its key in "settings.txt", its field and its range.
struct NumericSetting {
    const char* key;  // matched ignoring the case of A-Z
    int32_t RelaySettings::*field;
    SettingRange range;
    int32_t min;
    int32_t max;
};

// Every numeric setting, in the order of the lines "settings.txt" is written with. A new one is a
// field above and a row here, from which alone the settings file reads and writes it; the
// dialog's setters clamp by its range, and tembrix-replay checks by it and reads its key once the
// setting has a control (kTimeControls) or an option (kSettingOptions) of theirs.
inline constexpr NumericSetting kNumericSettings[] = {
    {"gm_patch", &RelaySettings::gmPatch, SettingRange::kChecked, 0, 127},
    {"in_port", &RelaySettings::inPort, SettingRange::kAny, INT32_MIN, INT32_MAX},
    {"out_port", &RelaySettings::outPort, SettingRange::kAny, INT32_MIN, INT32_MAX},
    // A retune makes a step object per interval: an unbounded time would make millions.
    {"msec_retune", &RelaySettings::transitionMs, SettingRange::kClamped, 0, 65535},
    {"msec_slice", &RelaySettings::stepIntervalMs, SettingRange::kClamped, 10, 1023},
    {"msec_backon", &RelaySettings::rebendWithinMs, SettingRange::kClamped, 0, 1023},
    {"eat_chnpres", &RelaySettings::eatChannelPressure, SettingRange::kChecked, 0, 1},
    {"ctr_tune", &RelaySettings::centerTuning, SettingRange::kChecked, 0, 1},
    {"silent_tune", &RelaySettings::silentRetuning, SettingRange::kChecked, 0, 1},
    // FluidSynth takes a gain from 0 to 10.
    {"synth_gain", &RelaySettings::synthGainPercent, SettingRange::kChecked, 0, 1000},
    // A range of 0 would divide by 0; above 24 no synth follows.
    {"bend_range", &RelaySettings::bendRangeSemitones, SettingRange::kClamped, 1, 24},
    {"sustain", &RelaySettings::sustainPedal, SettingRange::kChecked, 0, 1},
    {"drums_through", &RelaySettings::percussionThrough, SettingRange::kChecked, 0, 1},
    {"pitch_wheel", &RelaySettings::pitchWheel, SettingRange::kChecked, 0, 1},
    {"steady", &RelaySettings::steadyTuning, SettingRange::kChecked, 0, 1},
    {"attack", &RelaySettings::newNotesInTune, SettingRange::kChecked, 0, 1},
    {"layout", &RelaySettings::outputLayout, SettingRange::kChecked, 0, 2},
};

// The values of outputLayout.
enum class OutputLayout : int32_t { kChannels = 0, kMpe = 1, kTuningStandard = 2 };
inline constexpr std::size_t kNumericSettingCount = std::size(kNumericSettings);

// The index in kNumericSettings of the row of field; kNumericSettingCount for a field without one
// (every int32 field of RelaySettings has one).
constexpr std::size_t numericIndex(int32_t RelaySettings::*field) {
    std::size_t i = 0;
    while (i < kNumericSettingCount && kNumericSettings[i].field != field) ++i;
    return i;
}

// The row of field, found while compiling.
consteval const NumericSetting& numericSetting(int32_t RelaySettings::*field) {
    return kNumericSettings[numericIndex(field)];
}

// The row whose key is key (ignoring the case of A-Z), or none.
const NumericSetting* findNumericSetting(const std::string& key);

// What the dialog's setter makes of v for a kClamped setting whose present value is present: a
// negative v keeps the present value; the value is then clamped into the range.
int32_t clampedSetting(const NumericSetting& setting, int32_t v, int32_t present);

// True when v lies in the setting's range (always for kAny).
bool inSettingRange(const NumericSetting& setting, int32_t v);

}  // namespace tembrix
