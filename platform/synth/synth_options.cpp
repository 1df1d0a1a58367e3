/*
 * Decides which soundfont files and audio drivers an open tries, and in what order. Candidates are
 * checked on disk at each call, so a file installed or removed since the last one is noticed.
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
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // A regular file may still deny us access, so only opening it settles the question.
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
    // The default list becomes jack, pipewire, pulseaudio, alsa: the rotation moves one entry and
    // keeps the order of the others.
    if (jackServerRunning && jack != drivers.end()) std::rotate(drivers.begin(), jack, jack + 1);
    return drivers;
}

std::string findSoundfont(const SynthOptions& options) {
    const std::vector<std::string> found = soundfontsToTry(options);
    return found.empty() ? std::string() : found.front();
}

std::vector<std::string> soundfontsToTry(const SynthOptions& options) {
    std::vector<std::string> named;
    if (!options.soundfont.empty()) named.push_back(options.soundfont);
    // The fallbacks follow even when the settings name a soundfont; one named in both places is
    // listed once.
    named.insert(named.end(), options.fallbackSoundfonts.begin(), options.fallbackSoundfonts.end());
    std::vector<std::string> found;
    for (const std::string& path : named)
        if (readableFile(path) && std::find(found.begin(), found.end(), path) == found.end()) found.push_back(path);
    return found;
}

}  // namespace tembrix::synth
