#pragma once

// Helpers of the event model tests: events fed from byte arrays, lists read back as bytes.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "events/event_from_byte.h"
#include "events/mev_anch.h"
#include "events/mev_dt.h"
#include "events/tied_record.h"

namespace tembrix::testing {

// A pitch-state stand-in: any record that a v1p link can point at.
class TestRecord : public TiedRecord {
public:
    ~TestRecord() = default;
};

// One message through the feed protocol: made from the first byte, appended to list, fed the
// rest while it wants more, finished. Returns what finish returned.
inline MevBase* appendMessage(MevAnch& list, std::initializer_list<int> bytes) {
    auto it = bytes.begin();
    MevBase* e = eventFromByte(*it++).release();
    list.linkAtEnd(e);
    while (e->wantsMore() && it != bytes.end()) e->doFeed(*it++);
    return e->finish();
}

inline MevBase* appendDelta(MevAnch& list, int deltaMs) {
    auto dt = std::make_unique<MevDT>();
    dt->delta = deltaMs;
    MevBase* raw = dt.get();
    list.linkAtEnd(std::move(dt));
    return raw;
}

inline std::vector<int> bytesOf(const MevBase& e) {
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(std::max(e.byteCount(), 0)));
    for (int i = 0; i < e.byteCount(); ++i) out.push_back(e.byteAt(i));
    return out;
}

// The class names of a list, in order, joined by blanks.
inline std::string classesOf(const MevAnch& list) {
    std::string out;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        if (!out.empty()) out += ' ';
        out += e->className();
    }
    return out;
}

inline std::vector<int> deltasOf(const MevAnch& list) {
    std::vector<int> out;
    for (const MevBase* e = list.first(); e != &list; e = e->next) out.push_back(e->delta);
    return out;
}

// True when every link of the ring agrees with its neighbour's and the walk comes back home.
inline bool ringIsConsistent(const MevBase& home) {
    const MevBase* e = &home;
    for (int steps = 0; steps < 100000; ++steps) {
        if (e->next->prev != e) return false;
        e = e->next;
        if (e == &home) return true;
    }
    return false;
}

}  // namespace tembrix::testing
