/*
 * Turns the synth's options into a soundfont path and a driver order, keeping no state between
 * calls.
 */
#include "platform/synth/synth_options.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tembrix::synth {
namespace {

bool readableFile(const std::string& path) {
    std::error_code ec;
    // With the error code, a path that cannot be examined gives false instead of an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream probe(path, std::ios::binary);
    return probe.good();
}

}  // namespace

std::vector<std::string> debianSoundfonts() {
    return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

std::vector<std::string> driversToTry(const SynthOptions& options, bool jackServerRunning) {
    std::vector<std::string> drivers = options.drivers;
    auto jack = std::find(drivers.begin(), drivers.end(), "jack");
    // Only "jack" moves: pipewire, pulseaudio, alsa, jack becomes jack, pipewire, pulseaudio,
    // alsa.
    if (jackServerRunning && jack != drivers.end()) std::rotate(drivers.begin(), jack, jack + 1);
    return drivers;
}

std::string findSoundfont(const SynthOptions& options) {
    if (!options.soundfont.empty() && readableFile(options.soundfont)) return options.soundfont;
    for (const std::string& path : options.fallbackSoundfonts)
        if (readableFile(path)) return path;
    return {};
}

}  // namespace tembrix::synth
