#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "events/mev_anch.h"

namespace tembrix {

// The Standard MIDI File writer's fixed timing: 500000 us per quarter note and 500 ticks per
// quarter note, so that one tick is one millisecond and every delta is written exactly.
inline constexpr uint32_t kSmfTempo = 500000;
inline constexpr int kSmfDivision = 500;

// The MIDI messages of list as a format-0 file, each at the sum of the deltas (ms) before it;
// events that are not messages (delta times, comments, empty meta events) only pass their time
// on, and time after the last message ends the track. System exclusive goes out in the F0 form
// (an unterminated one, and every other system message, as an F7 escape). Channel messages
// that are incomplete or hold a byte of 0x80 or more cannot be written and are left out
// (counted in skipped, when given).
std::vector<unsigned char> smfBytes(const MevAnch& list, int* skipped = nullptr);

// smfBytes written to fileName whole or not at all (a temporary file renamed over it, see
// replaceFile). 0, or -1 with an older file of that name left as it was and *error (when given)
// saying why.
int writeSmfFile(const char* fileName, const MevAnch& list, std::string* error = nullptr);

// The track of smfBytes made one event at a time: add every event of the list in order, then
// end once; the bytes are appended to the caller's track.
class SmfTrackEncoder {
public:
    void add(const MevBase& e, std::vector<unsigned char>& track);
    void end(std::vector<unsigned char>& track);
    int skipped() const { return skipped_; }  // channel messages that could not be written

private:
    int64_t pendingMs_ = 0;  // time of the events since the last message written
    int skipped_ = 0;
    bool started_ = false;
};

// The file of smfBytes written to a seekable stream as the events come, holding no more than a
// chunk in memory: the same bytes as smfBytes of the whole list.
class SmfFileStream {
public:
    explicit SmfFileStream(std::FILE* out);  // writes the file header at once
    void add(const MevBase& e);
    // Ends the track and writes its length into the header: 0, or -1 when any write failed.
    int finish();

private:
    static constexpr std::size_t kChunkBytes = 1 << 16;
    void drain();

    std::FILE* out_;
    SmfTrackEncoder encoder_;
    std::vector<unsigned char> buffer_;
    uint64_t trackBytes_ = 0;
    bool failed_ = false;
};

}  // namespace tembrix
