/*
 * Filters note-offs on their way to the synth, with a set of 128 key bits per channel that
 * note-ons mark and note-offs clear.
 */
#include "platform/synth/sounding_keys.h"

#include <algorithm>
#include <iterator>

namespace tembrix::synth {
namespace {

constexpr uint8_t kLegatoPedal = 68, kMonoOn = 126, kPolyOn = 127;

}  // namespace

void SoundingKeys::reset() {
    for (auto& words : marked_) words[0] = words[1] = 0;
    std::fill(std::begin(everyNoteOff_), std::end(everyNoteOff_), false);
}

bool SoundingKeys::beforePlaying(const uint8_t* bytes) {
    const int channel = bytes[0] & 0x0F;
    const int kind = bytes[0] & 0xF0;
    const int key = bytes[1];
    uint64_t& word = marked_[channel][key >> 6];
    // Key 60 is bit 60 of word 0 and key 100 bit 36 of word 1; a first data byte above 127 would
    // index past the two words.
    const uint64_t bit = uint64_t{1} << (key & 63);
    if (kind == 0x80 || (kind == 0x90 && bytes[2] == 0)) {
        if (!everyNoteOff_[channel] && (word & bit) == 0) {
            ++skipped_;
            return false;
        }
        word &= ~bit;
        return true;
    }
    if (kind == 0x90) word |= bit;
    if (kind == 0xB0 && (key == kLegatoPedal || key == kMonoOn || key == kPolyOn)) everyNoteOff_[channel] = true;
    return true;
}

}  // namespace tembrix::synth
