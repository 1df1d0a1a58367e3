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

// The General MIDI soundfonts Debian installs, the better one first.
std::vector<std::string> debianSoundfonts();

struct SynthOptions {
    // Tried first; empty: none.
    std::string soundfont;
    // Tried in order after soundfont.
    std::vector<std::string> fallbackSoundfonts = debianSoundfonts();
    // FluidSynth audio drivers in the order tried; the first that opens is used.
    std::vector<std::string> drivers{"pipewire", "pulseaudio", "alsa", "jack"};
    double sampleRate = 44100.0;
};

// The first of options.soundfont (when not empty) and options.fallbackSoundfonts that is a
// readable regular file; empty when none is.
std::string findSoundfont(const SynthOptions& options);

}  // namespace tembrix::synth
