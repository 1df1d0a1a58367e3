/*
 * Turns queued MIDI messages into peak-limited stereo audio through one FluidSynth synth. Opening
 * builds the settings and the synth, loads a soundfont and resets what an earlier run left behind;
 * closing frees it all, and both must happen while nothing renders. A posted message waits in the
 * queue until a rendering call drains it into applyMidi, so it can only affect audio made after
 * that. The voice and message counts are atomics, so other threads can read them while rendering
 * goes on.
 */
#include "platform/synth/gm_synth.h"

#include <fluidsynth.h>

#include <algorithm>

#include "log/debug_log.h"
#include "platform/synth/apply_midi.h"
#include "platform/synth/audio_libraries.h"

namespace tembrix::synth {
namespace {

std::string triedSoundfonts(const SynthOptions& options) {
    std::string tried = options.soundfont;
    for (const std::string& path : options.fallbackSoundfonts) tried += (tried.empty() ? "" : ", ") + path;
    return tried.empty() ? "none given" : tried;
}

}  // namespace

GmSynth::~GmSynth() { close(); }

bool GmSynth::loadSoundfont(const std::string& path, std::string& failure) {
    // The last error is kept per thread until cleared, so without this a message from an earlier
    // candidate could be given as the reason this one failed.
    clearFluidError();
    if (!fluid_is_soundfont(path.c_str())) {  // checked first: loaders of other formats are noisy
        failure = "soundfont " + path + " did not load: it is not a SoundFont 2 file";
        return false;
    }
    if (fluid_synth_sfload(synth_, path.c_str(), 1) == FLUID_FAILED) {
        failure = "soundfont " + path + " did not load";
        if (!lastFluidError().empty()) failure += ": " + lastFluidError();
        return false;
    }
    return true;
}

midisys::Result GmSynth::open(const SynthOptions& options, std::string& why) {
    close();
    prepareAudioLibraries();
    const std::vector<std::string> found = soundfontsToTry(options);
    if (found.empty()) {
        why = "no soundfont found (tried " + triedSoundfonts(options) + ")";
        return midisys::kNoSoundfont;
    }
    settings_ = new_fluid_settings();
    if (settings_ != nullptr) {
        fluid_settings_setnum(settings_, "synth.sample-rate", options.sampleRate);
        fluid_settings_setnum(settings_, "synth.gain", std::clamp(options.gain, 0.0, kMaxGain));
        if (options.oneThread) fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        synth_ = new_fluid_synth(settings_);
    }
    // One test covers both failures: when the settings could not be made, synth_ is still null
    // from the close above.
    if (synth_ == nullptr) {
        why = "FluidSynth could not make a synth";
        close();
        return midisys::kError;
    }
    std::string failed;  // why each soundfont tried so far did not load
    std::string path;
    for (const std::string& candidate : found) {
        std::string failure;
        if (loadSoundfont(candidate, failure)) {
            path = candidate;
            break;
        }
        failed += (failed.empty() ? "" : "; ") + failure;
    }
    if (path.empty()) {
        why = failed;
        close();
        return midisys::kNoSoundfont;
    }
    // The notice gives one of two reasons: the soundfont asked for is not among those found, or it
    // was found and tried, and then failed holds what went wrong.
    if (!options.soundfont.empty() && path != options.soundfont) {
        const std::string asked = std::find(found.begin(), found.end(), options.soundfont) == found.end()
                                      ? "soundfont " + options.soundfont + " not found"
                                      : failed;
        logPrintf("%s: %s, using %s.\n", kSynthDeviceName, asked.c_str(), path.c_str());
        errPrintf("%s: %s, using %s.\n", kSynthDeviceName, asked.c_str(), path.c_str());
    }
    setBendRanges(synth_);
    double rate = options.sampleRate;
    // Read back from the settings, which need not have taken the value asked for; the limiters and
    // the callers' time-to-frame sums must use the rate the synth really runs at.
    fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
    sampleRate_ = rate;
    for (PeakLimiter& limiter : limiters_) limiter.reset(rate);
    soundfont_ = path;
    blockPhase_ = 0;
    keys_.reset();
    queue_.drain([](const uint8_t*, std::size_t) {});  // nothing from an earlier run
    return midisys::kOk;
}

void GmSynth::close() {
    // The synth goes before the settings it was made from, which must outlive it.
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
    synth_ = nullptr;
    settings_ = nullptr;
    soundfont_.clear();
    queue_.drain([](const uint8_t*, std::size_t) {});
    voices_.store(0, std::memory_order_release);
}

void GmSynth::play(const uint8_t* bytes, std::size_t n) {
    if (applyMidi(synth_, bytes, n, skipSilentNoteOffs_ ? &keys_ : nullptr) == Applied::kMalformed)
        logPrintf("ERROR: %s: dropped a malformed message of %zu bytes (status 0x%02X).\n", kSynthDeviceName, n,
                  bytes[0]);
}

void GmSynth::countVoices() { voices_.store(fluid_synth_get_active_voice_count(synth_), std::memory_order_release); }

std::size_t GmSynth::applyQueued() {
    if (synth_ == nullptr) return 0;
    std::size_t played = queue_.drain([this](const uint8_t* bytes, std::size_t n) { play(bytes, n); });
    if (played != 0) {
        // Counts every message drained, including those applyMidi ignored or found malformed.
        applied_.fetch_add(played, std::memory_order_release);
        countVoices();
    }
    return played;
}

void GmSynth::write(int frames, float* left, float* right) {
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
    limiters_[0].process(frames, left, right);
    // Tracks how far into a FluidSynth block the output stands, for renderCycle: from 0, writing
    // 100 frames leaves 36.
    blockPhase_ = (blockPhase_ + frames) % kBlockFrames;
}

void GmSynth::render(int frames, float* left, float* right) {
    applyQueued();
    if (synth_ == nullptr || frames <= 0) return;
    write(frames, left, right);
    countVoices();
}

void GmSynth::renderCycle(int frames, float* left, float* right, const CycleMessage* messages, std::size_t count) {
    applyQueued();  // what was sent outside the cycle plays from its start
    if (synth_ == nullptr || frames <= 0) return;
    int at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int offset = std::min(static_cast<int>(messages[i].offset), frames - 1);
        // Steps back from offset to the block start at or before it. With blockPhase_ 10, at 0 and
        // offset 100, (10 + 100) % 64 is 46, so the message plays after 54 frames, where a new
        // block begins. With offset 30 the result is -10: that block is already rendered, so
        // nothing is written and the message plays at once, to sound from frame 54. Offsets must
        // not go down, or offset - at could turn negative.
        const int blockStart = offset - (blockPhase_ + offset - at) % kBlockFrames;
        if (blockStart > at) {
            write(blockStart - at, left + at, right + at);
            at = blockStart;
        }
        play(messages[i].bytes, messages[i].size);
    }
    if (count != 0) applied_.fetch_add(count, std::memory_order_release);
    // Offsets are held to frames - 1, so at stays below frames and the rest of the cycle is always
    // written here; without messages that is the whole cycle.
    if (frames > at) write(frames - at, left + at, right + at);
    countVoices();
}

int GmSynth::process(int frames, int nfx, float* fx[], int nout, float* out[]) {
    applyQueued();
    if (synth_ == nullptr) return FLUID_FAILED;
    const int result = fluid_synth_process(synth_, frames, nfx, fx, nout, out);
    countVoices();
    if (result != FLUID_OK) return result;
    // Each pair has its own limiter, so a peak in one does not lower the others. With nout 4,
    // out[0] and out[1] go through the first and out[2] and out[3] through the second; buffers
    // from out[16] on pass unlimited.
    for (int pair = 0; pair < kLimitedPairs && 2 * pair < nout; ++pair)
        limiters_[pair].process(frames, out[2 * pair], 2 * pair + 1 < nout ? out[2 * pair + 1] : nullptr);
    return result;
}

void GmSynth::releaseAll() {
    if (synth_ == nullptr) return;
    // Both calls are needed: a note-off alone leaves a note sounding while the sustain pedal holds
    // it.
    for (int channel0to15 = 0; channel0to15 < 16; ++channel0to15) {
        fluid_synth_cc(synth_, channel0to15, 64, 0);  // sustain pedal up
        fluid_synth_all_notes_off(synth_, channel0to15);
    }
}

void GmSynth::silenceAll() {
    if (synth_ == nullptr) return;
    for (int channel0to15 = 0; channel0to15 < 16; ++channel0to15) fluid_synth_all_sounds_off(synth_, channel0to15);
}

void GmSynth::skipSilentNoteOffs(bool on) { skipSilentNoteOffs_ = on; }

}  // namespace tembrix::synth
