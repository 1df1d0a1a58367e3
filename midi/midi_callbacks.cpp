#include "midi/midi_callbacks.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "events/mev_sys.h"
#include "log/debug_log.h"
#include "midi/input_message.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/message_shape.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix {

using namespace midisys;

namespace {

// Appends a complete event made outside the lock; true when there was one.
bool append(MidiIo& io, std::unique_ptr<MevBase> made, uint32_t stampMs) {
    if (!made) return false;
    return io.appendInput(stampMs, [&](MevAnch& list) {
        MevBase* event = made.get();
        list.linkAtEnd(made.release());
        return event;
    });
}

// True when an event was appended. The event is fed in the list: a real-time byte among the
// data bytes becomes an event of its own before it there, and stays should the message stop
// short.
bool shortMessage(MidiIo& io, uint32_t packed, uint32_t stampMs) {
    std::unique_ptr<MevBase> made = startInputEvent(static_cast<int>(packed & 0xFF), io.inputFilter());
    if (!made) return false;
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
    return append(io, sysexInputEvent(data, static_cast<std::size_t>(count)), stampMs);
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

void midiOutCallback(void*, uint32_t msg, uintptr_t instance, uintptr_t, uintptr_t) {
    if (msg != kMomDone) return;
    lowerOutWaiting(reinterpret_cast<MidiIo*>(instance)->outWaiting);
}

}  // namespace tembrix
