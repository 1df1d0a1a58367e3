#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "events/mev_anch.h"

namespace tembrix {

// Where a Standard MIDI File went wrong.
struct SmfError {
    int track = 0;     // 1 for the first track chunk; 0: the header or the chunk layout
    long offset = 0;   // byte offset in the file
    std::string what;  // what was wrong there
};

// "track 2, byte offset 345: <what>" (or "header, byte offset ...").
std::string describeSmfError(const SmfError& error);

// True when data begins like a Standard MIDI File ("MThd").
bool looksLikeSmf(const unsigned char* data, std::size_t size);

// Where the bytes of a Standard MIDI File come from, read a piece at a time.
class SmfSource {
public:
    virtual ~SmfSource() = default;
    virtual uint64_t size() const = 0;
    // n bytes at offset (offset + n <= size()) into out; false when they cannot be read.
    virtual bool read(uint64_t offset, unsigned char* out, std::size_t n) = 0;
};

// Bytes in memory, which stay the caller's.
class SmfMemorySource final : public SmfSource {
public:
    SmfMemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, unsigned char* out, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// An open file, read where the reader asks (pread); the stream stays the caller's and its
// position is not used.
class SmfFileSource final : public SmfSource {
public:
    explicit SmfFileSource(std::FILE* stream);
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, unsigned char* out, std::size_t n) override;

private:
    int fd_;
    uint64_t size_ = 0;
};

// Ticks and milliseconds of one file: its division and the tempo changes met so far, added in
// time order. Metrical time counts ticks x us-per-quarter, one ms being division x 1000 of those
// units; SMPTE time counts ticks, one ms being frames x ticks-per-frame / 1000 (29 stands for
// 30 drop-frame, 29.97 frames per second), and tempo changes play no part in it.
class SmfTimeMap {
public:
    static constexpr uint32_t kDefaultTempo = 500000;  // us per quarter until a tempo event says else

    // 0, or -1 with error (a division of 0, an SMPTE rate that is none).
    int setDivision(uint32_t division, SmfError& error);
    uint32_t division() const { return division_; }
    bool metrical() const { return metrical_; }
    // From tick on, usPerQuarter; tick is never before the last one added.
    void addTempo(uint64_t tick, uint32_t usPerQuarter);
    // The milliseconds at tick, rounded to the nearest (saturating at the int64 limit).
    int64_t msAt(uint64_t tick) const;
    // The tick whose time lies nearest ms (the later one of two as near); 0 for ms <= 0.
    uint64_t tickNearest(int64_t ms) const;

private:
    struct Segment {
        uint64_t tick;
        __int128 units;  // at tick
        uint32_t tempo;
    };
    const Segment& segmentAtTick(uint64_t tick) const;

    uint32_t division_ = 0;
    bool metrical_ = true;
    __int128 msNum_ = 1;  // ms = units x msNum_ / msDen_
    __int128 msDen_ = 1;
    std::vector<Segment> segments_{{0, 0, kDefaultTempo}};
};

// One event of a Standard MIDI File, as its tracks merged by time give it.
struct SmfEvent {
    enum class Kind {
        kMessage,     // a whole message, or a system exclusive left open (bytes from its status on)
        kRawBytes,    // the bytes of an F7 escape, to be sent as they stand
        kMetaEvent,   // a meta event other than the end of a track (bytes: its data)
        kEndOfTrack,  // the end of a track, by its meta event or by the end of its chunk
    };
    Kind kind = Kind::kMessage;
    int track = 0;      // 1 for the first track chunk
    uint64_t tick = 0;  // from the start, in the file's division
    int64_t ms = 0;     // from the start, rounded to the nearest millisecond, tempo changes honoured
    int metaType = -1;  // kMetaEvent: its type (0x51 a tempo, 0x03 a track name, 0x58 a time signature...)
    long offset = 0;    // where the event begins in the file
    std::vector<unsigned char> bytes;
};

// The header chunk's values.
struct SmfHeader {
    int format = 0;         // 0 or 1
    int tracks = 0;         // track chunks, as declared (and found)
    uint32_t division = 0;  // as written: ticks per quarter, or (bit 15 set) SMPTE frames and ticks
};

// Reads a Standard MIDI File of format 0 or 1 one event at a time, in bounded memory: open()
// checks the header, the chunk layout and every track in file order (so that the first fault in
// the file is found before any event is given); next() then merges the tracks by time (ties:
// lower track first, then file order), holding one small buffer and one event per track and
// never the whole file. Running status holds for channel messages only; system exclusive and
// meta events cancel it. An F0 packet takes up the F7 packets that follow it until one ends with
// F7; an F7 packet outside such a continuation is bytes sent as they stand. Never throws and
// never reads outside the source.
class SmfReader {
public:
    explicit SmfReader(SmfSource& source);
    ~SmfReader();
    SmfReader(const SmfReader&) = delete;
    SmfReader& operator=(const SmfReader&) = delete;

    // 0, or -1 with error.
    int open(SmfError& error);
    const SmfHeader& header() const { return header_; }
    const SmfTimeMap& timeMap() const { return time_; }
    // 1 with the next event, 0 once every track has ended, -1 with error (an event later than
    // the int32 limit of milliseconds, a read error).
    int next(SmfEvent& event, SmfError& error);

    class TrackCursor;

private:
    int fillHead(std::size_t track, SmfError& error);

    SmfSource& source_;
    SmfHeader header_;
    SmfTimeMap time_;
    std::vector<std::unique_ptr<TrackCursor>> tracks_;
    std::vector<SmfEvent> heads_;    // each track's next event
    std::vector<std::size_t> heap_;  // the tracks with a head, earliest head on top
};

// Reads a Standard MIDI File of format 0 or 1 into list (emptied first) as one timed event list:
// the messages of every track merged by time (SmfReader), each event's delta in ms since the one
// before, other meta events skipped. Time after the last message up to the latest end of a track
// is kept as a trailing delta-time event. 0, or -1 with error filled and list left empty.
int readSmf(const unsigned char* data, std::size_t size, MevAnch& list, SmfError& error);

// The same for a file, read a piece at a time; a file that cannot be read is an error at offset 0.
int readSmfFile(const char* fileName, MevAnch& list, SmfError& error);
// The same from any source.
int readSmfFrom(SmfSource& source, MevAnch& list, SmfError& error);

// The events a message or raw-bytes event of the reader makes, appended to list (delta 0), as
// readSmf makes them. The running status is the caller's (readSmf resets it for raw bytes).
void appendSmfEvent(MevAnch& list, const SmfEvent& event);

}  // namespace tembrix
