/*
 * Checks the millisecond clock that wraps at 32 bits: signed differences, a manual clock that
 * replaces the system's while a ScopedClock lives, and the return to the system clock afterwards.
 */
#include "platform/midi_services/clock.h"

#include <gtest/gtest.h>

namespace tembrix {
namespace {

TEST(Clock, DifferencesAreSignedAndRightAcrossTheWrap) {
    struct Case {
        uint32_t a, b;
        int32_t diff;
    };
    // 5 - 0xFFFFFFFB is 10 modulo 2^32; the reverse, read as signed, is -10.
    const Case cases[] = {
        {10, 3, 7},
        {3, 10, -7},
        {5, 0xFFFFFFFBu, 10},  // a is 10 ms after b, across the wrap
        {0xFFFFFFFBu, 5, -10},
        {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(msDiff(c.a, c.b), c.diff) << c.a << " - " << c.b;
}

TEST(Clock, AManualClockMovesOnlyWhenSleptYieldedOrAdvanced) {
    ManualClock clock(100, 2);
    ScopedClock use(clock);
    EXPECT_EQ(msClock(), 100u);
    EXPECT_EQ(msClock(), 100u);
    sleepMs(5);
    EXPECT_EQ(msClock(), 105u);
    yieldThread();
    EXPECT_EQ(msClock(), 107u);
    // Adding 2^32 - 1 equals going back by one: 107 becomes 106.
    clock.advance(0xFFFFFFFFu);  // wraps
    EXPECT_EQ(msClock(), 106u);
}

TEST(Clock, TheSystemClockIsBackOnceTheManualOneIsRemoved) {
    {
        ManualClock clock(0xABCDEF00u);
        ScopedClock use(clock);
        EXPECT_EQ(msClock(), 0xABCDEF00u);
    }
    uint32_t before = msClock();
    sleepMs(2);
    EXPECT_GE(msDiff(msClock(), before), 2);
    EXPECT_LT(msDiff(msClock(), before), 0x10000000);  // counts from process start
}

}  // namespace
}  // namespace tembrix
