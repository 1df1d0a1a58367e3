// Hex event text output of single events: the writeMe of every class that has its own, the
// per-class text settings lookups and column movement.
#include <cstdio>

#include "events/hex_brackets.h"
#include "events/hex_event_file.h"
#include "events/meta_event.h"
#include "events/mev_base.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"
#include "events/text_settings.h"
#include "log/debug_log.h"

namespace tembrix {

namespace {

constexpr int kSysExclWrapColumn = 75;
constexpr int kMaxDeltaRecord = 8191;  // 0x1FFF: the most one F1 record carries

char digitChar(int d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10)); }

// Octave notation only while the octave is a single hex digit, so that the reader can take it
// back; larger values (data bytes 0xC0 and up) are written as plain hex pairs.
bool writesAsOctave(int flags, int index, int value) {
    return (flags & kTextOctave) != 0 && index == 1 && value / 12 < 16;
}

void writeOneByte(std::FILE* stream, int value, bool octave, int* column) {
    char text[4];
    int n;
    if (octave) {
        text[0] = digitChar(value / 12);
        text[1] = ':';
        text[2] = digitChar(value % 12);
        text[3] = ' ';
        n = 4;
    } else {
        text[0] = digitChar(value >> 4);
        text[1] = digitChar(value & 0x0F);
        text[2] = ' ';
        n = 3;
    }
    fwrite_unlocked(text, 1, static_cast<size_t>(n), stream);
    if (column != nullptr) *column += n;
}

void writeRawBytes(const MevBase& e, std::FILE* stream) {
    if (e.byteCount() > 0) fwrite_unlocked(e.bytes.get(), 1, static_cast<size_t>(e.byteCount()), stream);
}

// Closing brackets for a comment text that leaves some open (one cut off at its size limit), so
// that the text read again ends where it ended, instead of swallowing what follows it.
int writeMissingClosers(const MevBase& e, std::FILE* stream) {
    BracketDepths depths;
    for (int i = 0; i < e.byteCount(); ++i) depths.take(e.bytes[static_cast<size_t>(i)]);
    int written = 0;
    for (; depths.round > 0; --depths.round, ++written) fputc_unlocked(')', stream);
    for (; depths.square > 0; --depths.square, ++written) fputc_unlocked(']', stream);
    for (; depths.curly > 0; --depths.curly, ++written) fputc_unlocked('}', stream);
    return written;
}

// The delta time of e as F1 records, through a temporary delta-time event.
void writeDeltaOf(const MevBase& e, std::FILE* stream, int* column, const TextSettings& settings) {
    if (e.isDT()) return;
    MevDT dt(-1, -1);
    dt.delta = e.delta;
    dt.writeMe(stream, column, settings);
}

// Hex pairs from the class's column; wrapColumn >= 0 moves back to that column before any
// byte once the line has reached wrapColumn.
void writeHexBytes(const MevBase& e, std::FILE* stream, int* column, int wrapColumn, const TextSettings& settings) {
    if (e.byteCount() <= 0) return;  // nothing to place: no move to the column either
    const int col = e.textColumn(settings);
    const int flags = e.textFlags(settings);
    if (column != nullptr && col != -1) moveToColumn(stream, col, column);
    for (int i = 0; i < e.byteCount(); ++i) {
        if (wrapColumn >= 0 && column != nullptr && *column >= wrapColumn) {
            moveToColumn(stream, col, column);
        }
        const int value = e.bytes[static_cast<size_t>(i)];
        writeOneByte(stream, value, writesAsOctave(flags, i, value), column);
    }
}

}  // namespace

int MevBase::textColumn(const TextSettings& settings) const {
    const int i = textIndex();
    return (i >= 0 && i < kTextClasses) ? settings.column[i] : -1;
}

int MevBase::textFlags(const TextSettings& settings) const {
    const int i = textIndex();
    return (i >= 0 && i < kTextClasses) ? settings.flags[i] : 0;
}

int MevBase::writeMe(std::FILE* stream, int* column, const TextSettings& settings) {
    if (stream == nullptr) return -1;
    writeDeltaOf(*this, stream, column, settings);
    if ((textFlags(settings) & kTextHex) == 0) {
        writeRawBytes(*this, stream);
        return 0;
    }
    writeHexBytes(*this, stream, column, -1, settings);
    return 0;
}

int MevDT::writeMe(std::FILE* stream, int* column, const TextSettings& settings) {
    if (stream == nullptr) return -1;
    const bool hex = (textFlags(settings) & kTextHex) != 0;
    if (settings.useF1 && !hex) {
        logPrintf("ERROR: MevDT::writeMe(): GetUseF1(), but no iExp!\n");
        return -1;
    }
    if (!settings.useF1) {
        if (hex) {
            logPrintf("ERROR: MevDT::writeMe(): no GetUseF1(), but iExp!\n");
            return -1;
        }
        return 0;  // unformatted output carries no delta times
    }
    setBytes(3, nullptr);
    count = 3;
    expected = 3;
    bytes[0] = 0xF1;
    while (delta > 0) {
        const int chunk = delta < kMaxDeltaRecord ? delta : kMaxDeltaRecord;
        bytes[1] = static_cast<unsigned char>(chunk & 0x7F);
        bytes[2] = static_cast<unsigned char>(chunk / 128);
        if (MevBase::writeMe(stream, column, settings) != 0) return -1;
        delta -= chunk;
    }
    return 0;
}

int MetaKip::writeMe(std::FILE* stream, int* lineColumn, const TextSettings& settings) {
    if (stream == nullptr) return -1;
    writeDeltaOf(*this, stream, lineColumn, settings);
    if ((textFlags(settings) & kTextHex) == 0 || byteCount() <= 0) {
        writeRawBytes(*this, stream);
        return 0;
    }
    if (lineColumn != nullptr && column != -1) moveToColumn(stream, column, lineColumn);
    writeRawBytes(*this, stream);
    const int closers = writeMissingClosers(*this, stream);
    if (lineColumn != nullptr) *lineColumn += byteCount() + closers;  // a line feed counts as one too
    return 0;
}

int MevSysExcl::writeMe(std::FILE* stream, int* column, const TextSettings& settings) {
    if (stream == nullptr) return -1;
    writeDeltaOf(*this, stream, column, settings);
    if ((textFlags(settings) & kTextHex) == 0) {
        writeRawBytes(*this, stream);
        return 0;
    }
    writeHexBytes(*this, stream, column, kSysExclWrapColumn, settings);
    return 0;
}

// The writes of hex event text go to a stream that belongs to one writer (a file, the journal,
// a memory stream): unlocked, as the reader reads (readHexByte).
int moveToColumn(std::FILE* stream, int target, int* column) {
    static constexpr char kSpaces[] = "                                                                ";
    constexpr int kRun = static_cast<int>(sizeof kSpaces - 1);
    if (stream == nullptr) return -1;
    if (column == nullptr || target < 0 || target == *column) return 0;
    if (target < *column) {
        fputc_unlocked('\n', stream);
        *column = 0;
    }
    while (*column < target) {
        const int n = target - *column < kRun ? target - *column : kRun;
        fwrite_unlocked(kSpaces, 1, static_cast<size_t>(n), stream);
        *column += n;
    }
    return 0;
}

}  // namespace tembrix
