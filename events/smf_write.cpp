#include "events/smf_write.h"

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

}  // namespace

std::vector<unsigned char> smfBytes(const MevAnch& list, int* skipped) {
    std::vector<unsigned char> track;
    int64_t pendingMs = 0;
    // The tempo that makes a tick of the division one millisecond.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    putBigEndian(track, kSmfTempo, 3);
    int left = 0;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        if (e->delta > 0) pendingMs += e->delta;
        if (!e->isA(kMidiMessage) || e->byteCount() <= 0) continue;
        if (!putMessage(track, *e, pendingMs)) ++left;
    }
    putDelta(track, pendingMs);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    putBigEndian(file, kSmfDivision, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    if (skipped != nullptr) *skipped = left;
    return file;
}

int writeSmfFile(const char* fileName, const MevAnch& list, std::string* error) {
    const std::vector<unsigned char> bytes = smfBytes(list);
    return replaceFile(fileName, [&](std::FILE* stream) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : -1;
    }, error);
}

}  // namespace tembrix
