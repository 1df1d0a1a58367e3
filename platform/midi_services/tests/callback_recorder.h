#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {

// Records every callback of a device, with the thread it ran on and, for long data, a copy of
// the buffer's bytes; can give input buffers back to the device as a program would.
class CallbackRecorder {
public:
    struct Call {
        uint32_t msg;
        uintptr_t param1;
        uintptr_t param2;
        std::thread::id thread;
        std::vector<uint8_t> bytes;  // long data: the bytes recorded
    };

    static void callback(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2) {
        auto* self = reinterpret_cast<CallbackRecorder*>(instance);
        Call call{msg, param1, param2, std::this_thread::get_id(), {}};
        if (msg == kMimLongData) {
            auto* header = reinterpret_cast<MidiHeader*>(param1);
            call.bytes.assign(header->data, header->data + header->bytesRecorded);
            if (self->requeue && header->bytesRecorded > 0)
                inAddBuffer(static_cast<InHandle>(device), header, kHeaderSize);
        }
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->calls_.push_back(std::move(call));
        self->changed_.notify_all();
    }
    uintptr_t instance() { return reinterpret_cast<uintptr_t>(this); }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<Call> callsOf(uint32_t msg) {
        std::vector<Call> result;
        for (Call& c : calls())
            if (c.msg == msg) result.push_back(c);
        return result;
    }
    // Waits (real time, generously) until n calls of msg have arrived.
    bool waitFor(uint32_t msg, std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t count = 0;
            for (const Call& c : calls_) count += c.msg == msg ? 1 : 0;
            return count >= n;
        });
    }

    bool requeue = false;  // give each filled input buffer back at once

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

}  // namespace tembrix::midisys
