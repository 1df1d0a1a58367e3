#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi_services/backend.h"

// In-process virtual devices: an input that a test or tool feeds and an output that records
// what reaches it. They are listed after every other built-in device, under the names given,
// for as long as the returned pointer (or an open device) keeps them alive. Adding one, renaming,
// unplugging or dropping it sends the devices-changed notice (midi_services.h).
namespace tembrix::midisys {

class VirtualInput {
public:
    explicit VirtualInput(std::string name) : name_(std::move(name)) {}
    ~VirtualInput();  // the device leaves the list: devices-changed notice
    std::string name() const;
    // The device is listed under another name from now on (an open port keeps working).
    void rename(const std::string& name);
    // One whole message into the open device, stamped on arrival; false when not open.
    bool send(const uint8_t* bytes, std::size_t n);
    bool send(std::initializer_list<uint8_t> bytes) { return send(bytes.begin(), bytes.size()); }
    bool send(const std::vector<uint8_t>& bytes) { return send(bytes.data(), bytes.size()); }
    // The same with a time stamp of the caller's choosing (ms since the input was started).
    bool sendAt(uint32_t stampMs, std::initializer_list<uint8_t> bytes);
    bool isOpen() const;
    bool gone() const;
    // As if unplugged: the open device learns of it, later sends fail, and it leaves the list.
    void vanish();
    // While on, a reset hands no receive buffer back (a device that keeps them).
    void holdBuffers(bool on);

    // For the port of this device.
    bool attach(InputSink& sink);
    void detach();
    bool holdingBuffers() const;

private:
    std::string name_;
    mutable std::mutex mutex_;  // held across every sink call, so detach waits for them
    InputSink* sink_ = nullptr;
    bool gone_ = false;
    bool holdBuffers_ = false;
};

class VirtualOutput {
public:
    explicit VirtualOutput(std::string name) : name_(std::move(name)) {}
    ~VirtualOutput();
    std::string name() const;
    void rename(const std::string& name);
    std::vector<std::vector<uint8_t>> received() const;  // every message so far, in order
    std::size_t receivedCount() const;
    // Waits (real time) until at least n messages have arrived; false on timeout.
    bool waitForCount(std::size_t n, std::chrono::milliseconds timeout) const;
    void clear();
    // While on, long messages are taken but never reported done.
    void holdLongMessages(bool on);
    bool isOpen() const;
    bool gone() const;
    void vanish();  // as if unplugged: later sends fail
    // Makes a loopback pair: every message reaching this output is also sent into input.
    void loopTo(std::shared_ptr<VirtualInput> input);

    // For the port of this device.
    bool attach();
    void detach();
    bool take(const uint8_t* bytes, std::size_t n);
    bool holding() const;

private:
    std::string name_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::vector<uint8_t>> received_;
    bool open_ = false;
    bool gone_ = false;
    bool hold_ = false;
    std::shared_ptr<VirtualInput> loop_;
};

std::shared_ptr<VirtualInput> addVirtualInput(const std::string& name);
std::shared_ptr<VirtualOutput> addVirtualOutput(const std::string& name);

std::unique_ptr<MidiBackend> makeVirtualDevicesBackend();

}  // namespace tembrix::midisys
