#pragma once

#include <string>
#include <vector>

// What the built-in synth is made of: the soundfont, the audio drivers to try and the rate.
namespace tembrix::synth {

// The device name under which the synth is listed among the MIDI outputs.
inline constexpr const char* kSynthDeviceName = "Tembrix GM Synth";

// Our own audio "driver" for tests and benchmarks: a thread that renders in real time and throws
// the sound away. Never tried unless named.
inline constexpr const char* kSilentDriver = "tembrix-silent";

// The synth's level unless the settings say otherwise: a C-E-G chord at velocity 64 on the
// General MIDI piano of TimGM6mb peaks near -12 dBFS; ten fingers at velocity 127, some 16 dB
// louder, would clip by about 3.6 dB but for the output's limiter (synth_level_test measures).
inline constexpr double kDefaultGain = 2.4;
inline constexpr double kMaxGain = 10.0;  // FluidSynth takes no more

// The General MIDI soundfonts Debian installs, the better one first.
std::vector<std::string> debianSoundfonts();

struct SynthOptions {
    // Tried first; empty: none.
    std::string soundfont;
    // Tried in order after soundfont.
    std::vector<std::string> fallbackSoundfonts = debianSoundfonts();
    // While a JACK server runs, the synth sounds in Tembrix's own JACK client (its ports "left"
    // and "right", at the server's rate) instead of through a FluidSynth driver.
    bool jackWhenRunning = true;
    // FluidSynth audio drivers in the order tried; the first that opens is used. FluidSynth's
    // own "jack" driver (a client of its own) is tried only when our client cannot take the
    // synth, or jackWhenRunning is off.
    std::vector<std::string> drivers{"pipewire", "pulseaudio", "alsa", "jack"};
    double sampleRate = 44100.0;
    // FluidSynth's master gain, 0 to 10 (its own default is 0.2, which leaves a three-note chord
    // at velocity 64 near -29 dBFS).
    double gain = kDefaultGain;
    // Every call of the synth comes from one thread at a time (the JACK cycle, with open and
    // close while it renders nothing): FluidSynth then takes no lock of its own.
    bool oneThread = false;
};

// The audio drivers in the order to try them: options.drivers, but "jack" first while a JACK
// server runs (under PipeWire too, through its JACK library), so the synth sounds in the same
// graph as the MIDI ports and connects to the playback ports there.
std::vector<std::string> driversToTry(const SynthOptions& options, bool jackServerRunning);

// The first of options.soundfont (when not empty) and options.fallbackSoundfonts that is a
// readable regular file; empty when none is.
std::string findSoundfont(const SynthOptions& options);
// Every one of those that is a readable regular file, in that order, each once.
std::vector<std::string> soundfontsToTry(const SynthOptions& options);

}  // namespace tembrix::synth
