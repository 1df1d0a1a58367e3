#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "events/smf_frame.h"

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

// A recording made from a Standard MIDI File written in that file's frame (SmfFrame): its
// format, division and tracks, each with its meta events at their ticks. The recording's
// messages go into the frame's messageTrack(), each at frame.tickAt(startMs + its time in the
// recording) and never before the message before it, after the meta events of that tick; that
// track ends at its own end or at its last message, whichever is later. Messages that cannot be
// written are left out as smfBytes leaves them out. Written to a seekable stream as the events
// come, holding no more than a chunk in memory besides the frame.
class SmfFramedStream {
public:
    // Writes the header and the tracks before the message track at once.
    SmfFramedStream(std::FILE* out, const SmfFrame& frame, int64_t startMs);
    void add(const MevBase& e);
    // Ends the message track, writes its length and the tracks after it: 0, or -1 when any write
    // failed.
    int finish();
    int skipped() const { return skipped_; }

private:
    static constexpr std::size_t kChunkBytes = 1 << 16;
    void putMetasUpTo(uint64_t tick);
    void writeWholeTrack(const SmfTrackFrame& track);
    void write(const std::vector<unsigned char>& bytes);
    void drain();

    std::FILE* out_;
    const SmfFrame& frame_;
    const SmfTrackFrame* track_ = nullptr;  // the message track
    int64_t startMs_;
    int64_t recordingMs_ = 0;  // the time of the events added so far
    uint64_t lastTick_ = 0;    // of the last event written to the message track
    std::size_t nextMeta_ = 0;
    long lengthAt_ = -1;  // where the message track's length stands in the file
    std::vector<unsigned char> buffer_;
    uint64_t trackBytes_ = 0;
    int skipped_ = 0;
    bool failed_ = false;
};

}  // namespace tembrix
