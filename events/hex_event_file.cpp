/*
 * Moves an event list to and from hex text, in files, open streams or memory. Reading opens the
 * file, empties the list, then lets HexTextReader add one message per call until the bytes run
 * out; writing runs the list through a HexTextStream, under replaceFile when the target is a file.
 * These paths share the list, which the caller supplies, and answer -1 without one.
 */
#include "events/hex_event_file.h"

#include <sys/stat.h>

#include <cstdlib>

#include "events/byte_feed.h"
#include "events/hex_text_stream.h"
#include "events/mev_anch.h"
#include "events/replace_file.h"

namespace tembrix {

namespace {

// On Linux fopen opens a folder for reading and only the reads fail, so read asks here, before
// readFrom clears the list.
bool isFolder(std::FILE* stream) {
    struct stat st {};
    return fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

EventFile::EventFile(const char* fileName, MevAnch* eventList)
    : name(fileName != nullptr ? fileName : ""), list(eventList) {}

std::unique_ptr<EventFile> EventFile::clone() const { return std::make_unique<EventFile>(name.c_str(), list); }

int EventFile::read(const char*) { return -1; }
int EventFile::write(const char*) { return -1; }

// A null fileName stands for the name given at construction.
const char* EventFile::fileNameOr(const char* fileName) const { return fileName != nullptr ? fileName : name.c_str(); }

std::unique_ptr<EventFile> HexEventFile::clone() const { return std::make_unique<HexEventFile>(name.c_str(), list); }

int HexEventFile::write(const char* fileName) {
    std::string ignored;
    return write(fileName, ignored);
}

int HexEventFile::write(const char* fileName, std::string& error) {
    if (list == nullptr) {
        error = "no event list to write";
        return -1;
    }
    return replaceFile(
        fileNameOr(fileName), [this](std::FILE* stream) { return writeTo(stream); }, &error);
}

int HexEventFile::writeTo(std::FILE* stream) {
    if (list == nullptr || stream == nullptr) return -1;
    HexTextStream text(stream);
    // The anchor closes the ring: in an empty list first() is the anchor itself, so no event is
    // written.
    text.write(list->first(), list);
    return text.flush();
}

int HexEventFile::read(const char* fileName) {
    if (list == nullptr) return -1;
    std::FILE* stream = std::fopen(fileNameOr(fileName), "rb");
    if (stream == nullptr) return -1;
    if (isFolder(stream)) {
        std::fclose(stream);
        return -1;
    }
    const int result = readFrom(stream);
    std::fclose(stream);
    return result;
}

int HexEventFile::readFrom(std::FILE* stream) { return readFrom(stream, nullptr); }

int HexEventFile::readFrom(std::FILE* stream, const std::function<void(MevAnch& list)>& taken) {
    if (list == nullptr || stream == nullptr) return -1;
    list->clear();
    HexTextReader reader(stream);
    while (reader.next(*list))
        if (taken) taken(*list);
    return reader.failed() ? -1 : 0;
}

bool HexTextReader::next(MevAnch& list) {
    if (stream_ == nullptr) return false;
    auto nextByte = [&]() -> int {
        const int c = readHexByte(stream_, &comments_, linePosition_);
        // Moved before the byte is handed on, so list has a comment before feedMessage sees the
        // byte after it.
        if (c >= 0) moveAllToEnd(comments_, list);
        return c;
    };
    const int first = nextByte();
    if (first < 0) return false;
    feedMessage(list, assembly_, running_, first, nextByte);
    return true;
}

int HexEventFile::writeToText(std::string& text) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr) return -1;
    const int written = writeTo(stream);
    // data and size are final only after the close, so the copy waits for it.
    const bool closed = std::fclose(stream) == 0;
    text.assign(data, size);
    std::free(data);
    return written == 0 && closed ? 0 : -1;
}

}  // namespace tembrix
