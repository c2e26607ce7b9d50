#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/Misc/Rand.h"

namespace
{
uint32_t FloatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}
}

TEST(Rand, KnownSequences)
{
    struct Case { uint32_t seed; uint32_t expected[5]; };
    const Case cases[] = {
        {0, {0x714AC516, 0x714AC336, 0x215638C0, 0x06621CE6, 0x21270B49}},
        {1, {0xDBFFF5AA, 0x8BE31B0A, 0xACD72A7A, 0x883AF03A, 0xAC4C1632}},
        {42, {0xF3001C1B, 0xAE3578FA, 0x6556926B, 0x9C365C9B, 0x6F256BC2}},
        {0xDEADBEEF, {0xFA1E8DC5, 0x017C5091, 0x5FF379BB, 0xAE33CB1F, 0xA04D0BB9}},
        {0xFFFFFFFF, {0x0695A888, 0x56897250, 0x1235AF23, 0xB976FA78, 0x120CD436}},
    };
    for (const Case& c : cases)
    {
        Rand r(c.seed);
        EXPECT_EQ(r.GetSeed(), c.seed);
        for (uint32_t expected : c.expected)
            EXPECT_EQ(r.Get(), expected) << c.seed;
        // Reseeding restarts the same sequence.
        r.SetSeed(c.seed);
        EXPECT_EQ(r.Get(), c.expected[0]);
    }
    Rand byDefault;
    EXPECT_EQ(byDefault.Get(), 0x714AC516u);
}

TEST(Rand, SeedOnlyUntilTheFirstDraw)
{
    Rand r(42);
    r.Get();
    EXPECT_EQ(r.GetSeed(), 42u * 1812433253u + 1u);
}

TEST(Rand, FloatAndByteConversions)
{
    struct Case { uint32_t value; uint32_t floatBits; uint8_t byte; };
    const Case cases[] = {
        {0x00000000, 0x00000000, 0},
        {0x00000001, 0x34000001, 0},
        {0x00400000, 0x3F000001, 0x80},
        {0x007FFFFF, 0x3F800000, 0xFF},
        {0x00800000, 0x00000000, 0x00},
        {0xFFFFFFFF, 0x3F800000, 0xFF},
        {0x12345678, 0x3ED159E2, 0x68},
        {0x00FF8000, 0x3F7F0002, 0xFF},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloatBits(Rand::GetFloatFromInt(c.value)), c.floatBits) << std::hex << c.value;
        EXPECT_EQ(Rand::GetByteFromInt(c.value), c.byte) << std::hex << c.value;
    }
    Rand r(12345);
    const uint32_t expected[] = {0x3F163BD9, 0x3F66499A, 0x3F0852FF, 0x3F6A5D46};
    for (uint32_t bits : expected)
        EXPECT_EQ(FloatBits(r.GetFloat()), bits);
}

TEST(Rand, RangesHold)
{
    Rand r(7);
    for (int i = 0; i < 100000; ++i)
    {
        const float s = r.GetSignedFloat();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
    for (uint32_t seed : {1u, 2u, 3u})
    {
        Rand a(seed), b(seed);
        const float t = b.GetFloat();
        const float v = RandomFloatBetween(a, -3.0f, 5.0f);
        EXPECT_FLOAT_EQ(v, (1.0f - t) * 5.0f + t * -3.0f);
        EXPECT_GE(v, -3.0f);
        EXPECT_LE(v, 5.0f);
    }
}

TEST(Rand, ScriptingGeneratorIsOneInstance)
{
    EXPECT_EQ(&GetScriptingRand(), &GetScriptingRand());
}
