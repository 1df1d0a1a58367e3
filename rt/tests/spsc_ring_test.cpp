/*
 * Tests that the ring of plain values keeps order between two threads that retry when it is full
 * or empty, and that it refuses a push at its capacity.
 */
#include "rt/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace tembrix::rt {
namespace {

TEST(SpscRing, AProducerAndAConsumerThreadPassEveryValueInOrder) {
    SpscRing<uint64_t> ring(64);
    EXPECT_EQ(ring.capacity(), 64u);
    constexpr uint64_t kValues = 200000;
    std::thread producer([&] {
        // v advances only after a successful push, so a full ring delays a value but does not drop
        // it.
        for (uint64_t v = 0; v < kValues;)
            if (ring.push(v)) ++v;
    });
    uint64_t expected = 0, value = 0;
    while (expected < kValues) {
        if (!ring.pop(value)) continue;
        ASSERT_EQ(value, expected);
        ++expected;
    }
    producer.join();
    EXPECT_FALSE(ring.pop(value));
}

TEST(SpscRing, RefusesWhenFull) {
    SpscRing<int> ring(3);  // 4
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.push(i));
    EXPECT_FALSE(ring.push(9));
    int v = -1;
    EXPECT_TRUE(ring.pop(v));
    EXPECT_EQ(v, 0);
    // The pop freed one slot: the fifth push has head 4, and 4 & 3 puts it at index 0.
    EXPECT_TRUE(ring.push(9));
}

}  // namespace
}  // namespace tembrix::rt
