/*
 * Checks a float to 16-bit half conversion from two sides. One test feeds FloatToHalf a table of
 * inputs and compares exact bit patterns, signs included; the other reads the converter's lookup
 * tables directly, so a wrong entry shows up apart from the conversion that uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Color/Half.h"

namespace
{
// Builds inputs that have no plain literal, such as a NaN with a chosen mantissa. The copy through
// memcpy keeps the bits as given without breaking the aliasing rules.
float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
}

TEST(HalfConversion, TableBoundariesAndTruncation)
{
    // Example for 0.1f, which is 1.6 * 2^-4: the half exponent field is -4 + 15 = 11, giving
    // 0x2C00, and the mantissa 0.6 * 1024 = 614.4 is cut to 614 = 0x266, so the result is 0x2E66.
    const struct
    {
        float f;
        uint16_t expected;
        const char* what;
    } cases[] = {
        {0.0f, 0x0000, "zero"},
        {-0.0f, 0x8000, "negative zero"},
        {1.0f, 0x3C00, "one"},
        {-2.0f, 0xC000, "minus two"},
        {0.1f, 0x2E66, "mantissa truncated to ten bits"},
        {1.0f + 3.0f / 4096.0f, 0x3C00, "0.75 ulp truncates instead of rounding up"},
        {65504.0f, 0x7BFF, "largest half"},
        {65520.0f, 0x7BFF, "would round to infinity, truncates"},
        {65536.0f, 0x7C00, "exponent 16 overflows"},
        {1e30f, 0x7C00, "far overflow"},
        {-1e30f, 0xFC00, "negative overflow"},
        {std::ldexp(1.0f, -14), 0x0400, "smallest normal"},
        {std::ldexp(1.0f, -15), 0x0200, "largest exponent of the denormals"},
        {std::ldexp(1.0f, -24), 0x0001, "smallest denormal"},
        {std::ldexp(3.0f, -24), 0x0003, "denormal keeps its mantissa"},
        {std::ldexp(1.0f, -25), 0x0000, "below the denormals"},
        {-std::ldexp(1.0f, -25), 0x8000, "negative below the denormals"},
        {FromBits(0x7F800000u), 0x7C00, "infinity"},
        {FromBits(0xFF800000u), 0xFC00, "negative infinity"},
        {FromBits(0x7FC00000u), 0x7E00, "quiet NaN keeps its top mantissa bits"},
        {FromBits(0x7F800001u), 0x7C00, "NaN with zero top mantissa bits becomes infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToHalf(c.f), c.expected) << c.what;
}

TEST(HalfConversion, TablesBuiltPerExponentRange)
{
    const HalfConverter& converter = GetHalfConverter();
    // The index is the float's biased exponent: 113 means 113 - 127 = -14, the smallest normal
    // half. Shift 13 reduces 23 mantissa bits to 10, while 24 drops the whole mantissa. Index 255
    // uses 13 so that NaN bits survive.
    const struct
    {
        int index;
        uint16_t base;
        uint8_t shift;
    } cases[] = {
        {0, 0, 24},        {102, 0, 24},      {103, 0x0001, 23}, {112, 0x0200, 14}, {113, 0x0400, 13},
        {142, 0x7800, 13}, {143, 0x7C00, 24}, {254, 0x7C00, 24}, {255, 0x7C00, 13},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(converter.GetBase(c.index), c.base) << c.index;
        EXPECT_EQ(converter.GetShift(c.index), c.shift) << c.index;
    }
}
