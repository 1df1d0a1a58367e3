#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi_services/backend.h"
#include "platform/midi_services/callback_worker.h"
#include "platform/midi_services/midi_types.h"

namespace tembrix::midisys {

// One open output device: short messages go out on the caller's thread; long messages are sent
// and reported done (MOM_DONE) on the device's own thread.
class MidiOutDevice final : private CallbackClient {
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
    CycleOutput* cycleOutput(CycleHost& host);

private:
    // Posted to the worker; param1 holds the header, if any (kMomDone: hand back; kMimLongData:
    // send first).
    using Item = CallbackItem;
    static Item headerItem(uint32_t code, MidiHeader* header) {
        return Item{code, reinterpret_cast<uintptr_t>(header), 0, {}};
    }

    // On the callback thread.
    void deliver(Item& item) override;
    void sendLong(MidiHeader* header);
    bool pollsAliveLocked() override { return !vanished_; }
    void checkAlive() override;

    bool send(const uint8_t* bytes, std::size_t n);  // false: the port is gone
    void finishHeldLocked();
    void markGone(const char* why);
    bool onCallbackThread() const { return worker_.onWorkerThread(); }

    Callback callback_;
    uintptr_t instance_;

    std::mutex mutex_;               // guards everything below but the port, the worker's queue included
    std::vector<MidiHeader*> held_;  // long messages the port keeps unfinished
    bool vanished_ = false;
    bool open_ = false;

    std::mutex portMutex_;  // serialises port calls and guards its lifetime
    std::unique_ptr<OutputPort> port_;
    CallbackWorker worker_{mutex_, *this};
};

}  // namespace tembrix::midisys
