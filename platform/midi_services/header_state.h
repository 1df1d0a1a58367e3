#pragma once

#include <cstdint>

#include "platform/midi_services/midi_types.h"

// The life of a buffer header, shared by input and output devices: prepared, handed to the
// device (in queue), handed back (done), unprepared. Call these with the device's lock held.
namespace tembrix::midisys {

inline bool validHeader(const MidiHeader* header, uint32_t size) { return header != nullptr && size == kHeaderSize; }

// Whether a header may be prepared: it must describe a buffer.
inline Result checkPreparable(const MidiHeader* header, uint32_t size) {
    if (!validHeader(header, size) || header->data == nullptr || header->bufferLength == 0) return kInvalidParam;
    return kOk;
}

inline Result unprepareHeader(MidiHeader* header, uint32_t size) {
    if (!validHeader(header, size)) return kInvalidParam;
    if ((header->flags & kHeaderInQueue) != 0) return kStillPlaying;
    header->flags &= ~kHeaderPrepared;
    return kOk;
}

// Hands a prepared header to the device; the caller then queues it.
inline Result queueHeader(MidiHeader* header, uint32_t size, bool vanished) {
    if (!validHeader(header, size)) return kInvalidParam;
    if ((header->flags & kHeaderPrepared) == 0) return kUnprepared;
    if ((header->flags & kHeaderInQueue) != 0) return kStillPlaying;
    if (vanished) return kNoDevice;
    header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
    return kOk;
}

inline void markHeaderDone(MidiHeader* header) { header->flags = (header->flags | kHeaderDone) & ~kHeaderInQueue; }

}  // namespace tembrix::midisys
