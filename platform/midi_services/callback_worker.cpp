/*
 * Runs a device's queued items on one thread, with the queue, the quit flag and the ticket counts
 * all guarded by the device's lock. Posting appends an item and wakes run, which takes from the
 * front, unlocks to deliver, then updates done_ and wakes the waiters. Call start before join,
 * which needs a running thread.
 */
#include "platform/midi_services/callback_worker.h"

#include <chrono>

namespace tembrix::midisys {
namespace {

constexpr auto kAlivePollPeriod = std::chrono::milliseconds(250);

}  // namespace

void CallbackWorker::start() {
    thread_ = std::thread([this] { run(); });
}

void CallbackWorker::quitLocked() {
    quit_ = true;
    wake_.notify_all();
}

void CallbackWorker::quitAfter(std::unique_lock<std::mutex>& lock, CallbackItem last) {
    // Both steps happen under one held lock, and run looks at quit_ only once the queue is empty,
    // so last still goes out.
    const uint64_t ticket = postLocked(std::move(last));
    quitLocked();
    waitDelivered(lock, ticket);
}

void CallbackWorker::join() { thread_.join(); }

uint64_t CallbackWorker::postLocked(CallbackItem item) {
    items_.push_back(std::move(item));
    wake_.notify_one();
    return ++posted_;
}

void CallbackWorker::dropLocked(const std::function<bool(const CallbackItem&)>& drop) { std::erase_if(items_, drop); }

void CallbackWorker::waitDelivered(std::unique_lock<std::mutex>& lock, uint64_t ticket) {
    delivered_.wait(lock, [&] { return done_ >= ticket; });
}

void CallbackWorker::run() {
    auto lastPoll = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!items_.empty()) {
            CallbackItem item = std::move(items_.front());
            items_.pop_front();
            lock.unlock();
            client_.deliver(item);
            lock.lock();
            // Tickets count every posted item, dropped ones too, so waits still end.
            done_ = posted_ - items_.size();
            delivered_.notify_all();
            continue;
        }
        if (quit_) break;
        wake_.wait_for(lock, kAlivePollPeriod);
        auto now = std::chrono::steady_clock::now();
        // A post can end the wait early, say after 40 ms; the time check then skips the poll.
        if (client_.pollsAliveLocked() && !quit_ && now - lastPoll >= kAlivePollPeriod) {
            lastPoll = now;
            lock.unlock();
            client_.checkAlive();
            lock.lock();
        }
    }
}

}  // namespace tembrix::midisys
