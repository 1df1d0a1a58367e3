/*
 * Writes messages into the ring as records: a 4-byte length, then the bytes padded to a multiple
 * of 4. A producer fills a record first and publishes it by storing head_, which the consumer
 * loads before it reads lengths. head_ and tail_ only grow; masked with the capacity less one they
 * give buffer positions.
 */
#include "rt/message_ring.h"

#include <cstring>

namespace tembrix::rt {
namespace {

std::size_t roundUpToPowerOfTwo(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

MessageRing::MessageRing(std::size_t capacity)
    : capacity_(roundUpToPowerOfTwo(capacity < 4 * kMaxMessage ? 4 * kMaxMessage : capacity)),
      buffer_(new uint8_t[capacity_]) {}

uint32_t MessageRing::lengthAt(std::size_t pos) const {
    uint32_t n;
    std::memcpy(&n, buffer_.get() + pos, sizeof n);
    return n;
}

bool MessageRing::push(const uint8_t* bytes, std::size_t n) {
    if (bytes == nullptr || n == 0 || n > kMaxMessage) return false;
    uint64_t head = head_.load(std::memory_order_relaxed);
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t need = recordSize(n);
    std::size_t pos = static_cast<std::size_t>(head & (capacity_ - 1));
    // Records never wrap: one that would is preceded by a skip marker and starts at 0.
    const std::size_t skip = capacity_ - pos < need ? capacity_ - pos : 0;
    if (head + skip + need - tail > capacity_) return false;
    if (skip != 0) {
        // Records are multiples of 4 bytes, so at least 4 bytes are left before the end and the
        // marker fits.
        std::memcpy(buffer_.get() + pos, &kSkip, sizeof kSkip);
        head += skip;
        pos = 0;
    }
    const uint32_t length = static_cast<uint32_t>(n);
    std::memcpy(buffer_.get() + pos, &length, sizeof length);
    std::memcpy(buffer_.get() + pos + 4, bytes, n);
    // One release store publishes the skip marker and the record together, after their bytes are
    // written.
    head_.store(head + need, std::memory_order_release);
    return true;
}

bool MessageRing::empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

}  // namespace tembrix::rt
