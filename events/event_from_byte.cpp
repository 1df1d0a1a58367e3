/*
 * Makes the event that a message's first byte calls for, ready to be fed the rest. eventFromByte
 * asks inputRefusedAtReserve before it makes anything, then makeFor picks the class by the high
 * nibble and leaves F0 to FF to makeSystem. A null result means no event could be had, so callers
 * must check for it. Between calls only the caller's RunningStatus carries state.
 */
#include "events/event_from_byte.h"

#include "events/meta_event.h"
#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"
#include "rt/block_pool.h"
#include "rt/overload.h"
#include "rt/process_thread.h"

namespace tembrix {

namespace {

// None when the pools are dry on the process thread, for the event or its buffer.
template <class T>
std::unique_ptr<MevBase> make(int status, int capacity) {
    std::unique_ptr<MevBase> e(new T(status, capacity));
    // An event that got no buffer is destroyed here, so nobody feeds one that cannot hold its
    // bytes.
    if (!e || !e->hasBuffer(capacity)) return nullptr;
    return e;
}

std::unique_ptr<MevBase> makeSystem(int status) {
    switch (status) {
    case 0xF0: return make<MevSysExcl>(status, 1);
    case 0xF1: return make<MevDT>(status, 3);
    case 0xF2: return make<MevSysSpos>(status, 3);
    case 0xF3: return make<MevSysSsel>(status, 2);
    case 0xF4:
    case 0xF5: return make<MevSysUdef>(status, 1);
    case 0xF6: return make<MevSysTune>(status, 2);
    case 0xF7: return make<MevSysExcl>(status, 1);
    case 0xF8: return make<MevRTClock>(status, 1);
    case 0xF9:
    case 0xFD: return make<MevRTUdef>(status, 1);
    case 0xFA: return make<MevRTStart>(status, 1);
    case 0xFB: return make<MevRTCont>(status, 1);
    case 0xFC: return make<MevRTStop>(status, 1);
    case 0xFE: return make<MevRTSens>(status, 1);
    default: return make<MetaEvent>(-1, -1);  // 0xFF
    }
}

// The event for a status byte; anything that is not one (no running status) is an empty meta.
std::unique_ptr<MevBase> makeFor(int status) {
    // Also takes the -1 of a fresh RunningStatus, and keeps the shift below within 8 to F.
    if (status < 0x80 || status > 0xFF) return make<MetaEvent>(-1, -1);
    switch (status >> 4) {
    case 0x8: return make<MevNoteOff>(status, 3);
    case 0x9: return make<MevNoteOn>(status, 3);
    case 0xA: return make<MevAftTch>(status, 3);
    case 0xB: return make<MevControl>(status, 3);
    case 0xC: return make<MevProgChg>(status, 2);
    case 0xD: return make<MevChnPres>(status, 2);
    case 0xE: return make<MevPchBend>(status, 3);
    default: return makeSystem(status);
    }
}

}  // namespace

std::unique_ptr<MevBase> eventFromByte(int b, RunningStatus& running) {
    if (b < 0) return nullptr;
    if (inputRefusedAtReserve()) return nullptr;
    if (b >= 0x80) {
        // F0 and up leave the running status alone, so an F8 between two notes does not disturb
        // it.
        if (b <= 0xEF) running.status = b;
        return makeFor(b);
    }
    auto e = makeFor(running.status);
    // With 90 running, 3C makes a note-on and becomes its first data byte.
    if (e) e->doFeed(b);  // refused by the empty meta: the byte is lost
    return e;
}

std::unique_ptr<MevBase> eventFromByte(int b) {
    RunningStatus none;
    return eventFromByte(b, none);
}

bool inputRefusedAtReserve() {
    // The thread is tested first: other threads are neither refused nor counted. Each true answer
    // adds one to the count, so ask once per event.
    if (!rt::onProcessThread() || !rt::poolsAtReserve()) return false;
    rt::countOverload(rt::Overload::kPoolsAtReserve);
    return true;
}

}  // namespace tembrix
