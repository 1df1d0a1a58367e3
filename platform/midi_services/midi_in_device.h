#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/midi_services/backend.h"
#include "platform/midi_services/callback_worker.h"
#include "platform/midi_services/midi_types.h"

namespace tembrix::midisys {

// One open input device: takes what its port hears, checks it, stamps it and hands it to the
// program's callback on a thread of its own, filling the queued buffers with system exclusive.
class MidiInDevice final : public InputSink, private CallbackClient {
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
    Result flush();  // waits until everything posted has been delivered
    CycleHost* cycleHost();

    void onMessage(const uint8_t* bytes, std::size_t n) override;
    void onMessageAt(const uint8_t* bytes, std::size_t n, uint32_t stampMs) override;
    void onVanished(const char* why) override;

private:
    using Item = CallbackItem;

    // On the callback thread.
    void deliver(Item& item) override;
    void deliverSysex(Item& item);
    bool pollsAliveLocked() override { return !vanished_; }
    void checkAlive() override;

    bool portHoldsBuffers();
    void returnHeadersLocked();
    bool onCallbackThread() const { return worker_.onWorkerThread(); }

    Callback callback_;
    uintptr_t instance_;

    std::mutex mutex_;                 // guards everything below but the port, the worker's queue included
    std::deque<MidiHeader*> headers_;  // queued receive buffers, oldest first
    bool started_ = false;
    bool vanished_ = false;
    bool open_ = false;
    uint32_t startMs_ = 0;

    std::mutex portMutex_;  // the port's lifetime against the liveness poll
    std::unique_ptr<InputPort> port_;
    CallbackWorker worker_{mutex_, *this};
};

}  // namespace tembrix::midisys
