#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace tembrix {

class MevAnch;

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

// Starts the next item at column target (a new line first when the line is past it).
int moveToColumn(std::FILE* stream, int target, int* column);
// The next byte (0-255) of hex event text, or -1 at end of file; comments met on the way are
// appended to commentList as MetaKip events.
int readHexByte(std::FILE* stream, MevAnch* commentList);
// Characters read since the last newline, across calls and files.
int& tokenizerLinePosition();

}  // namespace tembrix
