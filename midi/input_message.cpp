#include "midi/input_message.h"

#include <algorithm>

#include "events/event_from_byte.h"
#include "events/finish_free.h"
#include "events/mev_chan.h"
#include "events/mev_sys.h"
#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/message_shape.h"

namespace tembrix {
namespace {

constexpr std::size_t kMaxShortBytes = 4;  // a status byte and at most three data bytes

bool filteredOut(const MevBase& made, InputFilter filter) {
    if (!filter.eatChannelPressure || !isChannelPressureOrPitchBend(made)) return false;
    return !(made.isType(MevPchBend::kType) && filter.keepPitchBends);
}

}  // namespace

std::unique_ptr<MevBase> startInputEvent(int status, InputFilter filter) {
    std::unique_ptr<MevBase> made = eventFromByte(status);
    if (!made) return nullptr;
    if (made->isA(MevRTSens::kType)) return nullptr;  // active sensing
    // A time code quarter frame would stand in the input as a delta-time event that the next
    // append folds away; dropped, the next event's delta still covers its time.
    if (made->isDT()) return nullptr;
    if (filteredOut(*made, filter)) return nullptr;
    return made;
}

std::unique_ptr<MevBase> shortInputEvent(const uint8_t* bytes, std::size_t n, InputFilter filter) {
    if (n == 0 || bytes == nullptr) return nullptr;
    std::unique_ptr<MevBase> made = startInputEvent(bytes[0], filter);
    if (!made) return nullptr;
    // As the devices pack a short message: the bytes after it read as 0 (a class that wants one
    // more data byte than the wire carries, as the tune request's, gets a 0).
    uint8_t packed[kMaxShortBytes] = {};
    std::copy_n(bytes, std::min(n, kMaxShortBytes), packed);
    for (std::size_t i = 1; i < kMaxShortBytes && made->wantsMore(); ++i) made->doFeed(packed[i]);
    if (made->wantsMore()) errPrintf("ERROR: mbp guy is hungry, but we're out of bytes to feed him...\n");
    std::unique_ptr<MevBase> done = finishFree(std::move(made));
    if (!done) {
        // Incomplete: a pending event would stop the relay for good.
        logPrintf("ERROR: incomplete message 0x%08X dropped.\n",
                  static_cast<unsigned>(midisys::packShort(packed, kMaxShortBytes)));
        return nullptr;
    }
    done->setPending(false);
    return done;
}

std::unique_ptr<MevBase> sysexInputEvent(const uint8_t* bytes, std::size_t n) {
    if (n == 0 || bytes == nullptr) return nullptr;
    if (inputRefusedAtReserve()) return nullptr;
    const auto count = static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX));
    auto made = std::make_unique<MevSysExcl>(bytes[0], count);
    // On the process thread with the block pools dry: no event, or none for the bytes.
    if (!made || made->setBytes(count, bytes) != 0) return nullptr;
    made->setPending(false);
    return made;
}

std::unique_ptr<MevBase> inputEvent(const uint8_t* bytes, std::size_t n, InputFilter filter) {
    if (n == 0 || bytes == nullptr) return nullptr;
    if (bytes[0] == 0xF0) return sysexInputEvent(bytes, n);
    if (!midisys::isWellFormedShort(bytes, n)) {
        logPrintf("GLITCH: malformed MIDI message of %zu bytes dropped (status 0x%02X).\n", n, bytes[0]);
        return nullptr;
    }
    return shortInputEvent(bytes, n, filter);
}

int32_t InputStamps::deltaFor(uint32_t stampMs) {
    uint32_t prev = known_ ? prev_ : stampMs;
    if (msDiff(stampMs, prev) < 0) {
        errPrintf("ERROR: prevTime %ld; thisTime %ld.\n", static_cast<long>(prev), static_cast<long>(stampMs));
        prev = stampMs;
    }
    prev_ = stampMs;
    known_ = true;
    return msDiff(stampMs, prev);
}

}  // namespace tembrix
