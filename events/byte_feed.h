#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "events/event_from_byte.h"
#include "events/mev_anch.h"

namespace tembrix {

// Moves every event of from, in order, to the end of to (linkAtEnd: delta-time events fold into
// the event that follows them).
void moveAllToEnd(MevAnch& from, MevAnch& to);

// The first of the delta times at the end of list, or the list itself when it ends in none: the
// next event linked at its end takes them in, so the events before them are final. A reader
// that hands events on as it goes hands on those.
MevBase* trailingDeltaTimes(MevAnch& list);

// One message by the feed protocol: the event for the byte first (with the source's running
// status) is built in the empty list assembly, fed from next() (an int, -1 when no byte is left)
// while it wants more and finished; then everything assembly holds (the event or its
// replacement, real-time events met inside it) goes to the end of list. Building apart keeps a
// delta-time record from absorbing the time before it until its own bytes are in. The channel
// message finished last is the running status from then on: a note-on of velocity 0 that became
// a note-off leaves the note-off's status running.
//
// A system exclusive longer than its buffer (MevSysExcl::kOpenCapacity) is refused whole, never
// cut: its bytes are read up to its F7 and dropped with it, and the messages after it read as
// they stand. Returns false for such a message, else true.
template <class NextByte>
bool feedMessage(MevAnch& list, MevAnch& assembly, RunningStatus& running, int first, NextByte&& next) {
    std::unique_ptr<MevBase> made = eventFromByte(first, running);
    if (made == nullptr) return true;
    MevBase* e = made.get();
    assembly.linkAtEnd(made.release());
    bool overflowed = false;
    while (e->wantsMore()) {
        const int b = next();
        if (b < 0) break;
        if (e->doFeed(b) != 0 && e->count >= e->capacity) {
            overflowed = true;
            if (b == 0xF7) break;
        }
    }
    if (overflowed) {
        delete e;  // the real-time events met inside it stay
    } else if (const MevBase* done = e->finish(); done != nullptr && done->isA(kChannelVoice)) {
        running.status = done->byteAt(0);  // a replacement took e's place in assembly
    }
    moveAllToEnd(assembly, list);
    return !overflowed;
}

// Appends the events that a raw MIDI byte stream makes to list, with the stream's running status
// as it stands (a fresh one for a stream of its own; the same one for the next piece of the
// stream). Returns the number of messages begun (a refused system exclusive among them).
long appendEventsFromBytes(MevAnch& list, const unsigned char* data, std::size_t size, RunningStatus& running);

// A raw MIDI byte stream read one message at a time, as appendEventsFromBytes reads the bytes
// in memory, with a running status of its own from the start. The stream is read unlocked: it
// belongs to the reader; one thread at a time.
class MidiByteReader {
public:
    explicit MidiByteReader(std::FILE* stream) : stream_(stream) {}
    // The next message onto the end of list; false once the stream has ended.
    bool next(MevAnch& list);
    bool failed() const { return stream_ == nullptr || std::ferror(stream_) != 0; }

private:
    std::FILE* stream_;
    RunningStatus running_;
    MevAnch assembly_;
};

}  // namespace tembrix
