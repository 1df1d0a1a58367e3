/*
 * Exercises MessageRing through push, drain and drainWhile, first on one thread and finally with a
 * producer and a consumer thread. Messages are built from a sequence number, so the receiving side
 * can rebuild what it expects from its own count and compare, without keeping what was sent. A
 * lost, repeated, torn or reordered message then shows up as a mismatch.
 */
#include "rt/message_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace tembrix::rt {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> drainAll(MessageRing& ring) {
    std::vector<Bytes> out;
    ring.drain([&](const uint8_t* b, std::size_t n) { out.emplace_back(b, b + n); });
    return out;
}

// A message of n bytes whose contents say which it is.
Bytes numbered(uint32_t seq, std::size_t n) {
    Bytes bytes(n);
    // The byte wraps modulo 256: seq 9 starts at 279 - 256 = 23. As 31 is odd, first bytes repeat
    // only after 256 messages, so even one-byte neighbours differ.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(std::size_t{seq} * 31 + i);
    return bytes;
}

TEST(MessageRing, MessagesOfMixedLengthsComeOutWholeAndInOrderAcrossManyWraps) {
    MessageRing ring;  // the smallest: 4 x 64 KiB
    // One round is 170561 bytes, which fits in 256 KiB where two would not, hence the drain after
    // every round. Forty rounds pass about 26 times the capacity.
    const std::size_t lengths[] = {3, 1, 2, 65536, 7, 40000, 3, 65000, 4, 5};
    uint32_t pushed = 0, checked = 0;
    for (int round = 0; round < 40; ++round) {
        for (std::size_t n : lengths) {
            const Bytes m = numbered(pushed, n);
            ASSERT_TRUE(ring.push(m.data(), m.size())) << "round " << round << ", length " << n;
            ++pushed;
        }
        for (const Bytes& got : drainAll(ring)) {
            EXPECT_EQ(got, numbered(checked, got.size()));
            // The comparison above takes its length from got, so only this check catches a message
            // cut short.
            EXPECT_EQ(got.size(), lengths[checked % std::size(lengths)]);
            ++checked;
        }
    }
    EXPECT_EQ(checked, pushed);
    EXPECT_TRUE(ring.empty());
}

TEST(MessageRing, RefusesEmptyAndOverlongMessagesAndRefusesWhenFullUntilDrained) {
    MessageRing ring;
    const Bytes big(MessageRing::kMaxMessage, 0x11);
    const Bytes tooBig(MessageRing::kMaxMessage + 1, 0x22);
    EXPECT_FALSE(ring.push(big.data(), 0));
    EXPECT_FALSE(ring.push(nullptr, 3));
    EXPECT_FALSE(ring.push(tooBig.data(), tooBig.size()));
    int taken = 0;
    while (ring.push(big.data(), big.size())) ++taken;
    EXPECT_EQ(taken, 3);  // four would need a few header bytes more than the capacity
    const uint8_t noteOn[3] = {0x90, 60, 100};
    EXPECT_TRUE(ring.push(noteOn, 3));  // still room for a short one
    EXPECT_EQ(drainAll(ring).size(), 4u);
    EXPECT_TRUE(ring.push(big.data(), big.size()));
}

TEST(MessageRing, AMessageThatDrainWhileRefusesStaysFirstInLine) {
    MessageRing ring;
    for (uint32_t seq = 0; seq < 5; ++seq) {
        const Bytes m = numbered(seq, 3);
        ASSERT_TRUE(ring.push(m.data(), m.size()));
    }
    uint32_t taken = 0;
    // Messages 0 and 1 are taken and 2 is refused; the refused one is not counted and must still
    // lead the rest.
    EXPECT_EQ(ring.drainWhile([&](const uint8_t*, std::size_t) { return taken < 2 ? (++taken, true) : false; }), 2u);
    const std::vector<Bytes> rest = drainAll(ring);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest.front(), numbered(2, 3));
}

TEST(MessageRing, AProducerAndAConsumerThreadPassEveryMessageInOrder) {
    MessageRing ring;
    constexpr uint32_t kCount = 200000;
    std::thread producer([&] {
        // seq advances only on a successful push, so a refused message is built again and retried.
        for (uint32_t seq = 0; seq < kCount;) {
            const Bytes m = numbered(seq, 1 + seq % 300);
            if (ring.push(m.data(), m.size()))
                ++seq;
            else
                std::this_thread::yield();
        }
    });
    uint32_t next = 0;
    bool inOrder = true;
    while (next < kCount) {
        ring.drain([&](const uint8_t* b, std::size_t n) {
            if (Bytes(b, b + n) != numbered(next, 1 + next % 300)) inOrder = false;
            ++next;
        });
    }
    // Joining before the loop above would hang: the producer would retry for ever on a full ring
    // that nobody drains.
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(ring.empty());
}

}  // namespace
}  // namespace tembrix::rt
