/*
 * These functions turn device indices and handles into calls on device objects. An index is
 * resolved against a listing built afresh from the backends on each call; opening yields a handle
 * that is the device's own address, kept in liveHandles until it is closed. Calls on a handle
 * check that set first and answer kInvalidHandle, or null for the cycle functions, when it is
 * absent. Three separate locks guard the backend table, the live handles and the devices-changed
 * handler.
 */
#include "platform/midi_services/midi_services.h"

#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/midi_services/alsa_announcements.h"
#include "platform/midi_services/builtin_backends.h"
#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_in_device.h"
#include "platform/midi_services/midi_out_device.h"
#include "platform/midi_services/virtual_devices.h"

namespace tembrix::midisys {
namespace {

// One listed device: which backend offers it, its index there and its name.
struct PortRef {
    MidiBackend* backend = nullptr;
    // Valid for the listing it came from; the same port can have another index once devices come
    // or go.
    int local = -1;
    std::string name;
};

std::mutex tableMutex;
// The built-in backends are made on first use. Their order here fixes the order of device indices,
// so moving one renumbers the devices.
std::vector<std::unique_ptr<MidiBackend>>& backendsLocked() {
    static std::vector<std::unique_ptr<MidiBackend>> backends = [] {
        std::vector<std::unique_ptr<MidiBackend>> builtIn;
        builtIn.push_back(makeSystemPortsBackend());
        builtIn.push_back(makeTembrixPortsBackend());
        builtIn.push_back(makeVirtualDevicesBackend());
        return builtIn;
    }();
    return backends;
}

// Copies the pointers so that the backends are queried without tableMutex. They stay valid when
// the table grows, because the vector moves only its unique_ptrs and backends are only ever
// appended.
std::vector<MidiBackend*> backendList() {
    std::lock_guard<std::mutex> lock(tableMutex);
    std::vector<MidiBackend*> list;
    for (auto& backend : backendsLocked()) list.push_back(backend.get());
    return list;
}

struct Listing {
    std::vector<PortRef> ports;
    int mapper = -1;             // index in ports that the mapper opens
    bool mapperOffered = false;  // a backend offers mapper for it (not only the first port)
};

// Joins the backends' lists into one index range. With outputs of 3, 1 and 2 ports, the last
// backend starts at 4, so its local port 1 is device 5.
Listing listPorts(bool input) {
    Listing listing;
    for (MidiBackend* backend : backendList()) {
        std::vector<std::string> names;
        if (input)
            backend->listInputs(names);
        else
            backend->listOutputs(names);
        // The first backend with a usable offer wins; an index outside its own names is ignored
        // and later backends are still asked. This must come before its ports are appended, as
        // ports.size() is still its base index here.
        if (!input && listing.mapper < 0) {
            int local = backend->mapperOutput(names);
            if (local >= 0 && static_cast<std::size_t>(local) < names.size()) {
                listing.mapper = static_cast<int>(listing.ports.size()) + local;
                listing.mapperOffered = true;
            }
        }
        for (std::size_t i = 0; i < names.size(); ++i)
            listing.ports.push_back(PortRef{backend, static_cast<int>(i), names[i]});
    }
    // Without an offer the mapper falls back to the first output, and mapperOffered stays false to
    // tell the two apart. With no outputs at all it remains -1.
    if (!input && listing.mapper < 0 && !listing.ports.empty()) listing.mapper = 0;
    return listing;
}

// The port of a device index; -1 on output is the mapper. False when there is none.
bool lookUp(bool input, int index, PortRef& ref) {
    Listing listing = listPorts(input);
    // Only outputs have a mapper. If there is no output, the index becomes -1 and fails the range
    // check below.
    if (!input && index == kMapper) index = listing.mapper;
    if (index < 0 || static_cast<std::size_t>(index) >= listing.ports.size()) return false;
    ref = listing.ports[static_cast<std::size_t>(index)];
    return true;
}

std::mutex handleMutex;
// Handles are looked up by address and not dereferenced, so a closed or unknown pointer can be
// refused.
std::set<const void*> liveHandles;  // guarded by handleMutex

bool isLive(const void* handle) {
    std::lock_guard<std::mutex> lock(handleMutex);
    return handle != nullptr && liveHandles.count(handle) != 0;
}

void setLive(const void* handle, bool live) {
    std::lock_guard<std::mutex> lock(handleMutex);
    if (live)
        liveHandles.insert(handle);
    else
        liveHandles.erase(handle);
}

// Opens the device of an index and makes its handle live.
template <class Device>
Result openDevice(bool input, Device** handle, int index, Callback callback, uintptr_t instance) {
    // Past this check the caller's handle is set to null, so each later failure leaves it null.
    if (handle == nullptr || callback == nullptr) return kInvalidParam;
    *handle = nullptr;
    PortRef ref;
    if (!lookUp(input, index, ref)) return kBadDeviceId;
    // Owned here until the open succeeds; a failure destroys the device on return.
    auto device = std::make_unique<Device>(callback, instance);
    Result result = device->open(*ref.backend, ref.local, ref.name);
    if (result != kOk) return result;
    *handle = device.release();
    // Only now do calls on the handle work: during the open callback it is not yet live, and they
    // would return kInvalidHandle.
    setLive(*handle, true);
    return kOk;
}

template <class Device>
Result closeDevice(Device* handle) {
    if (!isLive(handle)) return kInvalidHandle;
    Result result = handle->close();
    // A refused close, such as one from the device's own callback, leaves the handle live and the
    // device intact, so the caller can close it later.
    if (result != kOk) return result;
    // Withdrawn before the delete, so that the set does not hold the address of a destroyed
    // device.
    setLive(handle, false);
    delete handle;
    return kOk;
}

int find(bool input, const std::string& name) {
    Listing listing = listPorts(input);
    for (std::size_t i = 0; i < listing.ports.size(); ++i)
        if (listing.ports[i].name == name) return static_cast<int>(i);
    return -1;
}

std::mutex changedMutex;
std::function<void()> changedHandler;  // guarded by changedMutex

}  // namespace

void registerBackend(std::unique_ptr<MidiBackend> backend) {
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        // Appended last, so devices listed by the earlier backends keep their indices.
        backendsLocked().push_back(std::move(backend));
    }
    // tableMutex is free again by now, so listing the devices is not blocked while the handler
    // runs.
    notifyDevicesChanged();
}

void setDevicesChangedHandler(std::function<void()> handler) {
    // Read before the move below, after which handler no longer tells whether it was set.
    const bool listening = static_cast<bool>(handler);
    {
        std::lock_guard<std::mutex> lock(changedMutex);
        changedHandler = std::move(handler);
    }
    if (listening) hearAlsaAnnouncements();  // someone wants the notices: ALSA's too
}

void notifyDevicesChanged() {
    // The handler runs under this lock, so once setDevicesChangedHandler returns the previous
    // handler is no longer running. In turn, a handler must not set a handler or send this notice
    // itself, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(changedMutex);
    if (changedHandler) changedHandler();
}

int mapperOwnDevice() {
    const Listing listing = listPorts(false);
    return listing.mapperOffered ? listing.mapper : -1;
}

bool closeGoneSystems() { return closeDeadJackClient(); }

int findInputDevice(const std::string& name) { return find(true, name); }
int findOutputDevice(const std::string& name) { return find(false, name); }

// --- Input ---

uint32_t inDeviceCount() { return static_cast<uint32_t>(listPorts(true).ports.size()); }

Result inDeviceName(int index, std::string& name) {
    PortRef ref;
    // On failure name keeps what the caller had in it.
    if (!lookUp(true, index, ref)) return kBadDeviceId;
    name = ref.name;
    return kOk;
}

Result inOpen(InHandle* handle, int index, Callback callback, uintptr_t instance) {
    return openDevice(true, handle, index, callback, instance);
}

// Pastes call as a member call on the handle, made only if the handle is live. The handle argument
// is evaluated twice, so pass a plain variable.
#define TEMBRIX_DEVICE_CALL(handle, call) (isLive(handle) ? (handle)->call : kInvalidHandle)

Result inPrepareHeader(InHandle h, MidiHeader* header, uint32_t size) {
    return TEMBRIX_DEVICE_CALL(h, prepare(header, size));
}
Result inUnprepareHeader(InHandle h, MidiHeader* header, uint32_t size) {
    return TEMBRIX_DEVICE_CALL(h, unprepare(header, size));
}
Result inAddBuffer(InHandle h, MidiHeader* header, uint32_t size) {
    return TEMBRIX_DEVICE_CALL(h, addBuffer(header, size));
}
Result inStart(InHandle h) { return TEMBRIX_DEVICE_CALL(h, start()); }
Result inStop(InHandle h) { return TEMBRIX_DEVICE_CALL(h, stop()); }
Result inReset(InHandle h) { return TEMBRIX_DEVICE_CALL(h, reset()); }

Result inFlush(InHandle h) { return TEMBRIX_DEVICE_CALL(h, flush()); }

Result inClose(InHandle handle) { return closeDevice(handle); }

CycleHost* inCycleHost(InHandle h) { return isLive(h) ? h->cycleHost() : nullptr; }
CycleOutput* outCycleOutput(OutHandle h, CycleHost& host) { return isLive(h) ? h->cycleOutput(host) : nullptr; }

// --- Output ---

uint32_t outDeviceCount() { return static_cast<uint32_t>(listPorts(false).ports.size()); }

Result outDeviceName(int index, std::string& name) {
    PortRef ref;
    if (!lookUp(false, index, ref)) return kBadDeviceId;
    name = ref.name;
    return kOk;
}

Result outOpen(OutHandle* handle, int index, Callback callback, uintptr_t instance) {
    // kMapper is resolved once, at this moment; the opened device stays with that port even if the
    // mapper would later choose another.
    return openDevice(false, handle, index, callback, instance);
}

Result outShortMsg(OutHandle h, uint32_t packed) { return TEMBRIX_DEVICE_CALL(h, shortMsg(packed)); }
Result outPrepareHeader(OutHandle h, MidiHeader* header, uint32_t size) {
    return TEMBRIX_DEVICE_CALL(h, prepare(header, size));
}
Result outUnprepareHeader(OutHandle h, MidiHeader* header, uint32_t size) {
    return TEMBRIX_DEVICE_CALL(h, unprepare(header, size));
}
Result outLongMsg(OutHandle h, MidiHeader* header, uint32_t size) {
    return TEMBRIX_DEVICE_CALL(h, longMsg(header, size));
}
Result outReset(OutHandle h) { return TEMBRIX_DEVICE_CALL(h, reset()); }

Result outClose(OutHandle handle) { return closeDevice(handle); }

#undef TEMBRIX_DEVICE_CALL

}  // namespace tembrix::midisys
