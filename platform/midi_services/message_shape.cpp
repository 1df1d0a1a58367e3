/*
 * Derives the length of a short MIDI message from its status byte, checks received bytes against
 * that length and packs bytes into one integer.
 */
#include "platform/midi_services/message_shape.h"

namespace tembrix::midisys {

int shortMessageLength(int status) {
    if (status < 0x80 || status > 0xFF) return 0;
    if (status < 0xF0) {
        int kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    }
    switch (status) {
    case 0xF0:
    case 0xF7: return 0;
    case 0xF1:
    case 0xF3: return 2;  // time code quarter frame, song select
    case 0xF2: return 3;  // song position
    default: return 1;    // tune request, undefined system common, real-time
    }
}

bool isWellFormedShort(const uint8_t* bytes, std::size_t n) {
    // The length is 0 for a data byte, 0xF0 or 0xF7, which never equals a nonzero n, so those are
    // refused here too.
    if (n == 0 || static_cast<std::size_t>(shortMessageLength(bytes[0])) != n) return false;
    for (std::size_t i = 1; i < n; ++i)
        if (bytes[i] >= 0x80) return false;
    return true;
}

uint32_t packShort(const uint8_t* bytes, std::size_t n) {
    uint32_t packed = 0;
    // 90 3C 40 becomes 0x00403C90; bytes after the fourth are ignored.
    for (std::size_t i = 0; i < n && i < 4; ++i) packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return packed;
}

}  // namespace tembrix::midisys
