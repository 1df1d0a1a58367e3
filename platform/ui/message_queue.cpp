/*
 * Guards one deque with one mutex, held for the whole of each method. Messages go in and out by
 * copy, so no reference into the deque outlives the lock.
 */
#include "platform/ui/message_queue.h"

namespace tembrix {

void MessageQueue::post(const Message& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
}

std::optional<Message> MessageQueue::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    Message front = messages_.front();
    messages_.pop_front();
    return front;
}

std::optional<Message> MessageQueue::peek() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    return messages_.front();
}

// The answer can be out of date once the lock is released; take() tests and removes under one
// lock.
bool MessageQueue::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.empty();
}

std::size_t MessageQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

}  // namespace tembrix
