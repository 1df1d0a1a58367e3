#include "midi/midi_callbacks.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "events/event_from_byte.h"
#include "events/mev_chan.h"
#include "events/mev_sys.h"
#include "log/debug_log.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/message_shape.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix {

using namespace midisys;

namespace {

// "Filter out ChnPres": channel pressure, and pitch bend unless the pitch wheel keeps it.
bool filteredOut(const MidiIo& io, const MevBase& made) {
    if (io.eatChnPres == 0 || !isChannelPressureOrPitchBend(made)) return false;
    return !(made.isType(MevPchBend::kType) && io.keepPitchBends != 0);
}

// True when an event was appended.
bool shortMessage(MidiIo& io, uint32_t packed, uint32_t stampMs) {
    std::unique_ptr<MevBase> made = eventFromByte(static_cast<int>(packed & 0xFF));
    if (!made) return false;
    if (made->isA(MevRTSens::kType)) return false;  // active sensing
    // A time code quarter frame would stand in the list as a delta-time event that the next
    // append folds away, perhaps under the relay's cursor. Dropped; the next event's delta
    // still covers its time.
    if (made->isDT()) return false;
    if (filteredOut(io, *made)) return false;

    return io.appendInput(stampMs, [&](MevAnch& list) -> MevBase* {
        MevBase* event = made.get();
        list.linkAtEnd(made.release());
        for (int shift = 8; shift <= 24 && event->wantsMore(); shift += 8)
            event->doFeed(static_cast<int>((packed >> shift) & 0xFF));
        if (event->wantsMore()) errPrintf("ERROR: mbp guy is hungry, but we're out of bytes to feed him...\n");
        MevBase* done = event->finish();
        if (done == nullptr) {
            // Incomplete: a pending event would stop the relay loop for good.
            logPrintf("ERROR: incomplete message 0x%08X dropped.\n", static_cast<unsigned>(packed));
            delete event;
        }
        return done;
    });
}

// A whole system exclusive message as one event, as a receive buffer brings it.
bool appendSysex(MidiIo& io, const unsigned char* data, int32_t count, uint32_t stampMs) {
    auto made = std::make_unique<MevSysExcl>(data[0], count);
    made->setBytes(count, data);
    return io.appendInput(stampMs, [&](MevAnch& list) {
        MevBase* event = made.get();
        list.linkAtEnd(made.release());
        return event;
    });
}

bool longMessage(MidiIo& io, void* device, MidiHeader* header, uint32_t stampMs) {
    if (header == nullptr) return false;
    // Never more than the buffer holds, whatever the header claims.
    const int32_t count = static_cast<int32_t>(std::min(header->bytesRecorded, header->bufferLength));
    if (count > 0) appendSysex(io, reinterpret_cast<const unsigned char*>(header->data), count, stampMs);
    if (io.inputOpen == 1) inAddBuffer(static_cast<InHandle>(device), header, kHeaderSize);
    return count > 0;
}

void wakeReader(MidiIo& io, bool appended) {
    if (appended && io.onInputEvent) io.onInputEvent();
}

}  // namespace

void midiInCallback(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2) {
    MidiIo& io = *reinterpret_cast<MidiIo*>(instance);
    const int code = static_cast<int>(msg);
    const auto stampMs = static_cast<uint32_t>(param2);
    switch (msg) {
    case kMimOpen: logPrintf(" Msg: MIM_OPEN: %d.\n", code); break;
    case kMimClose: logPrintf(" Msg: MIM_CLOSE: %d.\n", code); break;
    case kMimData: wakeReader(io, shortMessage(io, static_cast<uint32_t>(param1), stampMs)); break;
    case kMimLongData: wakeReader(io, longMessage(io, device, reinterpret_cast<MidiHeader*>(param1), stampMs)); break;
    case kMimError:
        // Our MIDI services report a device that has gone away this way; the reader stops.
        logPrintf(" Msg: MIM_ERROR: %d.\n", code);
        io.inputGone = 1;
        wakeReader(io, true);
        break;
    case kMimLongError: logPrintf(" Msg: MIM_LONGERROR: %d.\n", code); break;
    case kMimMoreData: logPrintf(" Msg: MIM_MOREDATA: %d.\n", code); break;
    default: errPrintf("Unrecognized uMsg: %d.\n", code); break;
    }
}

bool takeCycleInput(MidiIo& io, const uint8_t* bytes, std::size_t n, uint32_t stampMs) {
    if (n == 0 || bytes == nullptr) return false;
    if (bytes[0] == 0xF0) {
        const auto count = static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX));
        return appendSysex(io, bytes, count, stampMs);
    }
    if (!isWellFormedShort(bytes, n)) {
        logPrintf("GLITCH: malformed MIDI message of %zu bytes dropped (status 0x%02X).\n", n, bytes[0]);
        return false;
    }
    return shortMessage(io, packShort(bytes, n), stampMs);
}

void midiOutCallback(void*, uint32_t msg, uintptr_t instance, uintptr_t, uintptr_t) {
    if (msg != kMomDone) return;
    lowerOutWaiting(reinterpret_cast<MidiIo*>(instance)->outWaiting);
}

}  // namespace tembrix
