#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_services/backend.h"
#include "platform/midi_services/midi_types.h"

namespace tembrix::midisys {

// One open input device: takes what its port hears, checks it, stamps it and hands it to the
// program's callback on a thread of its own, filling the queued buffers with system exclusive.
class MidiInDevice final : public InputSink {
public:
    MidiInDevice(Callback callback, uintptr_t instance);
    ~MidiInDevice() override;  // closes if still open

    Result open(MidiBackend& backend, int local, const std::string& name);
    Result prepare(MidiHeader* header, uint32_t size);
    Result unprepare(MidiHeader* header, uint32_t size);
    Result addBuffer(MidiHeader* header, uint32_t size);
    Result start();
    Result stop();
    Result reset();
    Result close();

    void onMessage(const uint8_t* bytes, std::size_t n) override;
    void onMessageAt(const uint8_t* bytes, std::size_t n, uint32_t stampMs) override;
    void onVanished(const char* why) override;

private:
    struct Item {
        uint32_t code = 0;
        uintptr_t param1 = 0;
        uint32_t stampMs = 0;
        std::vector<uint8_t> sysex;  // kMimLongData from the port: the whole message
    };

    void run();
    void deliver(Item& item);
    void deliverSysex(Item& item);
    void checkAlive();
    bool portHoldsBuffers();
    uint64_t postLocked(Item item);
    void waitDelivered(std::unique_lock<std::mutex>& lock, uint64_t ticket);
    void returnHeadersLocked();
    bool onCallbackThread() const { return std::this_thread::get_id() == worker_.get_id(); }

    Callback callback_;
    uintptr_t instance_;

    std::mutex mutex_;  // guards everything below but the port
    std::condition_variable wake_;
    std::condition_variable delivered_;
    std::deque<Item> items_;
    std::deque<MidiHeader*> headers_;  // queued receive buffers, oldest first
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool started_ = false;
    bool vanished_ = false;
    bool quit_ = false;
    bool open_ = false;
    uint32_t startMs_ = 0;

    std::mutex portMutex_;  // the port's lifetime against the liveness poll
    std::unique_ptr<InputPort> port_;
    std::thread worker_;
};

}  // namespace tembrix::midisys
