#pragma once
// The engine's 8-byte file time: seconds since 1970-01-01 00:00 UTC as a
// 48-bit number split into a 16-bit high and a 32-bit low part, plus a 16-bit
// sub-second part (low 16 bits of the 100-nanosecond ticks within the
// second). Zero by default; handlers that keep no times report zero.
// A plain value: any thread, no ownership, no errors.
#include <cstdint>

struct DateTime
{
    uint16_t highSeconds = 0;
    uint16_t fraction = 0;
    uint32_t lowSeconds = 0;

    uint64_t GetSeconds() const { return (static_cast<uint64_t>(highSeconds) << 32) | lowSeconds; }
    void SetSeconds(uint64_t seconds)
    {
        highSeconds = static_cast<uint16_t>(seconds >> 32);
        lowSeconds = static_cast<uint32_t>(seconds);
    }
    bool IsZero() const { return highSeconds == 0 && fraction == 0 && lowSeconds == 0; }
    friend bool operator==(const DateTime& a, const DateTime& b)
    {
        return a.highSeconds == b.highSeconds && a.fraction == b.fraction && a.lowSeconds == b.lowSeconds;
    }
};
static_assert(sizeof(DateTime) == 8, "file times are 8 bytes");
