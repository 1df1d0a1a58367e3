#include "events/smf_write.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "events/replace_file.h"

namespace tembrix {

namespace {

constexpr int64_t kMaxVlq = 0x0FFFFFFF;  // the largest delta a variable-length quantity holds

void putBigEndian(std::vector<unsigned char>& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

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

// The time before the next event. A gap longer than one delta can say is bridged by empty text
// events, which readers skip.
void putDelta(std::vector<unsigned char>& track, int64_t& pendingMs) {
    while (pendingMs > kMaxVlq) {
        putVlq(track, static_cast<uint32_t>(kMaxVlq));
        track.insert(track.end(), {0xFF, 0x01, 0x00});
        pendingMs -= kMaxVlq;
    }
    putVlq(track, static_cast<uint32_t>(pendingMs));
    pendingMs = 0;
}

int channelMessageLength(int status) {
    const int kind = status >> 4;
    return (kind == 0xC || kind == 0xD) ? 2 : 3;
}

bool isWritableChannelMessage(const MevBase& e) {
    if (e.byteCount() != channelMessageLength(e.byteAt(0))) return false;
    for (int i = 1; i < e.byteCount(); ++i)
        if (e.byteAt(i) >= 0x80) return false;
    return true;
}

void putBytes(std::vector<unsigned char>& track, const MevBase& e, int from) {
    for (int i = from; i < e.byteCount(); ++i) track.push_back(static_cast<unsigned char>(e.byteAt(i)));
}

// One message; false when it cannot be written.
bool putMessage(std::vector<unsigned char>& track, const MevBase& e, int64_t& pendingMs) {
    const int status = e.byteAt(0);
    const int n = e.byteCount();
    if (status < 0x80) return false;
    if (status < 0xF0) {
        if (!isWritableChannelMessage(e)) return false;
        putDelta(track, pendingMs);
        putBytes(track, e, 0);
    } else if (status == 0xF0 && n >= 2 && e.byteAt(n - 1) == 0xF7) {
        putDelta(track, pendingMs);
        track.push_back(0xF0);
        putVlq(track, static_cast<uint32_t>(n - 1));
        putBytes(track, e, 1);
    } else {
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

void putEndOfTrack(std::vector<unsigned char>& track, int64_t& pendingMs) {
    putDelta(track, pendingMs);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
}

// The file header and the track chunk's header for a track of trackBytes.
std::vector<unsigned char> fileHead(uint32_t trackBytes) {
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
    if (e.delta > 0) pendingMs_ += e.delta;
    if (!e.isA(kMidiMessage) || e.byteCount() <= 0) return;
    if (!putMessage(track, e, pendingMs_)) ++skipped_;
}

void SmfTrackEncoder::end(std::vector<unsigned char>& track) {
    if (!started_) {
        putTempo(track);
        started_ = true;
    }
    putEndOfTrack(track, pendingMs_);
}

std::vector<unsigned char> smfBytes(const MevAnch& list, int* skipped) {
    SmfTrackEncoder encoder;
    std::vector<unsigned char> track;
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
    if (buffer_.size() >= kChunkBytes) drain();
}

int SmfFileStream::finish() {
    encoder_.end(buffer_);
    drain();
    // The track chunk's length stands in the last 4 bytes of the header.
    std::vector<unsigned char> length;
    putBigEndian(length, static_cast<uint32_t>(trackBytes_), 4);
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

}  // namespace tembrix
