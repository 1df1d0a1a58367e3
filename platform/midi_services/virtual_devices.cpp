/*
 * Keeps a process-wide registry of in-process MIDI devices and offers it as a backend. The
 * registry holds weak pointers: a device lives through its creator's pointer or the port open on
 * it, and drops out of the list when the last of them goes. Opening finds the device by position
 * and name and attaches to it, one port at a time; the port's destructor detaches it again. The
 * registry and each device have a mutex of their own, and adding, renaming and unplugging release
 * theirs before the devices-changed notice goes out.
 */
#include "platform/midi_services/virtual_devices.h"

#include <algorithm>

#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

// The caller of listed() holds this, and listed() then takes each device's own mutex through
// gone(). Code that holds a device's mutex must therefore not wait for this one, or the two could
// block each other.
std::mutex registryMutex;
std::vector<std::weak_ptr<VirtualInput>> inputs;    // guarded by registryMutex
std::vector<std::weak_ptr<VirtualOutput>> outputs;  // guarded by registryMutex

// The devices listed now: alive and not vanished, in the order they were added.
template <class Device>
std::vector<std::shared_ptr<Device>> listed(std::vector<std::weak_ptr<Device>>& all) {
    std::vector<std::shared_ptr<Device>> result;
    // Dead entries are swept out here. A vanished device that is still referenced stays in the
    // registry but is skipped below: with A, B and C added and B unplugged, the result is A, C,
    // and C has index 1.
    std::erase_if(all, [](const std::weak_ptr<Device>& d) { return d.expired(); });
    for (auto& weak : all)
        if (auto device = weak.lock(); device && !device->gone()) result.push_back(device);
    return result;
}

// Shares ownership, so the device outlives its creator's pointer while the port is open. It is to
// be made only after attach() has succeeded, because its destructor detaches whatever is attached.
class VirtualInputPort : public InputPort {
public:
    explicit VirtualInputPort(std::shared_ptr<VirtualInput> device) : device_(std::move(device)) {}
    ~VirtualInputPort() override { device_->detach(); }
    bool alive() override { return !device_->gone(); }
    bool holdsBuffers() override { return device_->holdingBuffers(); }

private:
    std::shared_ptr<VirtualInput> device_;
};

class VirtualOutputPort : public OutputPort {
public:
    explicit VirtualOutputPort(std::shared_ptr<VirtualOutput> device) : device_(std::move(device)) {}
    ~VirtualOutputPort() override { device_->detach(); }
    bool send(const uint8_t* bytes, std::size_t n) override { return device_->take(bytes, n); }
    bool holdsLongMessages() override { return device_->holding(); }
    bool alive() override { return !device_->gone(); }

private:
    std::shared_ptr<VirtualOutput> device_;
};

class VirtualDevicesBackend : public MidiBackend {
public:
    void listInputs(std::vector<std::string>& names) override {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (auto& device : listed(inputs)) names.push_back(device->name());
    }
    void listOutputs(std::vector<std::string>& names) override {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (auto& device : listed(outputs)) names.push_back(device->name());
    }
    // The index counts within this backend's own list, in the order listInputs gives.
    std::unique_ptr<InputPort> openInput(int local, const std::string& name, InputSink& sink, Result& error) override {
        std::shared_ptr<VirtualInput> device = find(inputs, local, name);
        if (!device) {
            error = kBadDeviceId;
            return nullptr;
        }
        // Fails when another port is attached, and also when the device vanished after it was
        // found.
        if (!device->attach(sink)) {
            error = kAllocated;
            return nullptr;
        }
        return std::make_unique<VirtualInputPort>(device);
    }
    std::unique_ptr<OutputPort> openOutput(int local, const std::string& name, Result& error) override {
        std::shared_ptr<VirtualOutput> device = find(outputs, local, name);
        if (!device) {
            error = kBadDeviceId;
            return nullptr;
        }
        if (!device->attach()) {
            error = kAllocated;
            return nullptr;
        }
        return std::make_unique<VirtualOutputPort>(device);
    }

private:
    // Index and name must both fit, because the list may have changed since the caller read it. If
    // A, B, C has become B, C, a request for index 1 named B meets C and gets null instead of the
    // wrong device.
    template <class Device>
    static std::shared_ptr<Device> find(std::vector<std::weak_ptr<Device>>& all, int local, const std::string& name) {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto devices = listed(all);
        if (local < 0 || static_cast<std::size_t>(local) >= devices.size()) return nullptr;
        const auto& device = devices[static_cast<std::size_t>(local)];
        return device->name() == name ? device : nullptr;
    }
};

}  // namespace

// False means no port is attached or the device is gone; true does not say that the message was
// well formed. The sink runs with mutex_ held, so it must not call back into this device on the
// same thread: the mutex is not recursive.
bool VirtualInput::send(const uint8_t* bytes, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_ == nullptr || gone_) return false;
    sink_->onMessage(bytes, n);
    return true;
}

bool VirtualInput::sendAt(uint32_t stampMs, std::initializer_list<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_ == nullptr || gone_) return false;
    sink_->onMessageAt(bytes.begin(), bytes.size(), stampMs);
    return true;
}

bool VirtualInput::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr;
}

bool VirtualInput::gone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

// The last shared pointer is gone by now, so the registry's weak pointer has expired and a listing
// made on this notice leaves the device out.
VirtualInput::~VirtualInput() { notifyDevicesChanged(); }

std::string VirtualInput::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

void VirtualInput::rename(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = name;
    }
    // Sent after the lock is released, since whoever lists the devices in answer calls name(),
    // which takes the same mutex.
    notifyDevicesChanged();
}

void VirtualInput::vanish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the same lock as the sink's notice, so no message can follow onVanished. The
        // sink stays attached until its port is destroyed.
        gone_ = true;
        if (sink_ != nullptr) sink_->onVanished("the virtual device was unplugged");
    }
    notifyDevicesChanged();
}

void VirtualInput::holdBuffers(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdBuffers_ = on;
}

bool VirtualInput::holdingBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holdBuffers_;
}

// The sink is borrowed and must stay valid until detach(). A vanished device cannot be opened
// again, as nothing clears gone_.
bool VirtualInput::attach(InputSink& sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_ != nullptr || gone_) return false;
    sink_ = &sink;
    return true;
}

// Once this returns no sink call is running and none will start. Calling it from inside a sink
// call would lock mutex_ twice on one thread.
void VirtualInput::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = nullptr;
}

std::vector<std::vector<uint8_t>> VirtualOutput::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::size_t VirtualOutput::receivedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
}

// Counts the messages held now, so after clear() the count starts again from zero. Messages that
// came before the call count too, as the condition is tested before waiting.
bool VirtualOutput::waitForCount(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

void VirtualOutput::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

void VirtualOutput::holdLongMessages(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = on;
}

bool VirtualOutput::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

bool VirtualOutput::gone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

VirtualOutput::~VirtualOutput() { notifyDevicesChanged(); }

std::string VirtualOutput::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

void VirtualOutput::rename(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = name;
    }
    notifyDevicesChanged();
}

// There is no sink to tell here: the port learns of it through alive() or a send that returns
// false. What was received stays readable.
void VirtualOutput::vanish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = true;
    }
    notifyDevicesChanged();
}

bool VirtualOutput::attach() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_ || gone_) return false;
    open_ = true;
    return true;
}

void VirtualOutput::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
}

bool VirtualOutput::take(const uint8_t* bytes, std::size_t n) {
    std::shared_ptr<VirtualInput> loop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) return false;
        received_.emplace_back(bytes, bytes + n);
        arrived_.notify_all();
        loop = loop_;
    }
    // Done outside mutex_, because the input runs its sink inside send, and a sink that sends to
    // this output in turn would lock mutex_ again. The result is ignored: if the input is not
    // open, the message is still recorded and counts as sent.
    if (loop) loop->send(bytes, n);
    return true;
}

// The output keeps its input alive, and so listed, until it is destroyed or given another one. A
// null pointer ends the loop.
void VirtualOutput::loopTo(std::shared_ptr<VirtualInput> input) {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_ = std::move(input);
}

bool VirtualOutput::holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hold_;
}

// The registry keeps only a weak pointer, so a caller that drops the result takes the device off
// the list again unless a port is open on it.
std::shared_ptr<VirtualInput> addVirtualInput(const std::string& name) {
    auto device = std::make_shared<VirtualInput>(name);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        inputs.push_back(device);
    }
    notifyDevicesChanged();
    return device;
}

std::shared_ptr<VirtualOutput> addVirtualOutput(const std::string& name) {
    auto device = std::make_shared<VirtualOutput>(name);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        outputs.push_back(device);
    }
    notifyDevicesChanged();
    return device;
}

std::unique_ptr<MidiBackend> makeVirtualDevicesBackend() { return std::make_unique<VirtualDevicesBackend>(); }

}  // namespace tembrix::midisys
