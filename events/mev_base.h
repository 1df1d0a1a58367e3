#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "rt/block_pool.h"

namespace tembrix {

class TiedRecord;
struct TextSettings;

// Frees an event's byte buffer, which comes from the block pools like the event itself.
struct EventBytesDelete {
    void operator()(unsigned char* bytes) const noexcept { rt::deallocate(bytes); }
};
using EventBytes = std::unique_ptr<unsigned char[], EventBytesDelete>;

// Type codes: 16 bits per event class. The high nibble is the kind, the next the family, the next
// the class within the family (system common and real-time use the low nibble as well). Each
// class holds its code as kType (MevNoteOff::kType); the codes below name the kinds and families.
//
// isA(code) is a bit-subset test: it holds when every bit of code is set in the event's code. So
// with a family code it answers for the whole family, and with a class code it can also hold for
// classes whose code carries the same bits: isA(MevChnPres::kType) holds for pitch bend too, and
// isA(kDeltaTime) or isA(kAnchor) for meta events (0x3000 holds 0x2000 and 0x1000). Callers rely
// on this exact test; isType, isNoteOn, isNoteOff, isDT and isAnchor ask for one class.
inline constexpr int kAnchor = 0x1000;          // MevAnch, the head of a list
inline constexpr int kDeltaTime = 0x2000;       // MevDT
inline constexpr int kMeta = 0x3000;            // MetaEvent and MetaKip: not on the wire
inline constexpr int kMidiMessage = 0x4000;     // MidiEvent: every event that can be sent
inline constexpr int kChannelVoice = 0x4100;    // MevChan and the seven channel classes
inline constexpr int kSystem = 0x4200;          // MevSys: every system event
inline constexpr int kSystemCommon = 0x4220;    // MevSysCom (real-time codes carry its bits too)
inline constexpr int kSystemRealTime = 0x4230;  // MevSysRT and the six real-time classes

// One MIDI message, delta time or piece of comment text, as a member of a circular doubly linked
// list headed by a MevAnch. A free-standing event links to itself.
//
// Ownership: a list owns its events; destroying an event unlinks it, dissolves its note pairing
// and unties its v1p record. A free-standing event belongs to whoever made it (clone and
// eventFromByte hand back a unique_ptr) until it is linked into a list (the list then owns it).
//
// Events and their byte buffers come from the block pools (rt/block_pool.h): on the JACK process
// thread, where the relay runs inside the cycle, making and deleting them never reaches the
// general heap. When the pools are dry there, the makers (eventFromByte, clone) give none, and
// an event that cannot have its buffer is made without one (hasBuffer).
class MevBase {
public:
    TEMBRIX_FROM_BLOCK_POOLS
    static constexpr uint32_t kPending = 1;  // still being assembled: readers must not use it
    static constexpr int kType = 0x0000;
    static constexpr int kTextIndex = 0;  // index in the event text settings tables

    // status: first byte to store, or -1 for none. capacity: buffer size; 0 or less: no buffer.
    MevBase(int status, int capacity);
    virtual ~MevBase();
    MevBase(const MevBase&) = delete;
    MevBase& operator=(const MevBase&) = delete;

    virtual std::unique_ptr<MevBase> clone() const;
    virtual int isAnchor() const { return 0; }
    virtual int isDT() const { return 0; }
    virtual int isMeta() const { return 0; }
    virtual int isNoteOn() const { return 0; }
    virtual int isNoteOff() const { return 0; }
    virtual const char* className() const { return "MevBase"; }
    virtual int typeCode() const { return kType; }
    bool isType(int code) const { return typeCode() == code; }
    bool sameType(const MevBase& other) const { return typeCode() == other.typeCode(); }
    bool isA(int code) const { return (typeCode() & code) == code; }
    virtual bool wantsMore() const { return count != expected; }
    // One byte in (b < 0 closes an open-ended event; a value above 0xFF is refused); 0 taken,
    // -1 refused. A real-time byte (0xF8-0xFF) is not stored: it becomes a complete event of its
    // own (pending cleared) directly before this one, in this event's list or ring.
    virtual int doFeed(int b);
    // The event to continue with once fed: this, or for a velocity-0 note-on the note-off that
    // replaced it (this is then destroyed), or none for an incomplete note-on (left unchanged).
    virtual MevBase* finish() { return this; }
    // Writes the event as text in the layout of settings (the writer's own); column: the
    // caller's character count on the current line, advanced here, or none for no column
    // tracking.
    virtual int writeMe(std::FILE* stream, int* column, const TextSettings& settings);
    // The column and flags settings give the event's class (a comment keeps its own column).
    virtual int textColumn(const TextSettings& settings) const;
    virtual int textFlags(const TextSettings& settings) const;
    virtual int getChannel() const { return channel; }
    virtual void setChannel(int c) { channel = c; }
    int byteCount() const { return count; }

    int byteAt(int i) const;  // 0-255, or -1 beyond count
    // A buffer of exactly n bytes, filled from source (n bytes), or keeping the old bytes that fit.
    int setBytes(int n, const unsigned char* source);
    // Moves this event into node's list right after node; none when this is an anchor (or node
    // is none). Events split off a free-standing event (ownsRing) go in ahead of it, in order.
    MevBase* linkAfter(MevBase* node);
    void setV1p(TiedRecord* record);

    bool isPending() const { return (flags & kPending) != 0; }
    void setPending(bool on) { flags = on ? (flags | kPending) : (flags & ~kPending); }

    // Index of the class in the event text settings tables (its kTextIndex).
    virtual int textIndex() const { return kTextIndex; }

    MevBase* prev;
    MevBase* next;
    MevBase* pairedOn = nullptr;   // for a note-off: the note-on it ends
    MevBase* pairedOff = nullptr;  // for a note-on: the note-off that ends it
    TiedRecord* v1p = nullptr;     // pitch-state snapshot tied to this event
    int32_t delta = 0;             // ms since the previous event of the list
    int32_t capacity = -1;         // buffer size in bytes; -1: no buffer
    int32_t count = -1;            // bytes held; -1: no buffer
    int32_t expected = -1;         // bytes when complete; -1: open-ended or no buffer
    int32_t channel = 0;           // 0-15
    uint32_t flags = kPending;
    EventBytes bytes;  // byte 0 is the status byte
    // Set on a free-standing event once a real-time byte fed to it has become an event of its
    // own: those events wait in this event's ring, before it, and belong to it. They are
    // destroyed with it, or go into a list ahead of it when it is linked into one.
    bool ownsRing = false;

    // Copies this event's fields and buffer into copy (free-standing, no pairings, no v1p).
    // False when the buffer could not be had (the pools dry on the process thread).
    [[nodiscard]] bool copyInto(MevBase& copy) const;
    // False for an event made without the buffer it asked for (the pools dry on the process
    // thread): the makers hand out none in its place.
    bool hasBuffer(int capacityAsked) const { return capacityAsked <= 0 || bytes != nullptr; }

private:
    void splitOffRealTime(int b);  // doFeed of a byte 0xF8-0xFF
};

// Records that noteOff ends noteOn; dissolves the old pairs of both sides.
void pairNotes(MevBase* noteOn, MevBase* noteOff);

// clone() for a class whose constructor takes (status, capacity): a new event of the same class
// with every field and the buffer copied; none when the pools are dry on the process thread.
template <class T>
std::unique_ptr<MevBase> cloneAs(const T& source) {
    std::unique_ptr<T> copy(new T(-1, -1));
    if (!copy || !source.copyInto(*copy)) return nullptr;
    return copy;
}

}  // namespace tembrix
