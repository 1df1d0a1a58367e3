/*
 * Opens the synth as a MIDI output and brings messages to it by two paths. Opening tries the JACK
 * client first and goes on to the FluidSynth drivers only on kNotReady; a non-empty driverName_
 * marks that audio was started. send posts to the synth's queue from the program's threads, while
 * on JACK beginCycle, write and render, in that order, gather one cycle's messages and pass them
 * on with the buffers to fill. Closing runs the other way: fade, stop the audio, then close the
 * synth.
 */
#include "platform/synth/synth_port.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "log/debug_log.h"
#include "platform/midi_services/jack_client.h"
#include "rt/overload.h"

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
    // data is the GmSynth handed to new_fluid_audio_driver2, not the port.
    return static_cast<GmSynth*>(data)->process(len, nfx, fx, nout, out);
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    return all;
}

}  // namespace

std::unique_ptr<SynthOutputPort> SynthOutputPort::open(const SynthOptions& options, midisys::Result& error,
                                                       std::string& why) {
    std::unique_ptr<SynthOutputPort> port(new SynthOutputPort);
    // kNotReady is the one result that leads on to a driver; another failure, such as a missing
    // soundfont, ends the open.
    error = options.jackWhenRunning ? port->startJack(options, why) : midisys::kNotReady;
    if (error == midisys::kNotReady)
        error = port->synth_.open(options, why);
    else if (error == midisys::kOk)
        port->driverName_ = "jack";
    if (error != midisys::kOk) {
        logPrintf("ERROR: %s: %s.\n", kSynthDeviceName, why.c_str());
        return nullptr;
    }
    std::vector<std::string> drivers;
    if (port->driverName_.empty()) {  // not in our JACK client: through a FluidSynth driver
        // The server is asked about only when "jack" is listed, since the answer can do no more
        // than move that entry.
        const bool jackListed =
            std::find(options.drivers.begin(), options.drivers.end(), "jack") != options.drivers.end();
        drivers = driversToTry(options, jackListed && midisys::jackServerRunning());
        for (const std::string& name : drivers)
            if (port->startAudio(name)) break;
    }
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
    // The fade needs the audio still running to play its messages, and the audio must stop before
    // the synth it renders from is closed. After a failed open driverName_ is empty and the fade
    // returns at once.
    fadeOut();
    stopAudio();
    synth_.silenceAll();
    synth_.close();
}

// In our JACK client, at the server's rate, when a server runs: kOk, kNotReady when none runs
// (or its audio ports cannot be had), or what opening the synth gave.
midisys::Result SynthOutputPort::startJack(const SynthOptions& options, std::string& why) {
    std::shared_ptr<midisys::JackClient> client = midisys::jackClient();
    if (!client) return midisys::kNotReady;
    SynthOptions inCycle = options;
    // A synth left at 44100 Hz in a 48000 Hz cycle would sound about one and a half semitones
    // sharp.
    inCycle.sampleRate = client->sampleRate();
    inCycle.oneThread = true;
    if (const midisys::Result opened = synth_.open(inCycle, why); opened != midisys::kOk) return opened;
    if (!client->attachRenderer(*this)) {
        // This synth was opened for the server's rate and a single thread; it is closed so that
        // open can start it again with the caller's own options.
        synth_.close();
        return midisys::kNotReady;
    }
    jack_ = std::move(client);
    return midisys::kOk;
}

bool SynthOutputPort::startAudio(const std::string& name) {
    // Our own name is caught before FluidSynth sees it, as it is no driver of FluidSynth's.
    if (name == kSilentDriver) {
        silent_ = std::make_unique<SilentAudio>(synth_, kSilentPeriodFrames);
        driverName_ = name;
        return true;
    }
    fluid_settings_t* settings = synth_.settings();
    if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) return false;
    // The driver keeps the address of synth_ and calls back on its own thread, so synth_ must
    // neither move nor go away before driver_ is deleted.
    driver_ = new_fluid_audio_driver2(settings, audioCallback, &synth_);
    if (driver_ == nullptr) return false;
    driverName_ = name;
    return true;
}

void SynthOutputPort::stopAudio() {
    // The client is told to let go of this port before our reference to it is dropped: it is
    // shared and may live on.
    if (jack_) jack_->detachRenderer();
    jack_.reset();
    if (driver_ != nullptr) delete_fluid_audio_driver(driver_);  // joins the audio thread
    driver_ = nullptr;
    silent_.reset();
    driverName_.clear();
}

// While the audio still runs: every note is released and given a moment to fade, so that
// closing does not click.
void SynthOutputPort::fadeOut() {
    if (driverName_.empty() || !alive()) return;
    uint64_t target = synth_.appliedCount();
    for (uint8_t channel0to15 = 0; channel0to15 < 16; ++channel0to15) {
        // Controller 64 at 0 lifts the sustain pedal as well, since all notes off (123) leaves
        // sounding what the pedal holds.
        const uint8_t sustainOff[3] = {static_cast<uint8_t>(0xB0 | channel0to15), 64, 0};
        const uint8_t allNotesOff[3] = {static_cast<uint8_t>(0xB0 | channel0to15), 123, 0};
        // A refused message will never be applied; counting it could hold the wait below until its
        // deadline.
        if (synth_.post(sustainOff, 3)) ++target;
        if (synth_.post(allNotesOff, 3)) ++target;
    }
    // The deadline keeps stopped audio from blocking the close, which waits here some 240 ms at
    // worst, the fade included.
    const auto deadline = std::chrono::steady_clock::now() + kCloseApplyWait;
    while (synth_.appliedCount() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(kCloseFadeTime);
}

bool SynthOutputPort::send(const uint8_t* bytes, std::size_t n) {
    if (bytes == nullptr || n == 0) return true;
    if (n > rt::MessageRing::kMaxMessage) {
        logPrintf("ERROR: %s: dropped a message of %zu bytes (the longest taken is %zu).\n", kSynthDeviceName, n,
                  rt::MessageRing::kMaxMessage);
        // True although nothing was queued: false means that the audio has stopped, and an
        // overlong message is no sign of that.
        return true;
    }
    if (synth_.post(bytes, n)) return true;
    // A full queue may be no more than a burst that the audio thread is about to drain, so the
    // message is retried for a while before the port counts as stopped.
    const auto deadline = std::chrono::steady_clock::now() + kQueueFullWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        if (synth_.post(bytes, n)) return true;
    }
    logPrintf("ERROR: %s: the audio output has stopped taking messages.\n", kSynthDeviceName);
    return false;
}

}  // namespace tembrix::synth

namespace tembrix::synth {

// Only the JACK path can report its end here; with a driver, stopped audio shows as send returning
// false.
bool SynthOutputPort::alive() { return !jack_ || !jack_->dead(); }

midisys::CycleOutput* SynthOutputPort::cycleOutput(midisys::CycleHost& host) {
    // Only the client that renders this port can take cycle messages for it; another host, or a
    // port on a driver, gets null.
    return jack_ && &host == jack_.get() ? this : nullptr;
}

void SynthOutputPort::beginCycle(uint32_t frames) TEMBRIX_NONBLOCKING {
    cycleCount_ = 0;
    cycleBytesUsed_ = 0;
    cycleFrames_ = frames;
    lastOffset_ = 0;
}

bool SynthOutputPort::write(uint32_t offset, const uint8_t* bytes, std::size_t size) TEMBRIX_NONBLOCKING {
    // Comparing size with the room left, not a sum with the capacity, cannot wrap round however
    // large size is; the bytes used never exceed kCycleBytes.
    if (cycleCount_ == kCycleMessages || size > kCycleBytes - cycleBytesUsed_ || size == 0) {
        rt::countOverload(rt::Overload::kOutputFull);
        return false;
    }
    // Keeps offsets in order and inside the cycle: with 64 frames, after a write at 40, an offset
    // of 10 becomes 40 and one of 100 becomes 63.
    offset = std::min(std::max(offset, lastOffset_), cycleFrames_ > 0 ? cycleFrames_ - 1 : 0);
    lastOffset_ = offset;
    std::memcpy(cycleBytes_ + cycleBytesUsed_, bytes, size);
    // The entry points into cycleBytes_, whose space is not reused until the next beginCycle, so
    // the bytes still hold when render reads them.
    cycleMessages_[cycleCount_++] = CycleMessage{offset, cycleBytes_ + cycleBytesUsed_, size};
    cycleBytesUsed_ += size;
    return true;
}

void SynthOutputPort::render(uint32_t frames, float* left, float* right) TEMBRIX_NONBLOCKING {
    synth_.renderCycle(static_cast<int>(frames), left, right, cycleMessages_, cycleCount_);
}

}  // namespace tembrix::synth
