#include "events/smf_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "events/byte_feed.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"

namespace tembrix {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // us per quarter note until a tempo event says else

// What a track contributes, in file order: a message, raw bytes of an F7 escape, a tempo
// change, or the end of the track.
struct SmfItem {
    enum Kind { kMessage, kRawBytes, kTempo, kEnd };
    uint64_t tick = 0;
    Kind kind = kMessage;
    int track = 0;
    long offset = 0;
    uint32_t tempo = 0;  // kTempo: us per quarter note
    std::vector<unsigned char> bytes;
};

int failAt(SmfError& error, int track, std::size_t offset, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

int failAt(SmfError& error, int track, std::size_t offset, const char* format, ...) {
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

uint32_t bigEndian(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Splits one MTrk chunk into items. Running status holds for channel messages only; system
// exclusive and meta events cancel it.
class TrackParser {
public:
    TrackParser(const unsigned char* data, std::size_t begin, std::size_t end, int track, std::vector<SmfItem>& items)
        : data_(data), at_(begin), end_(end), track_(track), items_(items) {}

    int parse(SmfError& error) {
        while (at_ < end_) {
            uint32_t delta = 0;
            if (readVlq(delta, error) != 0) return -1;
            tick_ += delta;
            if (at_ >= end_) return fail(error, at_, "the track ends after a delta time, without its event");
            if (readEvent(error) != 0) return -1;
            if (ended_) return 0;  // anything after End of Track is not part of the track
        }
        flushSysex();
        push(SmfItem::kEnd, at_);
        return 0;
    }

private:
    int fail(SmfError& error, std::size_t at, const char* what) { return failAt(error, track_, at, "%s", what); }

    int readVlq(uint32_t& value, SmfError& error) {
        const std::size_t start = at_;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ >= end_) return fail(error, start, "variable-length quantity cut short by the end of the track");
            const unsigned char b = data_[at_++];
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) return 0;
        }
        return fail(error, start, "bad variable-length quantity (more than 4 bytes)");
    }

    // A length and the bytes it counts, which must lie inside the track.
    int readCounted(std::vector<unsigned char>& out, SmfError& error) {
        uint32_t n = 0;
        const std::size_t lengthAt = at_;
        if (readVlq(n, error) != 0) return -1;
        if (n > end_ - at_)
            return failAt(error, track_, lengthAt, "length %u runs past the end of the track (%zu bytes left)", n,
                          end_ - at_);
        out.assign(data_ + at_, data_ + at_ + n);
        at_ += n;
        return 0;
    }

    int readEvent(SmfError& error) {
        const std::size_t eventAt = at_;
        int status = data_[at_];
        if (status < 0x80) {
            if (running_ == 0)
                return failAt(error, track_, eventAt, "data byte 0x%02X without a running status", status);
            status = running_;
        } else {
            ++at_;
        }
        if (status < 0xF0) return readChannel(status, eventAt, error);
        running_ = 0;
        if (status == 0xF0 || status == 0xF7) return readSysex(status, eventAt, error);
        if (status == 0xFF) return readMeta(eventAt, error);
        return failAt(error, track_, eventAt, "status byte 0x%02X cannot stand in a track (only inside F7 escapes)",
                      status);
    }

    int readChannel(int status, std::size_t eventAt, SmfError& error) {
        running_ = status;
        flushSysex();
        const int kind = status >> 4;
        const int dataBytes = (kind == 0xC || kind == 0xD) ? 1 : 2;
        SmfItem& item = push(SmfItem::kMessage, eventAt);
        item.bytes.push_back(static_cast<unsigned char>(status));
        for (int i = 0; i < dataBytes; ++i) {
            if (at_ >= end_) return fail(error, eventAt, "channel message cut short by the end of the track");
            const unsigned char b = data_[at_];
            if (b >= 0x80)
                return failAt(error, track_, at_, "byte 0x%02X where a data byte of the message at %zu belongs", b,
                              eventAt);
            item.bytes.push_back(b);
            ++at_;
        }
        return 0;
    }

    // F0 <len> <bytes>: a system exclusive message, continued by F7 packets until one ends
    // with F7. F7 <len> <bytes> outside such a continuation: bytes sent as they stand.
    int readSysex(int status, std::size_t eventAt, SmfError& error) {
        std::vector<unsigned char> bytes;
        if (readCounted(bytes, error) != 0) return -1;
        if (status == 0xF7 && sysexOpen_) {
            SmfItem& open = items_[sysexItem_];
            open.bytes.insert(open.bytes.end(), bytes.begin(), bytes.end());
            if (!bytes.empty() && bytes.back() == 0xF7) sysexOpen_ = false;
            return checkSysexLength(open, error);
        }
        flushSysex();
        if (status == 0xF7) {
            if (!bytes.empty()) push(SmfItem::kRawBytes, eventAt).bytes = std::move(bytes);
            return 0;
        }
        SmfItem& item = push(SmfItem::kMessage, eventAt);
        item.bytes.push_back(0xF0);
        item.bytes.insert(item.bytes.end(), bytes.begin(), bytes.end());
        sysexOpen_ = bytes.empty() || bytes.back() != 0xF7;
        sysexItem_ = items_.size() - 1;
        return checkSysexLength(item, error);
    }

    // A system exclusive that no event could hold is refused, never cut.
    int checkSysexLength(const SmfItem& item, SmfError& error) {
        if (item.bytes.size() <= static_cast<std::size_t>(MevSysExcl::kOpenCapacity)) return 0;
        return failAt(error, track_, static_cast<std::size_t>(item.offset),
                      "system exclusive of more than %d bytes, longer than Tembrix takes", MevSysExcl::kOpenCapacity);
    }

    int readMeta(std::size_t eventAt, SmfError& error) {
        flushSysex();
        if (at_ >= end_) return fail(error, eventAt, "meta event cut short by the end of the track");
        const int type = data_[at_++];
        std::vector<unsigned char> bytes;
        if (readCounted(bytes, error) != 0) return -1;
        if (type == 0x51) {
            if (bytes.size() != 3)
                return failAt(error, track_, eventAt, "tempo meta event of %zu bytes (3 expected)", bytes.size());
            push(SmfItem::kTempo, eventAt).tempo = bigEndian(bytes.data(), 3);
        } else if (type == 0x2F) {
            push(SmfItem::kEnd, eventAt);
            ended_ = true;
        }
        return 0;
    }

    // An F0 packet left open ends as it stands when anything but an F7 packet follows.
    void flushSysex() { sysexOpen_ = false; }

    SmfItem& push(SmfItem::Kind kind, std::size_t offset) {
        SmfItem& item = items_.emplace_back();
        item.tick = tick_;
        item.kind = kind;
        item.track = track_;
        item.offset = static_cast<long>(offset);
        return item;
    }

    const unsigned char* data_;
    std::size_t at_;
    std::size_t end_;
    int track_;
    std::vector<SmfItem>& items_;
    uint64_t tick_ = 0;
    int running_ = 0;
    bool sysexOpen_ = false;
    std::size_t sysexItem_ = 0;
    bool ended_ = false;
};

// Ticks to milliseconds. Metrical time: units are tick x us-per-quarter, one ms being
// division x 1000 units. SMPTE time: units are ticks, one ms being frames x ticks / 1000
// (29 stands for 30 drop-frame, 29.97 frames per second).
class TickClock {
public:
    int setDivision(uint32_t division, SmfError& error) {
        if ((division & 0x8000) == 0) {
            if (division == 0) return failAt(error, 0, 12, "division of 0 ticks per quarter note");
            metrical_ = true;
            msDen_ = static_cast<__int128>(division) * 1000;
            return 0;
        }
        const int fps = -static_cast<int>(static_cast<int8_t>(division >> 8));
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
            return failAt(error, 0, 12, "SMPTE division of %d frames and %d ticks per frame", fps, ticksPerFrame);
        metrical_ = false;
        msNum_ = fps == 29 ? 1001 : 1000;
        msDen_ = static_cast<__int128>(fps == 29 ? 30 : fps) * ticksPerFrame;
        return 0;
    }

    // Milliseconds at tick (ticks never go backwards between calls), rounded to the nearest.
    int64_t msAt(uint64_t tick) {
        units_ += static_cast<__int128>(tick - lastTick_) * (metrical_ ? tempo_ : 1);
        lastTick_ = tick;
        const __int128 num = metrical_ ? units_ : units_ * msNum_;
        const __int128 ms = (num + msDen_ / 2) / msDen_;
        return ms > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                        : static_cast<int64_t>(ms);
    }

    void setTempo(uint32_t usPerQuarter) { tempo_ = usPerQuarter; }

private:
    bool metrical_ = true;
    uint32_t tempo_ = kDefaultTempo;
    uint64_t lastTick_ = 0;
    __int128 units_ = 0;
    __int128 msNum_ = 1;
    __int128 msDen_ = 1;
};

void appendDelta(MevAnch& list, int64_t deltaMs) {
    if (deltaMs <= 0) return;
    auto dt = std::make_unique<MevDT>();
    dt->delta = static_cast<int32_t>(deltaMs);
    list.linkAtEnd(std::move(dt));
}

void appendBytes(MevAnch& list, const std::vector<unsigned char>& bytes) {
    RunningStatus own;  // escaped bytes carry their own status
    appendEventsFromBytes(list, bytes.data(), bytes.size(), own);
}

// Every track's items, merged by time, as events of list.
int buildList(std::vector<SmfItem>& items, TickClock& clock, MevAnch& list, SmfError& error) {
    std::stable_sort(items.begin(), items.end(), [](const SmfItem& a, const SmfItem& b) { return a.tick < b.tick; });
    int64_t lastMs = 0;
    int64_t endMs = 0;
    for (const SmfItem& item : items) {
        const int64_t ms = clock.msAt(item.tick);
        if (ms > std::numeric_limits<int32_t>::max()) {
            return failAt(error, item.track, static_cast<std::size_t>(item.offset), "event time beyond %d ms",
                          std::numeric_limits<int32_t>::max());
        }
        switch (item.kind) {
        case SmfItem::kTempo: clock.setTempo(item.tempo); break;
        case SmfItem::kEnd: endMs = std::max(endMs, ms); break;
        case SmfItem::kMessage:
        case SmfItem::kRawBytes:
            appendDelta(list, ms - lastMs);
            lastMs = ms;
            if (item.kind == SmfItem::kRawBytes) {
                appendBytes(list, item.bytes);
            } else {
                std::size_t at = 1;
                MevAnch assembly;
                RunningStatus status;  // the message brings its own status byte
                feedMessage(list, assembly, status, item.bytes[0],
                            [&]() -> int { return at < item.bytes.size() ? item.bytes[at++] : -1; });
            }
            break;
        }
    }
    appendDelta(list, endMs - lastMs);
    return 0;
}

int readHeader(const unsigned char* data, std::size_t size, uint32_t& ntrks, uint32_t& division, std::size_t& next,
               SmfError& error) {
    if (!looksLikeSmf(data, size)) return failAt(error, 0, 0, "not a Standard MIDI File (no MThd chunk)");
    if (size < 14) return failAt(error, 0, size, "header chunk cut short (%zu bytes)", size);
    const uint32_t length = bigEndian(data + 4, 4);
    if (length < 6) return failAt(error, 0, 4, "header chunk length %u (at least 6 expected)", length);
    if (length > size - 8) return failAt(error, 0, 4, "header chunk length %u runs past the end of the file", length);
    const uint32_t format = bigEndian(data + 8, 2);
    if (format > 1) return failAt(error, 0, 8, "format %u is not supported (only formats 0 and 1)", format);
    ntrks = bigEndian(data + 10, 2);
    division = bigEndian(data + 12, 2);
    next = 8 + static_cast<std::size_t>(length);
    return 0;
}

int readTracks(const unsigned char* data, std::size_t size, std::size_t at, uint32_t ntrks, std::vector<SmfItem>& items,
               SmfError& error) {
    uint32_t tracks = 0;
    while (tracks < ntrks) {
        const int track = static_cast<int>(tracks) + 1;
        if (at >= size)
            return failAt(error, track, at, "the header declares %u tracks, the file holds %u", ntrks, tracks);
        if (size - at < 8) return failAt(error, track, at, "chunk header cut short by the end of the file");
        const bool isTrack = std::memcmp(data + at, "MTrk", 4) == 0;
        const uint32_t length = bigEndian(data + at + 4, 4);
        if (length > size - at - 8)
            return failAt(error, isTrack ? track : 0, at + 4,
                          "chunk length %u runs past the end of the file (%zu bytes left)", length, size - at - 8);
        if (isTrack) {
            TrackParser parser(data, at + 8, at + 8 + length, track, items);
            if (parser.parse(error) != 0) return -1;
            ++tracks;
        }  // chunks of other types are skipped, as the format asks
        at += 8 + static_cast<std::size_t>(length);
    }
    return 0;
}

}  // namespace

std::string describeSmfError(const SmfError& error) {
    char text[64];
    if (error.track > 0)
        std::snprintf(text, sizeof text, "track %d, byte offset %ld: ", error.track, error.offset);
    else
        std::snprintf(text, sizeof text, "byte offset %ld: ", error.offset);
    return text + error.what;
}

bool looksLikeSmf(const unsigned char* data, std::size_t size) {
    return size >= 4 && std::memcmp(data, "MThd", 4) == 0;
}

int readSmf(const unsigned char* data, std::size_t size, MevAnch& list, SmfError& error) {
    list.clear();
    uint32_t ntrks = 0;
    uint32_t division = 0;
    std::size_t next = 0;
    if (readHeader(data, size, ntrks, division, next, error) != 0) return -1;
    TickClock clock;
    if (clock.setDivision(division, error) != 0) return -1;
    std::vector<SmfItem> items;
    if (readTracks(data, size, next, ntrks, items, error) != 0) return -1;
    if (buildList(items, clock, list, error) != 0) {
        list.clear();
        return -1;
    }
    return 0;
}

int readSmfFile(const char* fileName, MevAnch& list, SmfError& error) {
    list.clear();
    std::FILE* stream = std::fopen(fileName, "rb");
    struct stat st {};
    if (stream != nullptr && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        stream = nullptr;
        errno = EISDIR;
    }
    if (stream == nullptr) return failAt(error, 0, 0, "cannot open: %s", std::strerror(errno));
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) data.insert(data.end(), buffer, buffer + n);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) return failAt(error, 0, data.size(), "read error");
    return readSmf(data.data(), data.size(), list, error);
}

}  // namespace tembrix
