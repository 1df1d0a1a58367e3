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
    // While a JACK server runs, the synth sounds in Tembrix's own JACK client (its ports "left"
    // and "right", at the server's rate) instead of through a FluidSynth driver.
    bool jackWhenRunning = true;
    // FluidSynth audio drivers in the order tried; the first that opens is used. (FluidSynth's
    // own JACK driver is not among them: on JACK the synth sounds in our client.)
    std::vector<std::string> drivers{"pipewire", "pulseaudio", "alsa"};
    double sampleRate = 44100.0;
    // Every call of the synth comes from one thread at a time (the JACK cycle, with open and
    // close while it renders nothing): FluidSynth then takes no lock of its own.
    bool oneThread = false;
};

// The first of options.soundfont (when not empty) and options.fallbackSoundfonts that is a
// readable regular file; empty when none is.
std::string findSoundfont(const SynthOptions& options);

}  // namespace tembrix::synth
