#include "platform/synth/apply_midi.h"

#include <fluidsynth.h>

#include <initializer_list>

#include "platform/synth/sounding_keys.h"

namespace tembrix::synth {
namespace {

// Bytes of a channel message, status included, by its high nibble.
std::size_t channelMessageLength(uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    default: return 3;
    }
}

bool dataBytesValid(const uint8_t* bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] >= 0x80) return false;
    return true;
}

Applied playChannelMessage(fluid_synth_t* synth, const uint8_t* b, std::size_t n, SoundingKeys* keys) {
    if (n != channelMessageLength(b[0]) || !dataBytesValid(b, 1, n)) return Applied::kMalformed;
    if (keys != nullptr && !keys->beforePlaying(b)) return Applied::kPlayed;
    const int channel0to15 = b[0] & 0x0F;
    switch (b[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel0to15, b[1]); break;
    case 0x90: fluid_synth_noteon(synth, channel0to15, b[1], b[2]); break;  // velocity 0: off
    case 0xA0: fluid_synth_key_pressure(synth, channel0to15, b[1], b[2]); break;
    case 0xB0: fluid_synth_cc(synth, channel0to15, b[1], b[2]); break;
    case 0xC0: fluid_synth_program_change(synth, channel0to15, b[1]); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel0to15, b[1]); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel0to15, b[1] | (b[2] << 7)); break;
    }
    return Applied::kPlayed;
}

bool startsWith(const uint8_t* data, std::size_t n, std::initializer_list<int> prefix) {
    if (n < prefix.size()) return false;
    std::size_t i = 0;
    for (int b : prefix) {
        if (b >= 0 && data[i] != b) return false;
        ++i;
    }
    return true;
}

// A system exclusive body (without F0 and F7) that resets the synth: General MIDI System On
// or Off, GM2 System On, the GS reset, XG System On. -1 matches any device id.
bool isReset(const uint8_t* data, std::size_t n) {
    return startsWith(data, n, {0x7E, -1, 0x09, 0x01}) || startsWith(data, n, {0x7E, -1, 0x09, 0x02}) ||
           startsWith(data, n, {0x7E, -1, 0x09, 0x03}) ||
           startsWith(data, n, {0x41, -1, 0x42, 0x12, 0x40, 0x00, 0x7F}) ||
           (startsWith(data, n, {0x43, -1, 0x4C, 0x00, 0x00, 0x7E}) && (data[1] & 0xF0) == 0x10);
}

// A whole system exclusive message, F0 first; FluidSynth wants it without F0 and F7.
Applied playSysEx(fluid_synth_t* synth, const uint8_t* b, std::size_t n) {
    std::size_t end = n;
    if (end >= 2 && b[end - 1] == 0xF7) --end;
    if (!dataBytesValid(b, 1, end)) return Applied::kMalformed;
    if (end <= 1) return Applied::kIgnored;  // F0 F7: nothing inside
    fluid_synth_sysex(synth, reinterpret_cast<const char*>(b + 1), static_cast<int>(end - 1), nullptr, nullptr, nullptr,
                      0);
    // A reset leaves the General MIDI range, as a GM synth's would (FluidSynth's GS and XG resets
    // keep the old one); any other message keeps the range the relay has set.
    if (isReset(b + 1, end - 1)) setBendRanges(synth);
    return Applied::kPlayed;
}

}  // namespace

void setBendRanges(fluid_synth_t* synth) {
    for (int channel0to15 = 0; channel0to15 < 16; ++channel0to15)
        fluid_synth_pitch_wheel_sens(synth, channel0to15, kBendRangeSemitones);
}

Applied applyMidi(fluid_synth_t* synth, const uint8_t* bytes, std::size_t n, SoundingKeys* keys) {
    if (synth == nullptr || bytes == nullptr || n == 0 || bytes[0] < 0x80) return Applied::kMalformed;
    const uint8_t status = bytes[0];
    if (status < 0xF0) return playChannelMessage(synth, bytes, n, keys);
    if (status == 0xF0) return playSysEx(synth, bytes, n);
    if (status == 0xFF) {
        if (n != 1) return Applied::kMalformed;
        fluid_synth_system_reset(synth);
        setBendRanges(synth);
        return Applied::kPlayed;
    }
    return Applied::kIgnored;
}

}  // namespace tembrix::synth
