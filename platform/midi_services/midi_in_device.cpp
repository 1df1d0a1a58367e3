/*
 * Messages from the port enter through onMessage or onMessageAt on the port's thread, are checked
 * and stamped, and go into the worker's queue; the worker's thread takes them out in deliver and
 * calls the program. System exclusive travels as a copied byte vector and is split over the queued
 * headers only at delivery, while a header being handed back travels as its address in param1.
 * mutex_ covers the state and the queue, portMutex_ only the port, and the program's callback runs
 * with neither held. Opening starts the worker before the port; closing removes the port before
 * the worker ends.
 */
#include "platform/midi_services/midi_in_device.h"

#include <algorithm>
#include <cstring>

#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/header_state.h"
#include "platform/midi_services/message_shape.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

void logMalformed(const uint8_t* bytes, std::size_t n) {
    // Three characters for each of at most eight bytes, plus the terminator: 25 in all. The eighth
    // byte is written at offset 21 and its terminator lands on 24, the last element.
    char hex[3 * 8 + 1] = "";
    std::size_t shown = std::min<std::size_t>(n, 8);
    for (std::size_t i = 0; i < shown; ++i) std::snprintf(hex + 3 * i, 4, " %02X", bytes[i]);
    logPrintf("GLITCH: malformed MIDI message of %zu bytes dropped:%s%s\n", n, hex, n > shown ? " ..." : "");
}

}  // namespace

MidiInDevice::MidiInDevice(Callback callback, uintptr_t instance) : callback_(callback), instance_(instance) {}

MidiInDevice::~MidiInDevice() {
    if (open_) close();
}

// The worker runs before the backend gets this object as its sink, so there is a thread for
// whatever the port posts. A failed open must therefore end and join that thread again.
Result MidiInDevice::open(MidiBackend& backend, int local, const std::string& name) {
    worker_.start();
    Result error = kError;
    std::unique_ptr<InputPort> port = backend.openInput(local, name, *this, error);
    if (!port) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            worker_.quitLocked();
        }
        worker_.join();
        // A backend that gives no port but reports kOk still has to count as a failure.
        return error == kOk ? kError : error;
    }
    {
        // Never nested in mutex_: a port's own lock is taken inside portMutex_ (closing) and
        // around sink calls, which take mutex_.
        std::lock_guard<std::mutex> portLock(portMutex_);
        port_ = std::move(port);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = true;
    // Waiting here lets the callback see kMimOpen before the caller gets its handle.
    worker_.waitDelivered(lock, worker_.postLocked(Item{kMimOpen, 0, 0, {}}));
    return kOk;
}

Result MidiInDevice::prepare(MidiHeader* header, uint32_t size) {
    if (Result r = checkPreparable(header, size); r != kOk) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    if (vanished_) return kNoDevice;
    header->flags |= kHeaderPrepared;
    return kOk;
}

Result MidiInDevice::unprepare(MidiHeader* header, uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    return unprepareHeader(header, size);
}

// Only the pointer is kept, so the header and its data must stay in place until the header is
// handed back.
Result MidiInDevice::addBuffer(MidiHeader* header, uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Result r = queueHeader(header, size, vanished_); r != kOk) return r;
    header->bytesRecorded = 0;
    headers_.push_back(header);
    return kOk;
}

Result MidiInDevice::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (vanished_) return kNoDevice;
    // A second start while already running leaves the time base alone; only a start after a stop
    // or reset counts from 0 again.
    if (!started_) startMs_ = msClock();
    started_ = true;
    return kOk;
}

Result MidiInDevice::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
    return kOk;
}

Result MidiInDevice::reset() {
    // Asked before mutex_ is taken, because the answer needs portMutex_, which must not be nested
    // in it.
    const bool hold = portHoldsBuffers();
    std::unique_lock<std::mutex> lock(mutex_);
    started_ = false;
    if (!hold) returnHeadersLocked();
    // On the callback thread this wait would be for itself, so a reset from there only posts the
    // buffers and they arrive later.
    if (!onCallbackThread()) worker_.waitAllDelivered(lock);
    return kOk;
}

Result MidiInDevice::flush() {
    if (onCallbackThread()) return kError;
    std::unique_lock<std::mutex> lock(mutex_);
    worker_.waitAllDelivered(lock);
    return kOk;
}

CycleHost* MidiInDevice::cycleHost() {
    std::lock_guard<std::mutex> portLock(portMutex_);
    return port_ ? port_->cycleHost() : nullptr;
}

// The order matters: input stops and undelivered data is dropped, the port goes, the remaining
// headers are posted back, and kMimClose is queued behind them. The drop spares kMimLongData items
// with a nonzero param1, since those carry headers the program must get back.
Result MidiInDevice::close() {
    if (onCallbackThread()) return kError;  // a device is never closed from its own callback
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_) return kInvalidHandle;
        started_ = false;
        // Messages not yet delivered are dropped: nothing but MIM_CLOSE follows a close.
        worker_.dropLocked(
            [](const Item& item) { return item.code == kMimData || (item.code == kMimLongData && item.param1 == 0); });
    }
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        port_.reset();  // no sink call after this
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Done even for a port that holds buffers, which reset leaves queued.
    returnHeadersLocked();
    worker_.quitAfter(lock, Item{kMimClose, 0, 0, {}});
    open_ = false;
    lock.unlock();
    worker_.join();
    return kOk;
}

void MidiInDevice::onMessage(const uint8_t* bytes, std::size_t n) {
    uint32_t stamp;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unsigned subtraction survives a wrap of the clock: started at 4294967290 and now at 10,
        // the stamp is 16.
        stamp = msClock() - startMs_;
    }
    // mutex_ is released by now, as onMessageAt locks it again and it is not recursive.
    onMessageAt(bytes, n, stamp);
}

void MidiInDevice::onMessageAt(const uint8_t* bytes, std::size_t n, uint32_t stampMs) {
    if (n == 0) return;
    // System exclusive is recognised by its first byte alone; other messages must have the length
    // their status implies.
    bool wellFormed = bytes[0] == 0xF0 || isWellFormedShort(bytes, n);
    if (!wellFormed) {
        logMalformed(bytes, n);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || vanished_) return;
    // The bytes are copied because delivery happens later on another thread. A short message fits
    // in param1 instead: 90 3C 64 becomes 0x643C90.
    if (bytes[0] == 0xF0)
        worker_.postLocked(Item{kMimLongData, 0, stampMs, std::vector<uint8_t>(bytes, bytes + n)});
    else
        worker_.postLocked(Item{kMimData, packShort(bytes, n), stampMs, {}});
}

void MidiInDevice::onVanished(const char* why) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both the port and the liveness poll can report the loss; only the first report posts
        // kMimError.
        if (vanished_) return;
        vanished_ = true;
        logPrintf("ERROR: MIDI input device is gone: %s\n", why);
        worker_.postLocked(Item{kMimError, 0, msClock() - startMs_, {}});
    }
    // Outside the lock, so that the handler does not run under mutex_.
    notifyDevicesChanged();
}

// The caller holds mutex_. Zero recorded bytes tell the program that the buffer comes back unused.
void MidiInDevice::returnHeadersLocked() {
    for (MidiHeader* header : headers_) {
        header->bytesRecorded = 0;
        markHeaderDone(header);
        worker_.postLocked(Item{kMimLongData, reinterpret_cast<uintptr_t>(header), 0, {}});
    }
    headers_.clear();
}

void MidiInDevice::checkAlive() {
    std::unique_lock<std::mutex> portLock(portMutex_);
    if (port_ && !port_->alive()) {
        // Released first, because onVanished takes mutex_ and runs the devices-changed handler.
        portLock.unlock();
        onVanished("the port no longer exists");
    }
}

bool MidiInDevice::portHoldsBuffers() {
    std::lock_guard<std::mutex> portLock(portMutex_);
    return port_ && port_->holdsBuffers();
}

void MidiInDevice::deliver(Item& item) {
    if (item.code == kMimLongData && item.param1 == 0) {
        deliverSysex(item);
        return;
    }
    callback_(this, item.code, instance_, item.param1, item.stampMs);
}

// A message longer than one buffer is spread over several callbacks with the same stamp: 300 bytes
// into 256-byte buffers give 256 and then 44. If only one buffer was queued, the 44 are dropped
// and kMimLongError follows.
void MidiInDevice::deliverSysex(Item& item) {
    std::size_t offset = 0;
    while (offset < item.sysex.size()) {
        MidiHeader* header = nullptr;
        {
            // Once popped, the header belongs to this thread alone, so a reset or close cannot
            // hand it back a second time and the copy needs no lock.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!headers_.empty()) {
                header = headers_.front();
                headers_.pop_front();
            }
        }
        if (header == nullptr) {
            logPrintf("ERROR: no receive buffer queued; %zu bytes of system exclusive dropped.\n",
                      item.sysex.size() - offset);
            callback_(this, kMimLongError, instance_, 0, item.stampMs);
            return;
        }
        std::size_t chunk = std::min<std::size_t>(item.sysex.size() - offset, header->bufferLength);
        std::memcpy(header->data, item.sysex.data() + offset, chunk);
        header->bytesRecorded = static_cast<uint32_t>(chunk);
        {
            // Marked done before the callback, so that the program can already unprepare or queue
            // the header again from there.
            std::lock_guard<std::mutex> lock(mutex_);
            markHeaderDone(header);
        }
        offset += chunk;
        callback_(this, kMimLongData, instance_, reinterpret_cast<uintptr_t>(header), item.stampMs);
    }
}

}  // namespace tembrix::midisys
