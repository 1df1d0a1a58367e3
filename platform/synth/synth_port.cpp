#include "platform/synth/synth_port.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "log/debug_log.h"
#include "platform/midi_services/jack_watch.h"

namespace tembrix::synth {
namespace {

constexpr int kSilentPeriodFrames = 64;
// How long a send waits for room before it counts the audio thread as stopped.
constexpr auto kQueueFullWait = std::chrono::milliseconds(20);
// Room for the release of the notes sounding at close before the audio stops.
constexpr auto kCloseFadeTime = std::chrono::milliseconds(40);
constexpr auto kCloseApplyWait = std::chrono::milliseconds(200);

// On the driver's audio thread.
int audioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
    return static_cast<GmSynth*>(data)->process(len, nfx, fx, nout, out);
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    return all;
}

}  // namespace

std::unique_ptr<SynthOutputPort> SynthOutputPort::open(const SynthOptions& options,
                                                       midisys::Result& error, std::string& why) {
    std::unique_ptr<SynthOutputPort> port(new SynthOutputPort);
    error = port->synth_.open(options, why);
    if (error != midisys::kOk) {
        logPrintf("ERROR: %s: %s.\n", kSynthDeviceName, why.c_str());
        return nullptr;
    }
    const bool jackListed = std::find(options.drivers.begin(), options.drivers.end(), "jack") != options.drivers.end();
    const std::vector<std::string> drivers = driversToTry(options, jackListed && midisys::jackServerRunning());
    for (const std::string& name : drivers)
        if (port->startAudio(name)) break;
    if (port->driverName_.empty()) {
        why = "no audio output could be opened (tried " + joined(drivers) + ")";
        logPrintf("ERROR: %s: %s.\n", kSynthDeviceName, why.c_str());
        error = midisys::kNoDriver;
        return nullptr;
    }
    logPrintf("%s: sounding through the %s audio driver with soundfont %s.\n", kSynthDeviceName,
              port->driverName_.c_str(), port->synth_.soundfont().c_str());
    return port;
}

SynthOutputPort::~SynthOutputPort() {
    fadeOut();
    stopAudio();
    synth_.silenceAll();
    synth_.close();
}

bool SynthOutputPort::startAudio(const std::string& name) {
    if (name == kSilentDriver) {
        silent_ = std::make_unique<SilentAudio>(synth_, kSilentPeriodFrames);
        driverName_ = name;
        return true;
    }
    fluid_settings_t* settings = synth_.settings();
    if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) return false;
    if (name == "jack") {
        fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
        fluid_settings_setstr(settings, "audio.jack.id", "Tembrix GM Synth");
    }
    driver_ = new_fluid_audio_driver2(settings, audioCallback, &synth_);
    if (driver_ == nullptr) return false;
    driverName_ = name;
    return true;
}

void SynthOutputPort::stopAudio() {
    if (driver_ != nullptr) delete_fluid_audio_driver(driver_);  // joins the audio thread
    driver_ = nullptr;
    silent_.reset();
    driverName_.clear();
}

// While the audio still runs: every note is released and given a moment to fade, so that
// closing does not click.
void SynthOutputPort::fadeOut() {
    if (driverName_.empty()) return;
    uint64_t target = synth_.appliedCount();
    for (uint8_t channel0to15 = 0; channel0to15 < 16; ++channel0to15) {
        const uint8_t sustainOff[3] = {static_cast<uint8_t>(0xB0 | channel0to15), 64, 0};
        const uint8_t allNotesOff[3] = {static_cast<uint8_t>(0xB0 | channel0to15), 123, 0};
        if (synth_.post(sustainOff, 3)) ++target;
        if (synth_.post(allNotesOff, 3)) ++target;
    }
    const auto deadline = std::chrono::steady_clock::now() + kCloseApplyWait;
    while (synth_.appliedCount() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(kCloseFadeTime);
}

bool SynthOutputPort::send(const uint8_t* bytes, std::size_t n) {
    if (bytes == nullptr || n == 0) return true;
    if (n > MessageRing::kMaxMessage) {
        logPrintf("ERROR: %s: dropped a message of %zu bytes (the longest taken is %zu).\n",
                  kSynthDeviceName, n, MessageRing::kMaxMessage);
        return true;
    }
    if (synth_.post(bytes, n)) return true;
    const auto deadline = std::chrono::steady_clock::now() + kQueueFullWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        if (synth_.post(bytes, n)) return true;
    }
    logPrintf("ERROR: %s: the audio output has stopped taking messages.\n", kSynthDeviceName);
    return false;
}

}  // namespace tembrix::synth
