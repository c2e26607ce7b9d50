#pragma once
// Float to 16-bit half conversion through two exponent-indexed tables. The
// mantissa is truncated, not rounded. Any thread: the process-wide tables are
// built once, on the first conversion, and never freed.
#include <cstdint>

class HalfConverter
{
public:
    HalfConverter();

    uint16_t Convert(float f) const
    {
        uint32_t x;
        __builtin_memcpy(&x, &f, sizeof(x));
        const uint32_t k = (x >> 23) & 0xFF;
        return uint16_t(((x >> 16) & 0x8000) | m_Base[k] | ((x & 0x7FFFFF) >> m_Shift[k]));
    }

    uint16_t GetBase(int exponent) const { return m_Base[exponent]; }
    uint8_t GetShift(int exponent) const { return m_Shift[exponent]; }

private:
    uint16_t m_Base[256];
    uint8_t m_Shift[256];
};

const HalfConverter& GetHalfConverter();

inline uint16_t FloatToHalf(float f) { return GetHalfConverter().Convert(f); }
