#pragma once

// Plain values from one thread to another without a lock, for the tests' JACK clients: one
// thread pushes, one pops, and neither waits. The indices are atomics that the thread sanitizer
// follows (libjack's ring orders with plain loads and barriers, which it takes for a race: the
// stack of each such report must be looked up against the suppressions, and on a process thread
// that first lookup takes longer than a period). Header-only, below every layer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tembrix::test {

template <class T>
class ValueRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Room for count values. Allocates: make it before the client is activated.
    explicit ValueRing(std::size_t count) : items_(count + 1) {}
    ValueRing(const ValueRing&) = delete;
    ValueRing& operator=(const ValueRing&) = delete;

    // False, pushing nothing, when full.
    bool push(const T& value) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t next = head + 1 == items_.size() ? 0 : head + 1;
        if (next == tail_.load(std::memory_order_acquire)) return false;
        items_[head] = value;
        head_.store(next, std::memory_order_release);
        return true;
    }
    // False when empty.
    bool pop(T& value) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        value = items_[tail];
        tail_.store(tail + 1 == items_.size() ? 0 : tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::vector<T> items_;
    std::atomic<std::size_t> head_{0};  // the next to push
    std::atomic<std::size_t> tail_{0};  // the next to pop
};

}  // namespace tembrix::test
