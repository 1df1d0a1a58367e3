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

// One open output device: short messages go out on the caller's thread; long messages are sent
// and reported done (MOM_DONE) on the device's own thread.
class MidiOutDevice final {
public:
    MidiOutDevice(Callback callback, uintptr_t instance);
    ~MidiOutDevice();  // closes if still open

    Result open(MidiBackend& backend, int local, const std::string& name);
    Result shortMsg(uint32_t packed);
    Result prepare(MidiHeader* header, uint32_t size);
    Result unprepare(MidiHeader* header, uint32_t size);
    Result longMsg(MidiHeader* header, uint32_t size);
    Result reset();
    Result close();

private:
    struct Item {
        uint32_t code = 0;
        MidiHeader* header = nullptr;  // kMomDone: hand back; kMimLongData: send first
    };

    void run();
    bool send(const uint8_t* bytes, std::size_t n);  // false: the port is gone
    void sendLong(MidiHeader* header);
    void checkAlive();
    uint64_t postLocked(Item item);
    void waitDelivered(std::unique_lock<std::mutex>& lock, uint64_t ticket);
    void finishHeldLocked();
    void markGone(const char* why);
    bool onCallbackThread() const { return std::this_thread::get_id() == worker_.get_id(); }

    Callback callback_;
    uintptr_t instance_;

    std::mutex mutex_;  // guards everything below but the port
    std::condition_variable wake_;
    std::condition_variable delivered_;
    std::deque<Item> items_;
    std::vector<MidiHeader*> held_;  // long messages the port keeps unfinished
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool vanished_ = false;
    bool quit_ = false;
    bool open_ = false;

    std::mutex portMutex_;  // serialises port calls and guards its lifetime
    std::unique_ptr<OutputPort> port_;
    std::thread worker_;
};

}  // namespace tembrix::midisys
