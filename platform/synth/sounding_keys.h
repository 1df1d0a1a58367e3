#pragma once

#include <cstdint>

namespace tembrix::synth {

// Which note-offs can change what a FluidSynth synth plays, so that those which cannot are not
// played: a panic's 2048 note-offs, most of them for keys that do not sound, would otherwise
// take a search through every voice each, most of a 64-frame cycle.
//
// A key is marked at each note-on played and cleared only by a note-off played (nothing else
// clears it: a key marked though silent only costs the search). A note-off of an unmarked key
// changes nothing on a poly channel: FluidSynth starts a voice of a key only at a note-on of
// that key, so none of its voices is on; the list of notes a poly channel keeps for legato
// holds only the latest note, whose key is marked; and the previous note that a note-off
// forgets for portamento is forgotten already (letting the pedal up forgets it, and only the
// pedal keeps it past a note-off). A channel in mono or legato mode keeps a list of held keys
// that note-offs edit and poly note-offs leave: once a legato pedal or a mono or poly mode
// message has reached a channel, its note-offs are all played.
//
// The rendering thread's alone, like the synth; real-time safe (no allocation, no lock).
class SoundingKeys {
public:
    SoundingKeys() { reset(); }

    // A new synth: no key marked, every channel poly.
    void reset();

    // Before bytes (a whole, well-formed channel message) are played: false for a note-off, or
    // a note-on of velocity 0, that changes nothing (it is then not to be played).
    bool beforePlaying(const uint8_t* bytes);

    // Note-offs not played so far, for tests and benchmarks.
    uint64_t skipped() const { return skipped_; }

private:
    static constexpr int kChannels = 16;

    uint64_t marked_[kChannels][2];  // bit key % 64 of word key / 64: a note-on since its note-off
    bool everyNoteOff_[kChannels];   // mono or legato seen: every note-off is played
    uint64_t skipped_ = 0;
};

}  // namespace tembrix::synth
