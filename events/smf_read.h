#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Reads a Standard MIDI File of format 0 or 1 into list (emptied first) as one timed event list:
// the messages of every track merged by time (ties: lower track first), each event's delta in ms
// since the one before, tempo changes of any track honoured, other meta events skipped, system
// exclusive in both its F0 and F7 forms. Time after the last message up to the latest end of a
// track is kept as a trailing delta-time event. 0, or -1 with error filled and list left empty.
// Never throws and never reads outside data.
int readSmf(const unsigned char* data, std::size_t size, MevAnch& list, SmfError& error);

// The same for a file; a file that cannot be read is an error at offset 0.
int readSmfFile(const char* fileName, MevAnch& list, SmfError& error);

}  // namespace tembrix
