/*
 * Short messages go straight to the port on the caller's thread, while long ones pass through the
 * worker's queue and are sent in sendLong. A sent header either returns at once as a kMomDone item
 * or waits in held_ until reset or close finishes it. portMutex_ lets one thread at a time use the
 * port and mutex_ covers the state, held_ and the queue; the code takes them one after the other,
 * not nested. The first failed send or liveness check marks the device as gone for good.
 */
#include "platform/midi_services/midi_out_device.h"

#include "log/debug_log.h"
#include "platform/midi_services/header_state.h"
#include "platform/midi_services/message_shape.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {

MidiOutDevice::MidiOutDevice(Callback callback, uintptr_t instance) : callback_(callback), instance_(instance) {}

MidiOutDevice::~MidiOutDevice() {
    if (open_) close();
}

Result MidiOutDevice::open(MidiBackend& backend, int local, const std::string& name) {
    Result error = kError;
    std::unique_ptr<OutputPort> port = backend.openOutput(local, name, error);
    // The worker has not been started yet, so a failed open has no thread to end.
    if (!port) return error == kOk ? kError : error;
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        port_ = std::move(port);
    }
    worker_.start();
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = true;
    worker_.waitDelivered(lock, worker_.postLocked(headerItem(kMomOpen, nullptr)));
    return kOk;
}

// The status byte decides how many of the unpacked bytes go out, and the rest are ignored:
// 0x643C90 sends 90 3C 64, while 0x0005C0 sends only C0 05.
Result MidiOutDevice::shortMsg(uint32_t packed) {
    uint8_t bytes[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                        static_cast<uint8_t>(packed >> 16)};
    int n = shortMessageLength(bytes[0]);
    if (n == 0) return kInvalidParam;
    {
        // Held just for the check, since a failing send locks mutex_ again in markGone.
        std::lock_guard<std::mutex> lock(mutex_);
        if (vanished_) return kNoDevice;
    }
    return send(bytes, static_cast<std::size_t>(n)) ? kOk : kNoDevice;
}

Result MidiOutDevice::prepare(MidiHeader* header, uint32_t size) {
    if (Result r = checkPreparable(header, size); r != kOk) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    // A done mark left from an earlier use is cleared along with preparing.
    header->flags = (header->flags & ~kHeaderDone) | kHeaderPrepared;
    return kOk;
}

Result MidiOutDevice::unprepare(MidiHeader* header, uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    return unprepareHeader(header, size);
}

Result MidiOutDevice::longMsg(MidiHeader* header, uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Result r = queueHeader(header, size, vanished_); r != kOk) return r;
    // Here kMimLongData is an internal order to send; deliver consumes it and the program's
    // callback does not see it.
    worker_.postLocked(headerItem(kMimLongData, header));
    return kOk;
}

Result MidiOutDevice::reset() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool wait = !onCallbackThread();
    if (wait) worker_.waitAllDelivered(lock);  // messages on their way are held or done after this
    finishHeldLocked();
    // The second wait is for the kMomDone items just posted. From the callback thread both waits
    // are skipped, as the worker cannot wait for itself, and those items are delivered later.
    if (wait) worker_.waitAllDelivered(lock);
    return kOk;
}

CycleOutput* MidiOutDevice::cycleOutput(CycleHost& host) {
    std::lock_guard<std::mutex> portLock(portMutex_);
    return port_ ? port_->cycleOutput(host) : nullptr;
}

// The port must outlive the first wait, because queued long messages are still sent through it.
// Held headers are posted as done before kMomClose is queued, so the program gets them back first.
Result MidiOutDevice::close() {
    if (onCallbackThread()) return kError;  // a device is never closed from its own callback
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_) return kInvalidHandle;
    worker_.waitAllDelivered(lock);  // long messages queued before the close still go out
    finishHeldLocked();
    lock.unlock();
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        port_.reset();
    }
    lock.lock();
    worker_.quitAfter(lock, headerItem(kMomClose, nullptr));
    open_ = false;
    lock.unlock();
    worker_.join();
    return kOk;
}

bool MidiOutDevice::send(const uint8_t* bytes, std::size_t n) {
    bool sent = false;
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        sent = port_ && port_->send(bytes, n);
    }
    // Called once portMutex_ is free, because markGone runs the devices-changed handler. A missing
    // port counts as a failed send.
    if (!sent) markGone("sending failed");
    return sent;
}

// Nothing is posted to the program's callback; it learns of the loss from kNoDevice and the
// devices-changed notice.
void MidiOutDevice::markGone(const char* why) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (vanished_) return;
        vanished_ = true;
        logPrintf("ERROR: MIDI output device is gone: %s\n", why);
    }
    notifyDevicesChanged();
}

// The caller holds mutex_. The headers are marked done later, when deliver handles the posted
// items.
void MidiOutDevice::finishHeldLocked() {
    for (MidiHeader* header : held_) worker_.postLocked(headerItem(kMomDone, header));
    held_.clear();
}

void MidiOutDevice::deliver(Item& item) {
    auto* header = reinterpret_cast<MidiHeader*>(item.param1);
    if (item.code == kMimLongData) {
        sendLong(header);
        return;
    }
    if (item.code == kMomDone) {
        // The flag is set before the callback, so the program may unprepare or reuse the header
        // inside it.
        std::lock_guard<std::mutex> lock(mutex_);
        markHeaderDone(header);
    }
    callback_(this, item.code, instance_, item.param1, 0);
}

// On the device's thread: sends the bytes, then reports them done, unless the port holds them.
void MidiOutDevice::sendLong(MidiHeader* header) {
    bool hold = false;
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        hold = port_ && port_->holdsLongMessages();
    }
    bool vanished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        vanished = vanished_;
    }
    // The result is not needed: a failure has already marked the device as gone, and the header is
    // held or finished either way.
    if (!vanished) send(reinterpret_cast<const uint8_t*>(header->data), header->bufferLength);
    std::lock_guard<std::mutex> lock(mutex_);
    if (hold)
        held_.push_back(header);
    else
        worker_.postLocked(headerItem(kMomDone, header));  // a message to a vanished device is done too: lost
}

void MidiOutDevice::checkAlive() {
    bool alive;
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        // No port counts as alive, so a poll while the port is absent does not report a loss.
        alive = !port_ || port_->alive();
    }
    if (!alive) markGone("the port no longer exists");
}

}  // namespace tembrix::midisys
