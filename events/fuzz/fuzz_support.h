#pragma once

// What the event fuzz targets check: a list written as hex event text and read again holds the
// same MIDI messages at the same times.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "events/hex_event_file.h"
#include "events/mev_anch.h"

namespace tembrix::fuzz {

inline std::string writeHex(MevAnch& list) {
    std::string text;
    if (HexEventFile("", &list).writeToText(text) != 0) std::abort();
    return text;
}

inline void readHex(const void* text, size_t size, MevAnch& list) {
    if (size == 0) {
        list.clear();
        return;
    }
    std::FILE* stream = fmemopen(const_cast<void*>(text), size, "rb");
    if (stream == nullptr) std::abort();
    HexEventFile file("", &list);
    if (file.readFrom(stream) != 0) std::abort();
    std::fclose(stream);
}

// Each MIDI message with its absolute time, and the total time of the list; comments, empty
// meta events and delta-time events only carry time, which the messages after them take over.
inline std::string timeline(const MevAnch& list, bool* huge) {
    std::string text;
    int64_t t = 0;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        t += e->delta;
        if (!e->isA(kMidiMessage)) continue;
        text += e->className();
        text += '@' + std::to_string(t) + ':';
        for (int i = 0; i < e->byteCount(); ++i) text += ' ' + std::to_string(e->byteAt(i));
        text += '\n';
    }
    if (t > INT32_MAX / 2) *huge = true;  // sums held at the int32 limit need not agree
    return text + "end@" + std::to_string(t) + '\n';
}

inline void checkSameTimeline(const MevAnch& a, const MevAnch& b) {
    bool huge = false;
    const std::string first = timeline(a, &huge);
    const std::string second = timeline(b, &huge);
    if (!huge && first != second) {
        std::fprintf(stderr, "timelines differ:\n%s----\n%s", first.c_str(), second.c_str());
        std::abort();
    }
}

}  // namespace tembrix::fuzz
