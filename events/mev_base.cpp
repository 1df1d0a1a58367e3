#include "events/mev_base.h"

#include <algorithm>
#include <cstring>

#include "events/delta_math.h"
#include "events/event_from_byte.h"
#include "events/tied_record.h"

namespace tembrix {

namespace {

// Uninitialised on purpose: only the first count bytes are ever read.
EventBytes newBuffer(int n) {
    return EventBytes(static_cast<unsigned char*>(rt::allocate(static_cast<std::size_t>(n))));
}

// Joins e's neighbours; e is left pointing at them (callers relink or discard it).
void unlinkFromNeighbours(MevBase* e) {
    e->prev->next = e->next;
    e->next->prev = e->prev;
}

void dissolvePairs(MevBase* e) {
    if (e->pairedOff != nullptr && e->pairedOff->pairedOn == e) e->pairedOff->pairedOn = nullptr;
    if (e->pairedOn != nullptr && e->pairedOn->pairedOff == e) e->pairedOn->pairedOff = nullptr;
    e->pairedOff = nullptr;
    e->pairedOn = nullptr;
}

bool ringHolds(const MevBase* leader, const MevBase* node) {
    for (const MevBase* r = leader->next; r != leader; r = r->next) {
        if (r == node) return true;
    }
    return false;
}

}  // namespace

MevBase::MevBase(int status, int capacityBytes) : prev(this), next(this) {
    if (capacityBytes <= 0) return;
    bytes = newBuffer(capacityBytes);
    if (!bytes) return;  // the pools are dry: no buffer (hasBuffer)
    capacity = capacityBytes;
    expected = capacityBytes;
    count = 0;
    if (status >= 0) {
        bytes[0] = static_cast<unsigned char>(status);
        count = 1;
    }
}

MevBase::~MevBase() {
    if (ownsRing) {
        while (next != this) delete next;
    }
    unlinkFromNeighbours(this);
    prev = next = this;
    bytes.reset();
    if (v1p != nullptr) setV1p(nullptr);
    dissolvePairs(this);
}

std::unique_ptr<MevBase> MevBase::clone() const { return cloneAs(*this); }

bool MevBase::copyInto(MevBase& copy) const {
    copy.delta = delta;
    copy.capacity = capacity;
    copy.count = count;
    copy.expected = expected;
    copy.channel = channel;
    copy.setPending(isPending());
    if (capacity <= 0) {
        copy.bytes.reset();
        return true;
    }
    copy.bytes = newBuffer(capacity);
    if (!copy.bytes) {
        copy.capacity = copy.count = copy.expected = -1;
        return false;
    }
    if (count > 0) std::memcpy(copy.bytes.get(), bytes.get(), static_cast<std::size_t>(count));
    return true;
}

int MevBase::doFeed(int b) {
    if (!bytes || capacity <= 0) return -1;
    if (b < 0) {
        if (count > 0) setBytes(count, nullptr);
        expected = count;
        return 0;
    }
    if (b > 0xFF) return -1;  // not a byte
    if ((b & 0xF8) == 0xF8) {
        splitOffRealTime(b);
        return 0;
    }
    if (count >= capacity) return -1;
    if (expected > 0 && count >= expected) return -1;
    bytes[static_cast<std::size_t>(count)] = static_cast<unsigned char>(b);  // 0 <= count < capacity
    ++count;
    return 0;
}

// A real-time byte inside a message is a message of its own, complete as it stands, so it is
// not left pending. It goes directly before this event: in a list, between prev and this; on a
// free-standing event, into this event's ring, which this event then owns (see ownsRing).
void MevBase::splitOffRealTime(int b) {
    const bool freeStanding = prev == this;
    MevBase* realTime = eventFromByte(b).release();
    if (realTime == nullptr) return;  // the pools are dry: the real-time message is lost
    realTime->setPending(false);
    realTime->linkAfter(prev);
    if (freeStanding) ownsRing = true;
}

int MevBase::byteAt(int i) const {
    if (i < 0 || i >= count) return -1;
    return bytes[static_cast<std::size_t>(i)];
}

int MevBase::setBytes(int n, const unsigned char* source) {
    if (n <= 0) return -1;
    if (n == capacity && source == nullptr) return 0;
    auto fresh = newBuffer(n);
    if (!fresh) return -1;  // the pools are dry: the event stays as it was
    const bool wasPending = isPending();
    setPending(true);
    // Our own buffer as the source is read as "keep the old bytes": it may be shorter than n.
    if (source != nullptr && source != bytes.get()) {
        std::memcpy(fresh.get(), source, static_cast<std::size_t>(n));
        count = n;
    } else {
        const int keep = bytes ? std::max(0, std::min({count, capacity, n})) : 0;
        if (keep > 0) std::memcpy(fresh.get(), bytes.get(), static_cast<std::size_t>(keep));
        count = keep;
    }
    capacity = n;
    bytes = std::move(fresh);
    setPending(wasPending);
    return 0;
}

MevBase* MevBase::linkAfter(MevBase* node) {
    if (isAnchor() || node == nullptr) return nullptr;
    if (node == this || node->next == this) return this;
    if (ownsRing && !ringHolds(this, node)) {
        // The events split off into this event's ring go in first, in the order they came.
        while (next != this) {
            MevBase* rider = next;
            rider->linkAfter(node);
            node = rider;
        }
        ownsRing = false;
    }
    MevBase* successor = node->next;
    unlinkFromNeighbours(this);
    prev = node;
    next = successor;
    node->next = this;
    successor->prev = this;
    dissolvePairs(this);
    setV1p(nullptr);
    successor->delta = addDeltas(successor->delta, -static_cast<int64_t>(delta));
    if (successor->isAnchor() && successor->delta < 0) successor->delta = 0;
    return this;
}

void pairNotes(MevBase* noteOn, MevBase* noteOff) {
    if (noteOn == nullptr || noteOff == nullptr) return;
    if (noteOn->pairedOff != nullptr && noteOn->pairedOff->pairedOn == noteOn) {
        noteOn->pairedOff->pairedOn = nullptr;
    }
    if (noteOff->pairedOn != nullptr && noteOff->pairedOn->pairedOff == noteOff) {
        noteOff->pairedOn->pairedOff = nullptr;
    }
    noteOn->pairedOff = noteOff;
    noteOff->pairedOn = noteOn;
}

}  // namespace tembrix
