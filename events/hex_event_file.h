#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "events/event_from_byte.h"
#include "events/mev_anch.h"

namespace tembrix {

// A named event-list file. The list is not owned.
class EventFile {
public:
    EventFile(const char* name, MevAnch* list);
    virtual ~EventFile() = default;
    virtual std::unique_ptr<EventFile> clone() const;
    virtual int read(const char* fileName);   // -1
    virtual int write(const char* fileName);  // -1

protected:
    const char* fileNameOr(const char* fileName) const;
    std::string name;
    MevAnch* list;
};

// Hex event text. write never leaves a half-written file: it writes a temporary file beside the
// target and renames it over the old one only when every write and the close succeeded.
class HexEventFile : public EventFile {
public:
    using EventFile::EventFile;
    std::unique_ptr<EventFile> clone() const override;
    int read(const char* fileName) override;   // replaces the list's contents; 0 or -1
    int write(const char* fileName) override;  // 0 or -1
    // The same, with error saying why it failed (see replaceFile).
    int write(const char* fileName, std::string& error);

    // The same on an open stream (standard output, a memory stream). writeTo flushes the stream
    // and answers -1 when any write or the flush failed; readFrom answers -1 on a read error,
    // keeping what it read.
    int writeTo(std::FILE* stream);
    int readFrom(std::FILE* stream);
    // readFrom that calls taken(list) after every message read, so that the caller can take the
    // events it is done with off the list as the reading goes (a long file then never stands in
    // memory whole).
    int readFrom(std::FILE* stream, const std::function<void(MevAnch& list)>& taken);
    // writeTo into text, through a memory stream; 0, or -1 when any write failed.
    int writeToText(std::string& text);
};

// Hex event text read from a stream one message at a time, as HexEventFile::readFrom reads it:
// the place on the line (the columns of the comments) and the running status are the reader's
// own, from the start of its text, so that readers on several threads read at once. It holds
// no more than the message it reads; one thread at a time.
class HexTextReader {
public:
    explicit HexTextReader(std::FILE* stream) : stream_(stream) {}
    // The next message, after the comments met before and inside it, onto the end of list; false
    // once the text has ended (comments after the last byte are dropped).
    bool next(MevAnch& list);
    // Whether the stream failed to read (rather than ended).
    bool failed() const { return stream_ == nullptr || std::ferror(stream_) != 0; }

private:
    std::FILE* stream_;
    int linePosition_ = 0;
    RunningStatus running_;
    MevAnch comments_;
    MevAnch assembly_;
};

// Starts the next item at column target (a new line first when the line is past it).
int moveToColumn(std::FILE* stream, int target, int* column);
// The next byte (0-255) of hex event text, or -1 at end of file; comments met on the way are
// appended to commentList as MetaKip events, each at its column. linePosition: the characters
// read since the last newline, carried from call to call by the caller (0 at a text's start).
// The stream is read unlocked: it belongs to one reader.
int readHexByte(std::FILE* stream, MevAnch* commentList, int& linePosition);

}  // namespace tembrix
