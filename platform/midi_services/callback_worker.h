#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tembrix::midisys {

// One thing a device has for its program's callback: a message code and its parameters.
struct CallbackItem {
    uint32_t code = 0;
    uintptr_t param1 = 0;
    uint32_t stampMs = 0;
    std::vector<uint8_t> sysex;  // kMimLongData from an input port: the whole message
};

// What a worker asks of its device; all of it runs on the worker's thread.
class CallbackClient {
public:
    // Hands one item on (to the program's callback, or to the port first); the lock not held.
    virtual void deliver(CallbackItem& item) = 0;
    // With the lock held: whether the port should still be polled (false once it is gone).
    virtual bool pollsAliveLocked() = 0;
    // Asks the port whether it is still there; the lock not held.
    virtual void checkAlive() = 0;

protected:
    ~CallbackClient() = default;
};

// The callback thread of one open device. Items posted under the device's lock are delivered in
// the order posted, one at a time, on the worker's own thread with the lock released; while
// none waits, the worker polls the port's liveness every 250 ms. Each post returns a ticket,
// and waitDelivered returns once that item is delivered (or dropped).
//
// The lock is the device's: it guards the device's state and the worker's queue alike, so a
// device changes its state and posts in one step. Methods named ...Locked, and those given the
// lock, want it held (waits release it while they wait); start and join want it not held. The
// device's methods call these on the program's threads, never waiting on the worker's own
// thread; what the device does on the worker's thread is its CallbackClient.
class CallbackWorker {
public:
    CallbackWorker(std::mutex& mutex, CallbackClient& client) : mutex_(mutex), client_(client) {}

    void start();  // starts the thread
    // The thread ends once quit is asked and every item posted before is delivered.
    void quitLocked();
    // Posts last, asks to quit and waits until last is delivered.
    void quitAfter(std::unique_lock<std::mutex>& lock, CallbackItem last);
    void join();

    uint64_t postLocked(CallbackItem item);
    // Queued items for which drop is true are never delivered; a wait on one of their tickets
    // ends once a later item is delivered.
    void dropLocked(const std::function<bool(const CallbackItem&)>& drop);
    void waitDelivered(std::unique_lock<std::mutex>& lock, uint64_t ticket);
    // Waits until every item posted so far is delivered.
    void waitAllDelivered(std::unique_lock<std::mutex>& lock) { waitDelivered(lock, posted_); }

    bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::mutex& mutex_;
    CallbackClient& client_;
    std::condition_variable wake_;
    std::condition_variable delivered_;
    std::deque<CallbackItem> items_;
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace tembrix::midisys
