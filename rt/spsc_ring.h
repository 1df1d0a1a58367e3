#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

// A lock-free single-producer, single-consumer queue of plain values (pointers, small records)
// with a fixed capacity. One thread at a time pushes, one pops; neither allocates, locks or
// waits.
namespace tembrix::rt {

template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // capacity: rounded up to a power of two. Allocates; not on the process thread.
    explicit SpscRing(std::size_t capacity) : mask_(roundUp(capacity) - 1), items_(new T[mask_ + 1]) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Producer. False, queuing nothing, when full.
    bool push(const T& value) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) > mask_) return false;
        items_[head & mask_] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Consumer. False when empty.
    bool pop(T& value) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        value = items_[tail & mask_];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    std::size_t size() const {  // either side; a snapshot
        return static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire));
    }
    std::size_t capacity() const { return mask_ + 1; }

private:
    static std::size_t roundUp(std::size_t n) {
        std::size_t p = 1;
        while (p < n) p <<= 1;
        return p;
    }

    std::size_t mask_;
    std::unique_ptr<T[]> items_;
    alignas(64) std::atomic<uint64_t> head_{0};  // items ever pushed; producer stores
    alignas(64) std::atomic<uint64_t> tail_{0};  // items ever popped; consumer stores
};

}  // namespace tembrix::rt
