/*
 * Keeps an event's channel in two places, the channel member and the low nibble of the status
 * byte, and getChannel reports it only while the two agree. MevNoteOn::finish builds a replacement
 * through the factory and gives it this event's place, while the bend methods turn an amount into
 * a 14-bit value and that into two data bytes, low seven bits first.
 */
#include "events/mev_chan.h"

#include <algorithm>
#include <cmath>

#include "events/bend_cents.h"
#include "events/event_from_byte.h"

namespace tembrix {

MevChan::MevChan(int status, int capacityBytes) : MidiEvent(status, capacityBytes) {
    if (status >= 0x80 && status <= 0xEF) channel = status & 0x0F;
}

int MevChan::getChannel() const {
    if (count <= 0) return -1;
    return channel == (bytes[0] & 0x0F) ? channel : -1;
}

void MevChan::setChannel(int c) {
    channel = c & 0x0F;
    // Without bytes only the member changes, and getChannel goes on giving -1.
    if (count >= 1) bytes[0] = static_cast<unsigned char>((bytes[0] & 0xF0) | channel);
}

MevBase* MevNoteOn::finish() {
    if (count != 3) return nullptr;
    if (bytes[2] != 0) return this;
    MevBase* noteOff = eventFromByte(0x80 | (bytes[0] & 0x0F)).release();
    if (noteOff == nullptr) return nullptr;  // the pools are dry: dropped as incomplete
    if (noteOff->wantsMore()) noteOff->doFeed(bytes[1]);
    if (noteOff->wantsMore()) noteOff->doFeed(0x40);
    noteOff->delta = delta;
    noteOff->linkAfter(prev);
    noteOff->setPending(isPending());
    // The note-off stands in this event's place, including as owner of a free-standing ring.
    noteOff->ownsRing = ownsRing;
    ownsRing = false;
    // The caller must go on with the returned pointer, since nothing of this object may be touched
    // from here.
    delete this;
    return noteOff;
}

namespace {

constexpr double kMinBendOffset = -8192.0, kMaxBendOffset = 8191.0;

double bendOffset(double amount, int range) { return amount / range * 80.92; }

}  // namespace

bool bendWithinRange(double amount, int range) {
    const double offset = bendOffset(amount, range);
    return offset >= kMinBendOffset && offset <= kMaxBendOffset;
}

int MevPchBend::setBend(double amount, int range) { return setBend14(bend14OfEngineBend(amount, range)); }

int MevPchBend::setBend14(int value) {
    if (count < 1) return -1;
    setBytes(3, nullptr);
    count = 3;
    expected = 3;
    value = std::clamp(value, 0, 16383);
    bytes[1] = static_cast<unsigned char>(value & 0x7F);
    // The clamp keeps this within seven bits: 16383 / 128 is 127, and the centre 8192 gives the
    // bytes 0 and 64.
    bytes[2] = static_cast<unsigned char>(value / 128);
    return 0;
}

int MevPchBend::bend14() const {
    if (count != 3) return -1;
    return (bytes[1] & 0x7F) | ((bytes[2] & 0x7F) << 7);
}

}  // namespace tembrix
