// Kept apart from the backend so that linking the synth library alone registers nothing.
#include <algorithm>
#include <mutex>

#include "platform/synth/audio_libraries.h"
#include "platform/synth/synth_backend.h"

namespace tembrix::synth {
namespace {

std::mutex registryMutex;
SynthBackend* registered = nullptr;  // owned by the MIDI services once registered

}  // namespace

void registerSynthBackend(const std::string& soundfont) {
    prepareAudioLibraries();  // at start-up, before other threads run
    std::lock_guard<std::mutex> lock(registryMutex);
    if (registered != nullptr) {
        registered->setSoundfont(soundfont);
        return;
    }
    SynthOptions options;
    options.soundfont = soundfont;
    auto backend = std::make_unique<SynthBackend>(std::move(options));
    registered = backend.get();
    midisys::registerBackend(std::move(backend));
}

void setSynthSoundfont(const std::string& path) {
    std::lock_guard<std::mutex> lock(registryMutex);
    if (registered != nullptr) registered->setSoundfont(path);
}

void setSynthGainPercent(int32_t percent) {
    const double gain = std::clamp(percent / 100.0, 0.0, kMaxGain);
    std::lock_guard<std::mutex> lock(registryMutex);
    if (registered != nullptr) registered->setGain(gain);
}

}  // namespace tembrix::synth
