#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/midi_services/midi_types.h"
#include "platform/synth/peak_limiter.h"
#include "platform/synth/sounding_keys.h"
#include "platform/synth/synth_options.h"
#include "rt/message_ring.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

// One FluidSynth synth with a General MIDI soundfont and the queue that feeds it. Messages are
// posted by the sending thread and played by the thread that renders (an audio callback or the
// offline renderer), so a send never waits for the synth.
//
// Threads: open and close on the owner's thread while nothing renders; post on one producer
// thread at a time; applyQueued, render, renderCycle, process, releaseAll and silenceAll on the
// rendering thread only. renderCycle is real-time safe.
namespace tembrix::synth {

// A message of the present cycle at its frame offset (renderCycle).
struct CycleMessage {
    uint32_t offset = 0;
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

class GmSynth {
public:
    GmSynth() = default;
    ~GmSynth();  // closes
    GmSynth(const GmSynth&) = delete;
    GmSynth& operator=(const GmSynth&) = delete;

    // Makes the synth at options.sampleRate and loads the first soundfont that loads of those
    // found (soundfontsToTry): one that is missing, or does not load (no SoundFont 2 file, cut
    // short, corrupt), gives way to the next, the Debian ones after the settings' own, and a
    // soundfont other than the one asked for is said in the log and on standard error. kOk, or
    // with why saying what failed kNoSoundfont (none found, or none loaded) or kError (no synth).
    // Not real-time safe; reopens when open.
    [[nodiscard]] midisys::Result open(const SynthOptions& options, std::string& why);
    // Frees the synth; whatever is still queued is dropped.
    void close();
    bool isOpen() const { return synth_ != nullptr; }

    // Producer: queues one whole message. False when it cannot be queued (too long, or the
    // queue is full because nothing renders).
    bool post(const uint8_t* bytes, std::size_t n) { return queue_.push(bytes, n); }

    // Renderer: plays every queued message; returns how many.
    std::size_t applyQueued();
    // Renderer: plays the queue, then writes frames of stereo audio (replacing what was there),
    // through the peak limiter.
    void render(int frames, float* left, float* right);
    // Renderer: plays the queue, then writes frames of stereo audio in which each of messages
    // (by offset, not going down) takes effect at the synth's last block start at or before
    // its offset: FluidSynth renders whole blocks of kBlockFrames ahead, so a message played
    // inside a block would sound only from the next block on. Through the peak limiter.
    void renderCycle(int frames, float* left, float* right, const CycleMessage* messages, std::size_t count);
    // Renderer: plays the queue, then mixes frames into out, as an audio driver asks, and limits
    // each stereo pair of out (the drivers we open pass no effect buffers: FluidSynth then mixes
    // reverb and chorus into out).
    int process(int frames, int nfx, float* fx[], int nout, float* out[]);
    // Renderer: notes off and sustain off on every channel; the notes fade by their release.
    void releaseAll();
    // Renderer: every voice stops at once.
    void silenceAll();
    // Renderer: whether note-offs that change nothing (of keys no note-on sounds) are left out
    // (sounding_keys.h); on from open. The audio is the same either way; for comparisons.
    void skipSilentNoteOffs(bool on);
    // Note-offs left out since open (any thread may read it after rendering; for tests).
    uint64_t skippedNoteOffs() const { return keys_.skipped(); }

    // Messages played so far (any thread).
    uint64_t appliedCount() const { return applied_.load(std::memory_order_acquire); }
    // Voices sounding after the last render or play (any thread).
    int activeVoices() const { return voices_.load(std::memory_order_acquire); }
    double sampleRate() const { return sampleRate_; }
    const std::string& soundfont() const { return soundfont_; }

    fluid_settings_t* settings() const { return settings_; }
    fluid_synth_t* raw() const { return synth_; }

    static constexpr int kBlockFrames = 64;  // FluidSynth's block

private:
    // Loads path into the synth made: true, or false with why it did not load in failure.
    bool loadSoundfont(const std::string& path, std::string& failure);
    static constexpr int kLimitedPairs = 8;  // a driver with more outputs gets the rest unlimited

    void play(const uint8_t* bytes, std::size_t n);
    void write(int frames, float* left, float* right);  // frames at left and right, limited
    void countVoices();

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    rt::MessageRing queue_;
    PeakLimiter limiters_[kLimitedPairs];  // one per stereo pair of output
    std::atomic<uint64_t> applied_{0};
    std::atomic<int> voices_{0};
    SoundingKeys keys_;  // the renderer's
    bool skipSilentNoteOffs_ = true;
    int blockPhase_ = 0;  // frames rendered so far, modulo kBlockFrames
    double sampleRate_ = 0;
    std::string soundfont_;
};

}  // namespace tembrix::synth
