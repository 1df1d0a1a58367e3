/*
 * Turns events into Standard MIDI File bytes, either with the fixed timing of one tick per
 * millisecond or inside the tracks of a given frame. The put helpers append to a byte vector and
 * take the waiting time by reference, so that a time once written is spent and a refused message
 * leaves it for the next one. smfBytes builds the track in memory, while the two stream classes
 * buffer it, drain it in chunks and come back to fill in its length. Events must therefore be
 * added in order and finish called once, last.
 */
#include "events/smf_write.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "events/replace_file.h"

namespace tembrix {

namespace {

constexpr int64_t kMaxVlq = 0x0FFFFFFF;  // the largest delta a variable-length quantity holds

// Writes the low n bytes of v, highest first: 500 with n = 2 gives 01 F4. Bits above those n bytes
// are dropped.
void putBigEndian(std::vector<unsigned char>& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// The 7-bit groups come out of v lowest first and are written in reverse, with the top bit set on
// all but the last. 500 splits into 0x74 and 3 and is written 83 74. The do loop makes zero one
// byte, 00.
void putVlq(std::vector<unsigned char>& out, uint32_t v) {
    unsigned char groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<unsigned char>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// The time before the next event, in ticks. A gap longer than one delta can say is bridged by
// empty text events, which readers skip.
void putDelta(std::vector<unsigned char>& track, int64_t& pendingTicks) {
    // A gap of exactly kMaxVlq needs no filler. With kMaxVlq + 10, one empty text event takes the
    // maximum and the real event gets delta 10.
    while (pendingTicks > kMaxVlq) {
        putVlq(track, static_cast<uint32_t>(kMaxVlq));
        track.insert(track.end(), {0xFF, 0x01, 0x00});
        pendingTicks -= kMaxVlq;
    }
    putVlq(track, static_cast<uint32_t>(pendingTicks));
    pendingTicks = 0;
}

// The length counts the status byte: 0xC5 gives 2, 0x93 gives 3. It holds only for status bytes
// 0x80 to 0xEF.
int channelMessageLength(int status) {
    const int kind = status >> 4;
    return (kind == 0xC || kind == 0xD) ? 2 : 3;
}

// The length must match exactly, and a data byte with its top bit set would be read as a new
// status. So 92 3C and 90 3C 90 are both refused.
bool isWritableChannelMessage(const MevBase& e) {
    if (e.byteCount() != channelMessageLength(e.byteAt(0))) return false;
    for (int i = 1; i < e.byteCount(); ++i)
        if (e.byteAt(i) >= 0x80) return false;
    return true;
}

void putBytes(std::vector<unsigned char>& track, const MevBase& e, int from) {
    for (int i = from; i < e.byteCount(); ++i) track.push_back(static_cast<unsigned char>(e.byteAt(i)));
}

// One message after pendingMs ticks; false when it cannot be written (the time is left pending).
bool putMessage(std::vector<unsigned char>& track, const MevBase& e, int64_t& pendingMs) {
    const int status = e.byteAt(0);
    const int n = e.byteCount();
    // Both refusals come before putDelta, so a refused message leaves neither bytes nor a stray
    // delta in the track.
    if (status < 0x80) return false;
    if (status < 0xF0) {
        if (!isWritableChannelMessage(e)) return false;
        putDelta(track, pendingMs);
        putBytes(track, e, 0);
    } else if (status == 0xF0 && n >= 2 && e.byteAt(n - 1) == 0xF7) {
        // The length counts what follows F0, the closing F7 included: F0 7E 09 F7 is written F0 03
        // 7E 09 F7.
        putDelta(track, pendingMs);
        track.push_back(0xF0);
        putVlq(track, static_cast<uint32_t>(n - 1));
        putBytes(track, e, 1);
    } else {
        // A lone clock byte F8, for example, is written F7 01 F8.
        putDelta(track, pendingMs);
        track.push_back(0xF7);  // escape: the bytes go out as they stand
        putVlq(track, static_cast<uint32_t>(n));
        putBytes(track, e, 0);
    }
    return true;
}

// The tempo that makes a tick of the division one millisecond, at the start of the track.
void putTempo(std::vector<unsigned char>& track) {
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    putBigEndian(track, kSmfTempo, 3);
}

// Time left after the last message becomes the delta of the end-of-track event, so silence at the
// end is kept.
void putEndOfTrack(std::vector<unsigned char>& track, int64_t& pendingMs) {
    putDelta(track, pendingMs);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
}

void putMeta(std::vector<unsigned char>& track, const SmfMeta& meta, int64_t& pendingTicks) {
    putDelta(track, pendingTicks);
    track.push_back(0xFF);
    track.push_back(static_cast<unsigned char>(meta.type));
    putVlq(track, static_cast<uint32_t>(meta.data.size()));
    track.insert(track.end(), meta.data.begin(), meta.data.end());
}

std::vector<unsigned char> trackHead(uint32_t trackBytes) {
    std::vector<unsigned char> head = {'M', 'T', 'r', 'k'};
    putBigEndian(head, trackBytes, 4);
    return head;
}

// The file header and the track chunk's header for a track of trackBytes.
std::vector<unsigned char> fileHead(uint32_t trackBytes) {
    // With the division and the track chunk's head this makes 22 bytes, the track length at
    // offsets 18 to 21.
    std::vector<unsigned char> head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    putBigEndian(head, kSmfDivision, 2);
    head.insert(head.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(head, trackBytes, 4);
    return head;
}

}  // namespace

void SmfTrackEncoder::add(const MevBase& e, std::vector<unsigned char>& track) {
    if (!started_) {
        putTempo(track);
        started_ = true;
    }
    // The time is counted before the event is judged, so events that write nothing still delay the
    // next message. A refused message at delta 10 followed by a good one at delta 5 gives the good
    // one delta 15.
    if (e.delta > 0) pendingMs_ += e.delta;
    if (!e.isA(kMidiMessage) || e.byteCount() <= 0) return;
    if (!putMessage(track, e, pendingMs_)) ++skipped_;
}

void SmfTrackEncoder::end(std::vector<unsigned char>& track) {
    // Without any event the track still gets its tempo before it ends.
    if (!started_) {
        putTempo(track);
        started_ = true;
    }
    putEndOfTrack(track, pendingMs_);
}

std::vector<unsigned char> smfBytes(const MevAnch& list, int* skipped) {
    SmfTrackEncoder encoder;
    std::vector<unsigned char> track;
    // The list is a ring closed by the anchor itself, so reaching &list ends the walk, at once
    // when the list is empty.
    for (const MevBase* e = list.first(); e != &list; e = e->next) encoder.add(*e, track);
    encoder.end(track);
    std::vector<unsigned char> file = fileHead(static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    if (skipped != nullptr) *skipped = encoder.skipped();
    return file;
}

int writeSmfFile(const char* fileName, const MevAnch& list, std::string* error) {
    const std::vector<unsigned char> bytes = smfBytes(list);
    return replaceFile(
        fileName,
        [&](std::FILE* stream) { return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : -1; },
        error);
}

SmfFileStream::SmfFileStream(std::FILE* out) : out_(out) {
    const std::vector<unsigned char> head = fileHead(0);  // the track length follows at the end
    if (std::fwrite(head.data(), 1, head.size(), out_) != head.size()) failed_ = true;
}

void SmfFileStream::add(const MevBase& e) {
    encoder_.add(e, buffer_);
    // Checked after the whole event is encoded, so the buffer can pass kChunkBytes by one event.
    if (buffer_.size() >= kChunkBytes) drain();
}

int SmfFileStream::finish() {
    // The end-of-track bytes must be drained before the length is written, or trackBytes_ would
    // not count them.
    encoder_.end(buffer_);
    drain();
    // The track chunk's length stands in the last 4 bytes of the header.
    std::vector<unsigned char> length;
    putBigEndian(length, static_cast<uint32_t>(trackBytes_), 4);
    // The offset is 22 - 4 = 18 from the start of the file, so the stream must have begun at
    // offset 0.
    if (trackBytes_ > UINT32_MAX || std::fseek(out_, static_cast<long>(fileHead(0).size() - 4), SEEK_SET) != 0 ||
        std::fwrite(length.data(), 1, 4, out_) != 4 || std::fflush(out_) != 0)
        failed_ = true;
    return failed_ || std::ferror(out_) ? -1 : 0;
}

void SmfFileStream::drain() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
    trackBytes_ += buffer_.size();
    buffer_.clear();
}

// The frame is kept by reference and must outlive the stream.
SmfFramedStream::SmfFramedStream(std::FILE* out, const SmfFrame& frame, int64_t startMs)
    : out_(out), frame_(frame), startMs_(startMs) {
    const std::vector<SmfTrackFrame>& tracks = frame.tracks();
    std::vector<unsigned char> head = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    putBigEndian(head, frame.header().format == 0 ? 0 : 1, 2);
    putBigEndian(head, static_cast<uint32_t>(tracks.size()), 2);
    putBigEndian(head, frame.header().division, 2);
    write(head);
    // With track_ left null, add does nothing and finish returns -1.
    if (tracks.empty()) {
        failed_ = true;  // nothing to put the messages in
        return;
    }
    const std::size_t messageTrack = frame.messageTrack();
    for (std::size_t i = 0; i < messageTrack; ++i) writeWholeTrack(tracks[i]);
    track_ = &tracks[messageTrack];
    // Taken before the track head is written; the 4 steps over the letters MTrk to the length
    // field.
    lengthAt_ = std::ftell(out_) + 4;
    write(trackHead(0));  // the length follows at the end
}

void SmfFramedStream::add(const MevBase& e) {
    if (track_ == nullptr) return;
    if (e.delta > 0) recordingMs_ += e.delta;
    if (!e.isA(kMidiMessage) || e.byteCount() <= 0) return;
    // Ticks may not go backwards, so a message whose tick falls before lastTick_ is moved up to
    // it.
    const uint64_t tick = std::max(lastTick_, frame_.tickAt(startMs_ + recordingMs_));
    putMetasUpTo(tick);
    // Worked out only after the meta events are written, since they may have moved lastTick_
    // forward.
    int64_t pending = static_cast<int64_t>(tick - lastTick_);
    if (putMessage(buffer_, e, pending)) {
        lastTick_ = tick;
    } else {
        ++skipped_;
    }
    if (buffer_.size() >= kChunkBytes) drain();
}

int SmfFramedStream::finish() {
    if (track_ == nullptr) return -1;
    // No tick is beyond this limit, so all the remaining meta events go out before the track ends.
    putMetasUpTo(UINT64_MAX);
    int64_t pending = static_cast<int64_t>(std::max(track_->endTick, lastTick_) - lastTick_);
    putEndOfTrack(buffer_, pending);
    drain();
    std::vector<unsigned char> length;
    putBigEndian(length, static_cast<uint32_t>(trackBytes_), 4);
    // The last seek returns to the end of the file; without it the tracks that follow would
    // overwrite the message track.
    if (trackBytes_ > UINT32_MAX || lengthAt_ < 0 || std::fseek(out_, lengthAt_, SEEK_SET) != 0 ||
        std::fwrite(length.data(), 1, 4, out_) != 4 || std::fseek(out_, 0, SEEK_END) != 0)
        failed_ = true;
    const std::vector<SmfTrackFrame>& tracks = frame_.tracks();
    for (std::size_t i = frame_.messageTrack() + 1; i < tracks.size(); ++i) writeWholeTrack(tracks[i]);
    if (std::fflush(out_) != 0) failed_ = true;
    return failed_ || std::ferror(out_) ? -1 : 0;
}

// nextMeta_ keeps its place between calls, so a meta event is written once. One whose tick lies
// behind lastTick_ gets delta 0.
void SmfFramedStream::putMetasUpTo(uint64_t tick) {
    for (; nextMeta_ < track_->metas.size() && track_->metas[nextMeta_].tick <= tick; ++nextMeta_) {
        const SmfMeta& meta = track_->metas[nextMeta_];
        int64_t pending = static_cast<int64_t>(std::max(meta.tick, lastTick_) - lastTick_);
        putMeta(buffer_, meta, pending);
        lastTick_ = std::max(meta.tick, lastTick_);
    }
}

// The body is built first so that its length is known when the head is written. Deltas are
// differences of unsigned ticks, which relies on the meta events standing in ascending tick order.
void SmfFramedStream::writeWholeTrack(const SmfTrackFrame& track) {
    std::vector<unsigned char> body;
    uint64_t at = 0;
    for (const SmfMeta& meta : track.metas) {
        int64_t pending = static_cast<int64_t>(meta.tick - at);
        putMeta(body, meta, pending);
        at = meta.tick;
    }
    int64_t pending = static_cast<int64_t>(std::max(track.endTick, at) - at);
    putEndOfTrack(body, pending);
    if (body.size() > UINT32_MAX) failed_ = true;
    write(trackHead(static_cast<uint32_t>(body.size())));
    write(body);
}

void SmfFramedStream::write(const std::vector<unsigned char>& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) failed_ = true;
}

// Only the message track's body passes through here; heads and whole tracks go straight to write
// and stay out of trackBytes_.
void SmfFramedStream::drain() {
    write(buffer_);
    trackBytes_ += buffer_.size();
    buffer_.clear();
}

}  // namespace tembrix
