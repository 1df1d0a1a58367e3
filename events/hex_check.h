#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tembrix {

// A fault of hex event text or of a raw MIDI byte stream, found by reading it as the readers
// (HexEventFile::readFrom, appendEventsFromBytes) do: where they would silently lose or garble
// something.
struct HexFault {
    int line = 0;     // hex text: 1-based line; a byte stream: 0
    long column = 0;  // hex text: 1-based column, counted in characters; a byte stream: byte offset
    std::string what;
};

// A complete MIDI message as the reader makes it (a note-on of velocity 0 is a note-off of
// velocity 64), at the time the delta records before it add up to, in ms.
struct CheckedMessage {
    int64_t atMs = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const CheckedMessage&) const = default;
};

// What a check found besides the faults: how many complete messages, and the time the delta
// records add up to at the end, in ms.
struct HexSummary {
    uint64_t messages = 0;
    int64_t endMs = 0;
};

// The faults of a hex event text, in text order (a message's at its start), at most maxFaults of them (the check stops
// there): a lone hex digit (the reader drops it), the two digits of a byte standing apart (the
// reader joins them across blanks and letters; only the ":" of octave notation may stand
// between them), a comment never closed (the rest of the file
// would be comment), a data byte with no status byte before it, a status byte inside a message or
// a system exclusive, a message cut short by the end of the file, an F7 with no system exclusive
// before it, a system exclusive longer than the reader's buffer (the reader refuses it). It reads
// the text once, keeping no more than one byte of it at a time. messages, when given, gets every
// complete message in the reader's order (a real-time byte inside a message comes before it).
std::vector<HexFault> hexTextFaults(std::string_view text, std::size_t maxFaults,
                                    std::vector<CheckedMessage>* messages = nullptr);
// The same read from stream to its end, in memory bounded whatever the text's length (the faults
// kept, and a byte); summary, when given, gets the count of messages and the end time. Reading
// stops at the last fault kept.
std::vector<HexFault> hexStreamFaults(std::FILE* stream, std::size_t maxFaults, HexSummary* summary = nullptr);

// The same for the bytes of a raw MIDI stream, with running status (the faults that need no
// text: those of the messages), in memory or read from a stream.
std::vector<HexFault> midiByteFaults(const unsigned char* data, std::size_t size, std::size_t maxFaults);
std::vector<HexFault> midiStreamFaults(std::FILE* stream, std::size_t maxFaults);

// The first fault of text: false with fault set, or true when there is none.
bool checkHexText(std::string_view text, HexFault& fault);

// "path:line:column: what", or "path: byte offset N: what" for a byte stream.
std::string describeHexFault(const std::string& path, const HexFault& fault);

}  // namespace tembrix
