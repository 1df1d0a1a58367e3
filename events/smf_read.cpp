/*
 * Turns the bytes of a MIDI file into events in time order, and from those into an event list. A
 * source gives bytes at any offset, a cursor per track decodes that track's chunk, and a tempo map
 * turns ticks into milliseconds. Opening comes first: it walks the chunks, runs a throwaway cursor
 * over each track to find faults, then loads one head event per track into a heap. Each later step
 * takes the earliest head, times it, applies it to the tempo map if it is a tempo, and refills
 * from the same track. Failures fill the error and come back as -1.
 */
#include "events/smf_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "events/byte_feed.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"

namespace tembrix {

namespace {

constexpr int kMetaTempo = 0x51;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr std::size_t kTrackBufferBytes = 4096;  // read at a time from each track

// Returns -1 so that a caller can report and return in one statement. The attribute, which lets
// the compiler check the arguments against the format, needs a declaration apart from the
// definition.
int failAt(SmfError& error, int track, uint64_t offset, const char* format, ...) __attribute__((format(printf, 4, 5)));

int failAt(SmfError& error, int track, uint64_t offset, const char* format, ...) {
    // A longer text is cut to 199 characters by vsnprintf, not overrun.
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error.track = track;
    error.offset = static_cast<long>(offset);
    error.what = text;
    return -1;
}

// n is at most 4, or the first bytes are shifted out. The three bytes 07 A1 20 give 500000.
uint32_t bigEndian(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

bool SmfMemorySource::read(uint64_t offset, unsigned char* out, std::size_t n) {
    // The offset is tested first, so the subtraction cannot wrap; a test of offset + n against the
    // size could overflow.
    if (offset > size_ || n > size_ - offset) return false;
    if (n > 0) std::memcpy(out, data_ + offset, n);
    return true;
}

// The size is taken once, here. It stays 0 when fstat fails, and opening a reader on the source
// then reports that there is no MThd chunk.
SmfFileSource::SmfFileSource(std::FILE* stream) : fd_(fileno(stream)) {
    struct stat st {};
    if (fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<uint64_t>(st.st_size);
}

// pread may give fewer bytes than asked for, so it is called until n have come. An interrupted
// call is repeated; a result of 0 means the file ends before the range does, which counts as a
// failure.
bool SmfFileSource::read(uint64_t offset, unsigned char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

int SmfTimeMap::setDivision(uint32_t division, SmfError& error) {
    division_ = division;
    // Forgets earlier tempo changes and leaves one segment at tick 0. The lookups rely on it:
    // there is a segment at or before whatever tick they are asked for.
    segments_.assign(1, Segment{0, 0, kDefaultTempo});
    if ((division & 0x8000) == 0) {
        if (division == 0) return failAt(error, 0, 12, "division of 0 ticks per quarter note");
        metrical_ = true;
        msNum_ = 1;
        // With 480 ticks per quarter a millisecond is 480000 units, and at the default tempo a
        // tick is 500000 units, about 1.04 ms.
        msDen_ = static_cast<__int128>(division) * 1000;
        return 0;
    }
    // The high byte is the frame rate as a negative two's complement number. For 0xE728, 0xE7 is
    // -25, so 25 frames, and 0x28 is 40 ticks per frame: 1000 ticks a second, one per millisecond.
    const int fps = -static_cast<int>(static_cast<int8_t>(division >> 8));
    const int ticksPerFrame = static_cast<int>(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
        return failAt(error, 0, 12, "SMPTE division of %d frames and %d ticks per frame", fps, ticksPerFrame);
    metrical_ = false;
    // 30 frames at 29.97 per second last 1001 ms, so this ratio keeps drop-frame time exact in
    // whole numbers.
    msNum_ = fps == 29 ? 1001 : 1000;
    msDen_ = static_cast<__int128>(fps == 29 ? 30 : fps) * ticksPerFrame;
    segments_[0].tempo = 1;  // a tick is a unit
    return 0;
}

const SmfTimeMap::Segment& SmfTimeMap::segmentAtTick(uint64_t tick) const {
    if (segments_.back().tick <= tick) return segments_.back();  // the reader's case, in time order
    // Finds the first segment that starts after tick; the one before it is in force at tick. The
    // first segment starts at 0, so there is one before.
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                        [](uint64_t t, const Segment& s) { return t < s.tick; });
    return *(after - 1);
}

void SmfTimeMap::addTempo(uint64_t tick, uint32_t usPerQuarter) {
    if (!metrical_) return;
    Segment& last = segments_.back();
    // A second tempo at the same tick replaces the first instead of adding a segment of no length.
    // A tempo at tick 0 replaces the default in this way.
    if (tick <= last.tick) {
        last.tempo = usPerQuarter;
        return;
    }
    // The time up to the change is summed at the old tempo and kept, so a lookup needs one segment
    // only. With 480 ticks per quarter, a change to 250000 at tick 960 stores 480000000 units
    // (1000 ms); tick 1440 then adds 480 x 250000 and stands at 1250 ms.
    const __int128 units = last.units + static_cast<__int128>(tick - last.tick) * last.tempo;
    segments_.push_back({tick, units, usPerQuarter});
}

int64_t SmfTimeMap::msAt(uint64_t tick) const {
    const Segment& s = segmentAtTick(tick);
    const __int128 units = s.units + static_cast<__int128>(tick - s.tick) * s.tempo;
    // Adding half the divisor before dividing rounds to the nearest, halves upward. The product is
    // formed in 128 bits, so that the limit can be applied after it and not be overrun by it.
    const __int128 ms = (units * msNum_ + msDen_ / 2) / msDen_;
    return ms > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(ms);
}

uint64_t SmfTimeMap::tickNearest(int64_t ms) const {
    if (ms <= 0) return 0;
    // ms in units x msNum_, and each segment's units so, to stay in whole numbers.
    const __int128 target = static_cast<__int128>(ms) * msDen_;  // = units x msNum_
    // Searches by start time instead of start tick. Where a tempo of 0 gives several segments the
    // same time, the last of them is chosen.
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), target,
                                        [this](__int128 t, const Segment& s) { return t < s.units * msNum_; });
    const Segment& s = *(after - 1);
    // Also keeps the division below from dividing by zero.
    if (s.tempo == 0) return s.tick;                               // time stands still from there on
    const __int128 per = static_cast<__int128>(s.tempo) * msNum_;  // target units per tick
    // Rounds to the nearest tick, halves upward, by doubling both sides. With 480 ticks per
    // quarter at the default tempo, 12 ms is 11.52 ticks and 13 ms is 12.48, so both give tick 12.
    const __int128 ticks = ((target - s.units * msNum_) * 2 + per) / (2 * per);
    const __int128 tick = static_cast<__int128>(s.tick) + ticks;
    return tick > static_cast<__int128>(std::numeric_limits<uint64_t>::max()) ? std::numeric_limits<uint64_t>::max()
                                                                              : static_cast<uint64_t>(tick);
}

// One MTrk chunk, an event at a time, read through a buffer of its own.
class SmfReader::TrackCursor {
public:
    TrackCursor(SmfSource& source, uint64_t begin, uint64_t end, int track)
        : source_(source), at_(begin), end_(end), track_(track) {}

    // 1 with the track's next event (its tick set, not its ms), 0 after its end, -1 with error.
    // Without wantData the bytes of meta events and system exclusive are skipped, not read
    // (open() only checks the track).
    int next(SmfEvent& event, bool wantData, SmfError& error) {
        // Once the end has been given, later calls keep returning 0, even if bytes remain in the
        // chunk.
        if (ended_) return 0;
        // Goes round again only for an empty F7 packet, which has nothing to send; its delta time
        // is already in tick_ and so still counts for what follows.
        for (;;) {
            Raw raw;
            const int got = takeRaw(raw, error);
            if (got < 0) return -1;
            event = SmfEvent{};
            event.track = track_;
            // The chunk ran out without an End of Track event. One is made up at the current tick,
            // so that callers see the end of a track in the same way in both cases.
            if (got == 0) {
                ended_ = true;
                event.kind = SmfEvent::Kind::kEndOfTrack;
                event.tick = tick_;
                event.offset = static_cast<long>(at_);
                return 1;
            }
            event.tick = raw.tick;
            event.offset = static_cast<long>(raw.offset);
            switch (raw.kind) {
            case Raw::kChannel:
                event.kind = SmfEvent::Kind::kMessage;
                event.bytes.assign(raw.channel, raw.channel + raw.channelBytes);
                return 1;
            case Raw::kMetaEvent:
                if (raw.metaType == kMetaEndOfTrack) {
                    ended_ = true;  // anything after End of Track is not part of the track
                    event.kind = SmfEvent::Kind::kEndOfTrack;
                    return 1;
                }
                event.kind = SmfEvent::Kind::kMetaEvent;
                event.metaType = raw.metaType;
                // Tempo data is read even when other data is not wanted. readRaw has already made
                // sure that it is three bytes long.
                if ((wantData || raw.metaType == kMetaTempo) && readData(raw, event.bytes, error) != 0) return -1;
                return 1;
            case Raw::kF7Packet:
                if (raw.length == 0) continue;
                event.kind = SmfEvent::Kind::kRawBytes;
                if (wantData && readData(raw, event.bytes, error) != 0) return -1;
                return 1;
            case Raw::kF0Packet: return takeSysex(raw, event, wantData, error);
            }
        }
    }

private:
    // One event of the chunk as it stands: a channel message, a system exclusive packet or a meta
    // event, whose data (length bytes from dataAt) is skipped, not read.
    struct Raw {
        enum Kind { kChannel, kF0Packet, kF7Packet, kMetaEvent };
        Kind kind = kChannel;
        uint64_t tick = 0;
        uint64_t offset = 0;
        unsigned char channel[3] = {};
        int channelBytes = 0;
        int metaType = -1;
        uint64_t dataAt = 0;
        uint32_t length = 0;
    };

    int fail(SmfError& error, uint64_t at, const char* what) { return failAt(error, track_, at, "%s", what); }

    // The byte at at_ (not taken); false with error when it cannot be read.
    bool peek(unsigned char& b, SmfError& error) {
        // Refills from at_ when it lies outside the buffered range, as after a skip over long
        // data. Callers must first see that at_ < end_: at the end there would be no byte to
        // index.
        if (at_ < bufferAt_ || at_ >= bufferAt_ + buffer_.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kTrackBufferBytes, end_ - at_));
            buffer_.resize(n);
            bufferAt_ = at_;
            if (!source_.read(at_, buffer_.data(), n)) {
                // Emptied so that a later call cannot take the bytes of a failed read for the
                // track's.
                buffer_.clear();
                failAt(error, track_, at_, "read error");
                return false;
            }
        }
        b = buffer_[static_cast<std::size_t>(at_ - bufferAt_)];
        return true;
    }

    // Each byte gives seven bits, the high bit saying that another follows: 81 48 is 1 x 128 + 72
    // = 200. Four bytes give at most 28 bits, so value cannot overflow. Errors point at the first
    // byte of the quantity.
    int readVlq(uint32_t& value, SmfError& error) {
        const uint64_t start = at_;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ >= end_) return fail(error, start, "variable-length quantity cut short by the end of the track");
            unsigned char b = 0;
            if (!peek(b, error)) return -1;
            ++at_;
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) return 0;
        }
        return fail(error, start, "bad variable-length quantity (more than 4 bytes)");
    }

    // A length and the bytes it counts, which must lie inside the track: skipped.
    int skipCounted(Raw& raw, SmfError& error) {
        const uint64_t lengthAt = at_;
        if (readVlq(raw.length, error) != 0) return -1;
        // Compared with the bytes left, so no sum can overflow. This check also bounds what
        // readData later allocates by the size of the track.
        if (raw.length > end_ - at_)
            return failAt(error, track_, lengthAt, "length %u runs past the end of the track (%llu bytes left)",
                          raw.length, static_cast<unsigned long long>(end_ - at_));
        raw.dataAt = at_;
        at_ += raw.length;
        return 0;
    }

    // Reads from the source directly, past the small buffer, so at_ and the buffer are untouched.
    // The first from bytes of out are kept, which lets a system exclusive grow packet by packet.
    int readData(const Raw& raw, std::vector<unsigned char>& out, SmfError& error, std::size_t from = 0) {
        out.resize(from + raw.length);
        if (raw.length > 0 && !source_.read(raw.dataAt, out.data() + from, raw.length))
            return failAt(error, track_, raw.dataAt, "read error");
        return 0;
    }

    // The last data byte of a packet (-1 for none), to see whether it ends the message; -2 with
    // error when it cannot be read.
    int lastByte(const Raw& raw, SmfError& error) {
        // Fetches just the one byte, so a pass that wants no data finds the end of a system
        // exclusive as a full pass does.
        if (raw.length == 0) return -1;
        unsigned char b = 0;
        if (source_.read(raw.dataAt + raw.length - 1, &b, 1)) return b;
        failAt(error, track_, raw.dataAt, "read error");
        return -2;
    }

    // The next raw event, or a pending one; 1, 0 at the end of the chunk, -1 with error.
    int takeRaw(Raw& raw, SmfError& error) {
        // The pending event was parsed while looking for a continuation, and its delta is already
        // in tick_. It is handed on as it stands; parsing again would lose it.
        if (pending_) {
            raw = *pending_;
            pending_.reset();
            return 1;
        }
        return readRaw(raw, error);
    }

    int readRaw(Raw& raw, SmfError& error) {
        // Running out of bytes is a proper end only here, between events; further on it is an
        // error.
        if (at_ >= end_) return 0;
        uint32_t delta = 0;
        if (readVlq(delta, error) != 0) return -1;
        tick_ += delta;
        if (at_ >= end_) return fail(error, at_, "the track ends after a delta time, without its event");
        raw.tick = tick_;
        raw.offset = at_;
        unsigned char first = 0;
        if (!peek(first, error)) return -1;
        int status = first;
        // A data byte here means the status was left out. It is not taken, so readChannel finds it
        // as the first data byte.
        if (status < 0x80) {
            if (running_ == 0)
                return failAt(error, track_, raw.offset, "data byte 0x%02X without a running status", status);
            status = running_;
        } else {
            ++at_;
        }
        if (status < 0xF0) return readChannel(raw, status, error);
        running_ = 0;
        if (status == 0xF0 || status == 0xF7) {
            raw.kind = status == 0xF0 ? Raw::kF0Packet : Raw::kF7Packet;
            return skipCounted(raw, error) == 0 ? 1 : -1;
        }
        if (status == 0xFF) {
            if (at_ >= end_) return fail(error, raw.offset, "meta event cut short by the end of the track");
            unsigned char type = 0;
            if (!peek(type, error)) return -1;
            ++at_;
            raw.kind = Raw::kMetaEvent;
            raw.metaType = type;
            if (skipCounted(raw, error) != 0) return -1;
            // next() of the reader relies on this length to make a tempo of the data.
            if (type == kMetaTempo && raw.length != 3)
                return failAt(error, track_, raw.offset, "tempo meta event of %u bytes (3 expected)", raw.length);
            return 1;
        }
        return failAt(error, track_, raw.offset, "status byte 0x%02X cannot stand in a track (only inside F7 escapes)",
                      status);
    }

    int readChannel(Raw& raw, int status, SmfError& error) {
        // Remembered for the messages that follow without a status byte of their own.
        running_ = status;
        const int kind = status >> 4;
        // Program change (0xC) and channel pressure (0xD) carry one data byte, the other channel
        // messages two.
        const int dataBytes = (kind == 0xC || kind == 0xD) ? 1 : 2;
        raw.kind = Raw::kChannel;
        raw.channel[0] = static_cast<unsigned char>(status);
        raw.channelBytes = 1 + dataBytes;
        for (int i = 1; i <= dataBytes; ++i) {
            if (at_ >= end_) return fail(error, raw.offset, "channel message cut short by the end of the track");
            unsigned char b = 0;
            if (!peek(b, error)) return -1;
            if (b >= 0x80)
                return failAt(error, track_, at_, "byte 0x%02X where a data byte of the message at %llu belongs", b,
                              static_cast<unsigned long long>(raw.offset));
            raw.channel[i] = b;
            ++at_;
        }
        return 1;
    }

    // An F0 packet and the F7 packets that continue it, up to one that ends with F7 (or anything
    // else), as one message. One that no event could hold is refused, never cut.
    int takeSysex(const Raw& first, SmfEvent& event, bool wantData, SmfError& error) {
        // The event keeps the tick of its first packet, while the deltas of the continuing packets
        // still advance tick_ for later events. F0 with 43 12, then F7 with 10 F7, gives the one
        // message F0 43 12 10 F7.
        event.kind = SmfEvent::Kind::kMessage;
        // Counts the F0 itself, which the packet's length leaves out. The size is followed even
        // when no data is wanted, so the checking pass refuses the same messages, and before their
        // bytes are loaded.
        uint64_t size = 1 + uint64_t{first.length};
        if (size > static_cast<uint64_t>(MevSysExcl::kOpenCapacity)) return tooLong(first, error);
        if (wantData) {
            event.bytes.assign(1, 0xF0);
            if (readData(first, event.bytes, error, 1) != 0) return -1;
        }
        int last = lastByte(first, error);
        if (last < -1) return -1;
        while (last != 0xF7) {
            Raw more;
            const int got = readRaw(more, error);
            if (got < 0) return -1;
            // The message stays open. The next call meets the end of the chunk again and gives the
            // end of the track.
            if (got == 0) break;  // the track's end follows
            if (more.kind != Raw::kF7Packet) {
                pending_ = more;  // it ends the message as it stands
                break;
            }
            size += more.length;
            if (size > static_cast<uint64_t>(MevSysExcl::kOpenCapacity)) return tooLong(first, error);
            if (wantData && readData(more, event.bytes, error, event.bytes.size()) != 0) return -1;
            if (more.length == 0) continue;  // an empty packet keeps the last byte before it
            last = lastByte(more, error);
            if (last < -1) return -1;
        }
        return 1;
    }

    int tooLong(const Raw& first, SmfError& error) {
        return failAt(error, track_, first.offset, "system exclusive of more than %d bytes, longer than Tembrix takes",
                      MevSysExcl::kOpenCapacity);
    }

    SmfSource& source_;
    // The next byte to take, as an offset in the source; end_ is one past the chunk's last byte.
    uint64_t at_;
    uint64_t end_;
    int track_;
    // The sum of the delta times read so far, including that of a pending event.
    uint64_t tick_ = 0;
    // The status byte that a channel message may leave out; 0 when there is none.
    int running_ = 0;
    bool ended_ = false;
    std::optional<Raw> pending_;
    std::vector<unsigned char> buffer_;
    // The source offset of buffer_'s first byte.
    uint64_t bufferAt_ = 0;
};

SmfReader::SmfReader(SmfSource& source) : source_(source) {}

// Defined here because the header only declares TrackCursor, and destroying the cursors needs the
// whole class.
SmfReader::~SmfReader() = default;

int SmfReader::open(SmfError& error) {
    // Everything held from an earlier open() is dropped, so a reader can be opened again.
    header_ = SmfHeader{};
    tracks_.clear();
    heads_.clear();
    heap_.clear();
    const uint64_t size = source_.size();
    unsigned char head[14] = {};
    const std::size_t headBytes = static_cast<std::size_t>(std::min<uint64_t>(size, sizeof head));
    if (!source_.read(0, head, headBytes)) return failAt(error, 0, 0, "read error");
    if (!looksLikeSmf(head, headBytes)) return failAt(error, 0, 0, "not a Standard MIDI File (no MThd chunk)");
    if (size < 14)
        return failAt(error, 0, size, "header chunk cut short (%llu bytes)", static_cast<unsigned long long>(size));
    const uint32_t length = bigEndian(head + 4, 4);
    if (length < 6) return failAt(error, 0, 4, "header chunk length %u (at least 6 expected)", length);
    // At least 14 bytes are known to be there, so size - 8 cannot wrap. A header longer than 6
    // bytes is accepted and its extra bytes are stepped over.
    if (length > size - 8) return failAt(error, 0, 4, "header chunk length %u runs past the end of the file", length);
    const uint32_t format = bigEndian(head + 8, 2);
    if (format > 1) return failAt(error, 0, 8, "format %u is not supported (only formats 0 and 1)", format);
    header_.format = static_cast<int>(format);
    header_.tracks = static_cast<int>(bigEndian(head + 10, 2));
    header_.division = bigEndian(head + 12, 2);
    if (time_.setDivision(header_.division, error) != 0) return -1;

    // Every track checked, in file order; chunks of other types are skipped, as the format asks.
    std::vector<std::pair<uint64_t, uint64_t>> chunks;  // each track's body: begin, end
    uint64_t at = 8 + uint64_t{length};
    // Stops at the declared number of tracks; whatever follows the last of them is not looked at.
    while (chunks.size() < static_cast<std::size_t>(header_.tracks)) {
        const int track = static_cast<int>(chunks.size()) + 1;
        if (at >= size)
            return failAt(error, track, at, "the header declares %d tracks, the file holds %zu", header_.tracks,
                          chunks.size());
        if (size - at < 8) return failAt(error, track, at, "chunk header cut short by the end of the file");
        unsigned char chunk[8];
        if (!source_.read(at, chunk, sizeof chunk)) return failAt(error, track, at, "read error");
        const bool isTrack = std::memcmp(chunk, "MTrk", 4) == 0;
        const uint32_t chunkLength = bigEndian(chunk + 4, 4);
        if (chunkLength > size - at - 8)
            return failAt(error, isTrack ? track : 0, at + 4,
                          "chunk length %u runs past the end of the file (%llu bytes left)", chunkLength,
                          static_cast<unsigned long long>(size - at - 8));
        if (isTrack) {
            // This cursor serves only to run through the track and meet its faults. A fresh one
            // starts from the stored bounds below, once the whole file has passed.
            TrackCursor check(source_, at + 8, at + 8 + chunkLength, track);
            SmfEvent event;
            int got;
            while ((got = check.next(event, false, error)) == 1) {}
            if (got < 0) return -1;
            chunks.emplace_back(at + 8, at + 8 + chunkLength);
        }
        at += 8 + uint64_t{chunkLength};
    }

    // Sized before the first fillHead, which writes into its track's slot and orders the heap by
    // these events.
    heads_.resize(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        tracks_.push_back(
            std::make_unique<TrackCursor>(source_, chunks[i].first, chunks[i].second, static_cast<int>(i) + 1));
        if (fillHead(i, error) != 0) return -1;
    }
    return 0;
}

namespace {

// The order of the heap of track heads: the earliest tick on top, ties to the lower track.
struct LaterHead {
    const std::vector<SmfEvent>* heads;
    // The standard heap keeps its greatest element on top, so "greater" must mean later here. A
    // track has at most one head in the heap, so two entries are never equal.
    bool operator()(std::size_t a, std::size_t b) const {
        const SmfEvent& x = (*heads)[a];
        const SmfEvent& y = (*heads)[b];
        return x.tick != y.tick ? x.tick > y.tick : a > b;
    }
};

}  // namespace

int SmfReader::fillHead(std::size_t track, SmfError& error) {
    const int got = tracks_[track]->next(heads_[track], true, error);
    if (got < 0) return -1;
    // An ended track is not put back, and the heap empties as the tracks end.
    if (got == 0) return 0;
    heap_.push_back(track);
    std::push_heap(heap_.begin(), heap_.end(), LaterHead{&heads_});
    return 0;
}

int SmfReader::next(SmfEvent& event, SmfError& error) {
    if (heap_.empty()) return 0;
    std::pop_heap(heap_.begin(), heap_.end(), LaterHead{&heads_});
    const std::size_t track = heap_.back();
    heap_.pop_back();
    // Moved out before fillHead writes the track's following event into the same slot.
    event = std::move(heads_[track]);
    // Timed only now, not when the head was read: by this point the tempo changes at earlier ticks
    // have been applied, whichever track they came from.
    event.ms = time_.msAt(event.tick);
    // The event list stores its deltas as int32, so holding the absolute time to that range keeps
    // each difference in range too.
    if (event.ms > std::numeric_limits<int32_t>::max())
        return failAt(error, event.track, static_cast<uint64_t>(event.offset), "event time beyond %d ms",
                      std::numeric_limits<int32_t>::max());
    // Comes after the event's own time is set and before the track is refilled, so that changes
    // reach the map in time order.
    if (event.kind == SmfEvent::Kind::kMetaEvent && event.metaType == kMetaTempo && event.bytes.size() == 3)
        time_.addTempo(event.tick, bigEndian(event.bytes.data(), 3));
    if (event.kind != SmfEvent::Kind::kEndOfTrack && fillHead(track, error) != 0) return -1;
    return 1;
}

namespace {

void appendDelta(MevAnch& list, int64_t deltaMs) {
    // Events at the same millisecond get no delta event between them.
    if (deltaMs <= 0) return;
    auto dt = std::make_unique<MevDT>();
    dt->delta = static_cast<int32_t>(deltaMs);
    list.linkAtEnd(std::move(dt));
}

}  // namespace

void appendSmfEvent(MevAnch& list, const SmfEvent& event) {
    if (event.bytes.empty()) return;
    if (event.kind == SmfEvent::Kind::kRawBytes) {
        RunningStatus own;  // escaped bytes carry their own status
        appendEventsFromBytes(list, event.bytes.data(), event.bytes.size(), own);
        return;
    }
    if (event.kind != SmfEvent::Kind::kMessage) return;
    // The status byte is passed on its own, so the callback starts at the second byte; it gives -1
    // once the bytes are used up.
    std::size_t at = 1;
    MevAnch assembly;
    RunningStatus status;  // the message brings its own status byte
    feedMessage(list, assembly, status, event.bytes[0],
                [&]() -> int { return at < event.bytes.size() ? event.bytes[at++] : -1; });
}

// Only the prefix goes through the fixed buffer; the reason is appended whole. With track 0 the
// prefix has the offset alone, as in "byte offset 12: ".
std::string describeSmfError(const SmfError& error) {
    char text[64];
    if (error.track > 0)
        std::snprintf(text, sizeof text, "track %d, byte offset %ld: ", error.track, error.offset);
    else
        std::snprintf(text, sizeof text, "byte offset %ld: ", error.offset);
    return text + error.what;
}

bool looksLikeSmf(const unsigned char* data, std::size_t size) {
    // The size is tested first, so shorter data is never read past its end.
    return size >= 4 && std::memcmp(data, "MThd", 4) == 0;
}

int readSmfFrom(SmfSource& source, MevAnch& list, SmfError& error) {
    list.clear();
    SmfReader reader(source);
    if (reader.open(error) != 0) return -1;
    int64_t lastMs = 0;
    int64_t endMs = 0;
    SmfEvent event;
    int got;
    while ((got = reader.next(event, error)) == 1) {
        switch (event.kind) {
        // Tracks may end at different times, so the latest end is kept.
        case SmfEvent::Kind::kEndOfTrack: endMs = std::max(endMs, event.ms); break;
        case SmfEvent::Kind::kMetaEvent: break;
        case SmfEvent::Kind::kMessage:
        case SmfEvent::Kind::kRawBytes:
            // The delta is the difference of two rounded absolute times, so rounding does not add
            // up. With 480 ticks per quarter at the default tempo, a tick is 1.04 ms: twelve
            // messages a tick apart reach 13 ms, where twelve rounded deltas would give 12.
            appendDelta(list, event.ms - lastMs);
            lastMs = event.ms;
            appendSmfEvent(list, event);
            break;
        }
    }
    if (got < 0) {
        // The events made before the fault are dropped, so a caller never gets part of a file.
        list.clear();
        return -1;
    }
    appendDelta(list, endMs - lastMs);
    return 0;
}

int readSmf(const unsigned char* data, std::size_t size, MevAnch& list, SmfError& error) {
    SmfMemorySource source(data, size);
    return readSmfFrom(source, list, error);
}

int readSmfFile(const char* fileName, MevAnch& list, SmfError& error) {
    list.clear();
    std::FILE* stream = std::fopen(fileName, "rb");
    struct stat st {};
    // fopen can succeed on a directory when only reading is asked for. It is turned into an open
    // failure here, with errno set so that the message below gives the reason.
    if (stream != nullptr && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        stream = nullptr;
        errno = EISDIR;
    }
    if (stream == nullptr) return failAt(error, 0, 0, "cannot open: %s", std::strerror(errno));
    SmfFileSource source(stream);
    const int result = readSmfFrom(source, list, error);
    // The source uses the stream's descriptor, so the stream must stay open until reading is done.
    std::fclose(stream);
    return result;
}

}  // namespace tembrix
