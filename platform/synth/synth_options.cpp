#include "platform/synth/synth_options.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tembrix::synth {
namespace {

bool readableFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream probe(path, std::ios::binary);
    return probe.good();
}

}  // namespace

std::vector<std::string> debianSoundfonts() {
    return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

std::string findSoundfont(const SynthOptions& options) {
    if (!options.soundfont.empty() && readableFile(options.soundfont)) return options.soundfont;
    for (const std::string& path : options.fallbackSoundfonts)
        if (readableFile(path)) return path;
    return {};
}

}  // namespace tembrix::synth
