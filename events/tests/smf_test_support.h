#pragma once

// Helpers of the Standard MIDI File tests: files built from chunks, lists described as a
// timeline of absolute times.
#include <cstdint>
#include <string>
#include <vector>

#include "events/mev_anch.h"

namespace tembrix::testing {

using Bytes = std::vector<unsigned char>;

inline void putBig(Bytes& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline Bytes smfHeader(int format, int tracks, int division) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    putBig(out, static_cast<uint32_t>(format), 2);
    putBig(out, static_cast<uint32_t>(tracks), 2);
    putBig(out, static_cast<uint32_t>(division), 2);
    return out;
}

inline Bytes chunk(const char* type, const Bytes& body) {
    Bytes out(type, type + 4);
    putBig(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes smf(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes out = smfHeader(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& t : tracks) {
        const Bytes c = chunk("MTrk", t);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Each MIDI message at its absolute time ("@t: 90 3C 40"), then "end@t"; events that are not
// messages only add their time.
inline std::string timeline(const MevAnch& list) {
    std::string text;
    int64_t t = 0;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        t += e->delta;
        if (!e->isA(kMidiMessage)) continue;
        text += '@' + std::to_string(t) + ':';
        for (int i = 0; i < e->byteCount(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", e->byteAt(i));
            text += hex;
        }
        text += '\n';
    }
    return text + "end@" + std::to_string(t) + '\n';
}

}  // namespace tembrix::testing
