#pragma once
// The engine's file date: whole seconds since 1970-01-01 00:00 UTC as a 48-bit
// count split into a 16-bit high and a 32-bit low part, plus a 16-bit
// fraction of the second (in 1/65536 s, so that dates within one second stay
// ordered). The zero date is all fields 0.
//
// Threading: value type, any thread.
#include <cstddef>
#include <cstdint>

struct DateTime
{
    uint16_t secondsHigh = 0;
    uint16_t subSecond = 0;
    uint32_t secondsLow = 0;

    uint64_t GetSeconds() const { return uint64_t(secondsHigh) << 32 | secondsLow; }
    bool IsZero() const { return secondsHigh == 0 && subSecond == 0 && secondsLow == 0; }

    // From 100-ns ticks since 1601-01-01 (a Windows file time).
    static DateTime FromWindowsFileTime(uint64_t ticks);
    // From a POSIX time (a file's st_mtim).
    static DateTime FromUnixTime(int64_t seconds, int64_t nanoseconds);

    friend bool operator==(const DateTime& a, const DateTime& b)
    {
        return a.secondsHigh == b.secondsHigh && a.secondsLow == b.secondsLow && a.subSecond == b.subSecond;
    }
    friend bool operator!=(const DateTime& a, const DateTime& b) { return !(a == b); }
    friend bool operator<(const DateTime& a, const DateTime& b)
    {
        if (a.GetSeconds() != b.GetSeconds())
            return a.GetSeconds() < b.GetSeconds();
        return a.subSecond < b.subSecond;
    }
};
static_assert(sizeof(DateTime) == 8);
static_assert(offsetof(DateTime, secondsHigh) == 0 && offsetof(DateTime, subSecond) == 2 && offsetof(DateTime, secondsLow) == 4);

inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
inline constexpr uint64_t kFileTimeSecondsTo1970 = 11644473600ull;
