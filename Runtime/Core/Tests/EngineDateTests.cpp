/*
 * Checks the conversion of Windows file times and POSIX times into DateTime, which holds 48 bits
 * of seconds since 1970 in two parts and a fraction in units of 1/65536 second. Both sources must
 * give equal values for the same instant, and comparison must follow time.
 */
#include "Runtime/Core/Utilities/EngineDate.h"

#include <gtest/gtest.h>

TEST(UtilitiesEngineDate, FromWindowsFileTime)
{
    struct Case
    {
        uint64_t ticks;
        uint64_t seconds;
        uint16_t subSecond;
    };
    const uint64_t epoch = kFileTimeSecondsTo1970 * kFileTimeTicksPerSecond; // 1970-01-01 in 100-ns ticks
    // The fraction is ticks * 65536 / 10000000, rounded down: 2500000 gives 16384, and 9999999
    // gives 65535 rather than carrying into the next second.
    const Case cases[] = {
        {epoch, 0, 0},
        {epoch + 5000000, 0, 32768}, // half a second
        {epoch + 9999999, 0, 65535},
        {epoch + 1700000000ull * 10000000 + 2500000, 1700000000, 16384},
        // Past 2106: the seconds need more than 32 bits.
        {epoch + 0x123456789ull * 10000000, 0x123456789ull, 0},
    };
    for (const Case& c : cases)
    {
        DateTime d = DateTime::FromWindowsFileTime(c.ticks);
        EXPECT_EQ(d.GetSeconds(), c.seconds) << c.ticks;
        EXPECT_EQ(d.secondsLow, static_cast<uint32_t>(c.seconds));
        // For 0x123456789 seconds the high part is 1 and the low part 0x23456789.
        EXPECT_EQ(d.secondsHigh, static_cast<uint16_t>(c.seconds >> 32));
        EXPECT_EQ(d.subSecond, c.subSecond) << c.ticks;
    }
    EXPECT_TRUE(DateTime().IsZero());
    EXPECT_FALSE(DateTime::FromWindowsFileTime(epoch + kFileTimeTicksPerSecond).IsZero());
}

TEST(UtilitiesEngineDate, DatesWithinASecondStayOrderedAndPosixTimesAgree)
{
    const uint64_t epoch = kFileTimeSecondsTo1970 * kFileTimeTicksPerSecond;
    DateTime previous = DateTime::FromWindowsFileTime(epoch + 42 * kFileTimeTicksPerSecond);
    // Steps that a remainder taken modulo 65536 would put out of order.
    for (uint64_t ticks = 65536; ticks < kFileTimeTicksPerSecond; ticks += 65536)
    {
        DateTime d = DateTime::FromWindowsFileTime(epoch + 42 * kFileTimeTicksPerSecond + ticks);
        // Each step adds about 429 fraction units, so strict order is expected.
        EXPECT_TRUE(previous < d) << ticks;
        previous = d;
    }
    EXPECT_TRUE(previous < DateTime::FromWindowsFileTime(epoch + 43 * kFileTimeTicksPerSecond));

    EXPECT_EQ(DateTime::FromUnixTime(1700000000, 250000000), DateTime::FromWindowsFileTime(epoch + 1700000000ull * 10000000 + 2500000));
    // Nanoseconds beyond one second carry over: 10 s plus 1.5 s equals 11.5 s.
    EXPECT_EQ(DateTime::FromUnixTime(10, 1500000000), DateTime::FromUnixTime(11, 500000000));
    // The high part outranks the low part.
    EXPECT_TRUE(DateTime::FromUnixTime(0xFFFFFFFFll, 999999999) < DateTime::FromUnixTime(0x100000000ll, 0));
}
