#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(TimerConversion, TicksToNanosecondsForAnyFrequencyWithoutOverflow)
{
    const struct
    {
        uint64_t ticks, frequency, nanoseconds;
    } cases[] = {
        {15000, 10000000, 1500000},
        {0, 10000000, 0},
        {1, 3, 333333333},
        // 20 s of a nanosecond counter: ticks × 1e9 needs more than 64 bits.
        {20000000000ull, 1000000000, 20000000000ull},
        // An hour of a 10 MHz counter, and a year of a 3 GHz one.
        {36000000000ull, 10000000, 3600000000000ull},
        {94672800000000000ull, 3000000000ull, 31557600000000000ull},
        {UINT64_MAX, 1000000000, UINT64_MAX},
        {UINT64_MAX, 10000000, UINT64_MAX}, // beyond 64 bits: saturates
        {12345, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TicksToNanoseconds(c.ticks, c.frequency), c.nanoseconds) << c.ticks << " @ " << c.frequency;
}

TEST(TimerConversion, ClockTicksAreNanoseconds)
{
    EXPECT_EQ(GetHighResolutionTickFrequency(), 1000000000u);
    EXPECT_EQ(TicksToNanoseconds(123456789012ull), 123456789012ull);
}

TEST(TimerClock, MonotonicAndElapsedOfNowIsSmall)
{
    const uint64_t a = GetHighResolutionTicks();
    const uint64_t b = GetHighResolutionTicks();
    EXPECT_GE(b, a);
    EXPECT_GT(a, 0u);
    // Elapsed of the current value: far below a minute, never a wrapped
    // "negative" interval.
    EXPECT_LT(GetElapsedTicks(GetHighResolutionTicks()), 60ull * 1000000000ull);
}
