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

// The generator as its definition states it: Marsaglia's xorshift128 with
// shifts (11, 8, 19) over x, y, z, w, the words seeded by the closed forms
// of the seeding recurrence.
struct ReferenceXorshift128
{
    uint32_t word[4];

    explicit ReferenceXorshift128(uint32_t seed)
    {
        word[0] = seed;
        word[1] = seed * 1812433253u + 1u;
        word[2] = seed * 88293849u + 1812433254u;
        word[3] = seed * 1790253981u + 1900727103u;
    }

    uint32_t Next()
    {
        uint32_t t = word[0] ^ (word[0] << 11);
        word[0] = word[1];
        word[1] = word[2];
        word[2] = word[3];
        word[3] = (word[3] ^ (word[3] >> 19)) ^ (t ^ (t >> 8));
        return word[3];
    }
};

const uint32_t kSeeds[] = {0u, 1u, 2u, 42u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
}

TEST(Rand, SequencesFollowTheRecurrence)
{
    // Seed 0 by hand: x = 0, so t = 0 and the first word is w ^ (w >> 19)
    // with w = 0x714ACB3F.
    ReferenceXorshift128 byHand(0);
    EXPECT_EQ(byHand.word[2], 0x6C078966u);
    EXPECT_EQ(byHand.word[3], 0x714ACB3Fu);
    EXPECT_EQ(byHand.Next(), 0x714ACB3Fu ^ (0x714ACB3Fu >> 19));
    Rand byDefault;
    EXPECT_EQ(byDefault.Get(), 0x714ACB3Fu ^ (0x714ACB3Fu >> 19));

    for (uint32_t seed : kSeeds)
    {
        Rand r(seed);
        ReferenceXorshift128 reference(seed);
        EXPECT_EQ(r.GetSeed(), seed);
        int mismatches = 0;
        for (int i = 0; i < 10000; ++i)
            mismatches += r.Get() != reference.Next();
        EXPECT_EQ(mismatches, 0) << seed;
        // Reseeding restarts the same sequence.
        r.SetSeed(seed);
        ReferenceXorshift128 again(seed);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.Get(), again.Next()) << seed;
    }
}

TEST(Rand, SeedOnlyUntilTheFirstDraw)
{
    Rand r(42);
    r.Get();
    EXPECT_EQ(r.GetSeed(), 42u * 1812433253u + 1u);
}

TEST(Rand, FloatAndByteConversions)
{
    struct Case
    {
        uint32_t value;
        uint32_t floatBits;
        uint8_t byte;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000, 0},    {0x00000001, 0x34000001, 0},    {0x00400000, 0x3F000001, 0x80}, {0x007FFFFF, 0x3F800000, 0xFF},
        {0x00800000, 0x00000000, 0x00}, {0xFFFFFFFF, 0x3F800000, 0xFF}, {0x12345678, 0x3ED159E2, 0x68}, {0x00FF8000, 0x3F7F0002, 0xFF},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloatBits(Rand::GetFloatFromInt(c.value)), c.floatBits) << std::hex << c.value;
        EXPECT_EQ(Rand::GetByteFromInt(c.value), c.byte) << std::hex << c.value;
    }
    for (uint32_t seed : kSeeds)
    {
        Rand r(seed);
        ReferenceXorshift128 reference(seed);
        for (int i = 0; i < 1000; ++i)
        {
            const uint32_t word = reference.Next();
            // The low 23 bits over 8388607, rounded to float: an exact
            // quotient is within one rounding of the stated product.
            const float viaQuotient = float(double(word & 0x7FFFFFu) / 8388607.0);
            const float drawn = r.GetFloat();
            ASSERT_EQ(FloatBits(drawn), FloatBits(Rand::GetFloatFromInt(word))) << seed << " draw " << i;
            ASSERT_NEAR(drawn, viaQuotient, 1e-7f) << seed << " draw " << i;
        }
    }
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

// Advancing lands where as many draws do, below and above the count where
// it stops stepping and across the largest power it keeps.
TEST(Rand, AdvanceEqualsThatManyDraws)
{
    const uint64_t counts[] = {0, 1, 2, 1023, 1024, 1025, 48750, 65535, 65536, 65537, 131072 + 4097, 300001};
    for (uint32_t seed : {0u, 5u, 0xDEADBEEFu})
        for (uint64_t n : counts)
        {
            Rand stepped(seed), advanced(seed);
            stepped.Get();
            advanced.Get();
            for (uint64_t i = 0; i < n; ++i)
                stepped.Get();
            advanced.Advance(n);
            for (int draw = 0; draw < 5; ++draw)
                ASSERT_EQ(advanced.Get(), stepped.Get()) << "seed " << seed << ", " << n << " steps";
        }
}

TEST(Rand, ScriptingGeneratorIsOneInstance) { EXPECT_EQ(&GetScriptingRand(), &GetScriptingRand()); }
