#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// A lock-free single-producer, single-consumer queue of whole messages (MIDI messages, log
// lines), copied in as bytes. One thread at a time pushes (a sending thread, the process
// thread), one thread at a time drains (the process or render thread, a writer thread); callers
// that share a side serialise it themselves. Neither side allocates, locks or waits, so either
// may be a real-time thread.
namespace tembrix::rt {

class MessageRing {
public:
    // capacity: bytes, a power of two of at least 4 * kMaxMessage.
    explicit MessageRing(std::size_t capacity = 1u << 18);
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // The longest message accepted, in bytes (a receive buffer of system exclusive fits).
    static constexpr std::size_t kMaxMessage = 65536;

    // Producer: copies n bytes (1 to kMaxMessage) in as one message. False, queuing nothing,
    // when n is out of range or the ring has no room for it now.
    bool push(const uint8_t* bytes, std::size_t n);

    // Consumer: hands every message queued so far to apply(bytes, n), oldest first, and frees
    // their room. Returns how many were handed over.
    template <typename Apply>
    std::size_t drain(Apply&& apply) {
        return drainWhile([&](const uint8_t* bytes, std::size_t n) {
            apply(bytes, n);
            return true;
        });
    }
    // Consumer: the same, but stops at the first message that take(bytes, n) refuses (returns
    // false); that message stays queued, first in line.
    template <typename Take>
    std::size_t drainWhile(Take&& take);

    bool empty() const;  // either side; a snapshot

private:
    static constexpr uint32_t kSkip = 0xFFFFFFFFu;  // the rest of the buffer up to its end is unused
    static std::size_t recordSize(std::size_t n) { return 4 + ((n + 3) & ~std::size_t{3}); }
    uint32_t lengthAt(std::size_t pos) const;

    std::size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
    alignas(64) std::atomic<uint64_t> head_{0};  // bytes ever written; producer stores
    alignas(64) std::atomic<uint64_t> tail_{0};  // bytes ever freed; consumer stores
};

template <typename Take>
std::size_t MessageRing::drainWhile(Take&& take) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    std::size_t count = 0;
    while (tail != head) {
        const std::size_t pos = static_cast<std::size_t>(tail & (capacity_ - 1));
        const uint32_t n = lengthAt(pos);
        if (n == kSkip) {
            tail += capacity_ - pos;
            continue;
        }
        if (!take(static_cast<const uint8_t*>(buffer_.get() + pos + 4), static_cast<std::size_t>(n))) break;
        tail += recordSize(n);
        ++count;
    }
    tail_.store(tail, std::memory_order_release);
    return count;
}

}  // namespace tembrix::rt
