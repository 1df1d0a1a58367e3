#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _fluid_synth_t fluid_synth_t;

// Plays one whole MIDI message on a FluidSynth synth: the channel messages (registered parameter
// 0, the bend range, included), system exclusive (passed on whole) and system reset. Real-time
// and other system messages are ignored.
namespace tembrix::synth {

// The bend range of every channel, in semitones (the General MIDI default, ±2), from open and
// after every reset; registered parameter 0 changes it, as the relay's broadcast does.
inline constexpr int kBendRangeSemitones = 2;

enum class Applied {
    kPlayed,     // the synth took it
    kIgnored,    // a well-formed message the synth has no use for (clock, song position, ...)
    kMalformed,  // wrong length, a data byte of 0x80 or above, or no status byte: dropped
};

class SoundingKeys;

// Not thread-safe against itself: one thread plays a given synth. With keys (the synth's own,
// seeing every message it plays), note-offs that change nothing are left out (see
// sounding_keys.h); they count as played.
Applied applyMidi(fluid_synth_t* synth, const uint8_t* bytes, std::size_t n, SoundingKeys* keys = nullptr);

// Sets the bend range of all 16 channels to kBendRangeSemitones.
void setBendRanges(fluid_synth_t* synth);

}  // namespace tembrix::synth
