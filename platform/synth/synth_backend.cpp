/*
 * Keeps the synth's options under a mutex and opens output ports from a copy of them, so the lock
 * is not held while a port opens its soundfont and audio.
 */
#include "platform/synth/synth_backend.h"

#include "platform/synth/synth_port.h"

namespace tembrix::synth {

void SynthBackend::setSoundfont(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.soundfont = path;
}

void SynthBackend::setGain(double gain) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.gain = gain;
}

SynthOptions SynthBackend::options() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return options_;
}

std::unique_ptr<midisys::InputPort> SynthBackend::openInput(int, const std::string&, midisys::InputSink&,
                                                            midisys::Result& error) {
    error = midisys::kBadDeviceId;  // the synth has no inputs
    return nullptr;
}

std::unique_ptr<midisys::OutputPort> SynthBackend::openOutput(int local, const std::string& name,
                                                              midisys::Result& error) {
    // Both must match: an index or a name that belongs to another device is refused, not mapped to
    // the synth.
    if (local != 0 || name != kSynthDeviceName) {
        error = midisys::kBadDeviceId;
        return nullptr;
    }
    std::string why;
    // The reason is dropped here because SynthOutputPort::open has already logged it.
    return SynthOutputPort::open(options(), error, why);
}

}  // namespace tembrix::synth
