// Bit-packed vectors: bit patterns worked out by hand, quantisation steps,
// range adjustment, the quaternion layout, and unpackers refusing stored
// sizes that disagree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Meshes/PackedBitVector.h"

namespace
{
// Copies the packed bytes into a plain vector so that gtest can compare and print them against a
// hand-written list.
std::vector<UInt8> Bytes(const PackedBitBytes& data) { return std::vector<UInt8>(data.begin(), data.end()); }
} // namespace

TEST(PackedIntVector, BitSizeIsTheLargestValuesLengthAndItemZeroTakesTheLowBits)
{
    struct Case
    {
        std::vector<uint32_t> values;
        int bits;
        std::vector<UInt8> bytes;
    };
    // Item i starts at bit i * bits, low bits first. For {0, 5, 3} in three bits that is 0 + (5 <<
    // 3) + (3 << 6) = 40 + 192 = 232 = 0xE8, and the ninth bit needs a second byte, which is 0. A
    // row of zeros packs to no bytes at all and must still unpack to its item count.
    const Case cases[] = {
        {{0, 5, 3}, 3, {0xE8, 0x00}},
        {{0, 0, 0}, 0, {}},
        {{1, 0, 1, 1}, 1, {0x0D}},
        {{255, 1}, 8, {0xFF, 0x01}},
        {{65535, 2}, 16, {0xFF, 0xFF, 0x02, 0x00}},
        {{0x80000000u, 1}, 32, {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}},
        {{6, 7, 1}, 3, {0x7E, 0x00}},
        {{}, 0, {}},
    };
    for (const Case& c : cases)
    {
        PackedIntVector v;
        v.PackInts(c.values.data(), c.values.size());
        EXPECT_EQ(v.m_BitSize, c.bits) << c.values.size();
        EXPECT_EQ(v.m_NumItems, c.values.size());
        EXPECT_EQ(Bytes(v.m_Data), c.bytes) << "bits " << c.bits;
        // Filled with a value none of the cases holds, so that an item UnpackInts skips shows up.
        // This matters most for the all-zero row, where there are no bytes to read and the zeros
        // still have to be written.
        std::vector<uint32_t> back(c.values.size(), 0xDEADu);
        ASSERT_TRUE(v.UnpackInts(back.data()));
        EXPECT_EQ(back, c.values);
    }
    // The 16-bit forms pack the same stream.
    const uint16_t indices[] = {0, 5, 3};
    PackedIntVector v;
    v.PackInts(indices, 3);
    EXPECT_EQ(Bytes(v.m_Data), (std::vector<UInt8>{0xE8, 0x00}));
    uint16_t back[3] = {};
    ASSERT_TRUE(v.UnpackInts(back));
    EXPECT_EQ(back[1], 5);
    EXPECT_EQ(back[2], 3);
}

TEST(PackedFloatVector, QuantisesOverTheRangeRoundingHalfUp)
{
    const float values[] = {1.0f, 2.0f, 3.0f};
    PackedFloatVector v;
    v.PackFloats(values, 3, 12, 1, 2, false);
    EXPECT_EQ(v.m_Start, 1.0f);
    EXPECT_EQ(v.m_Range, 2.0f);
    EXPECT_EQ(v.m_BitSize, 2);
    // Items 0, 2, 3 in two bits each.
    EXPECT_EQ(Bytes(v.m_Data), (std::vector<UInt8>{0x38}));
    float back[3] = {};
    ASSERT_TRUE(v.UnpackFloats(back, 3, 12));
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[1], 2.3333333f);
    EXPECT_EQ(back[2], 3.0f);
}

// A zero range needs no bits: the value is held by m_Start alone and unpacking repeats it for
// m_NumItems items. The 12 bits asked for are dropped.
TEST(PackedFloatVector, IdenticalAndEmptyInputs)
{
    const float same[] = {4.5f, 4.5f, 4.5f, 4.5f};
    PackedFloatVector v;
    v.PackFloats(same, 1, 4, 4, 12, true);
    EXPECT_EQ(v.m_BitSize, 0);
    EXPECT_TRUE(v.m_Data.empty());
    EXPECT_EQ(v.m_NumItems, 4u);
    float back[4] = {};
    ASSERT_TRUE(v.UnpackFloats(back, 1, 4));
    for (float x : back)
        EXPECT_EQ(x, 4.5f);

    PackedFloatVector empty;
    empty.PackFloats(nullptr, 3, 12, 0, 8, false);
    // With no items the minimum keeps its starting value of +infinity and the maximum -infinity,
    // so the range, maximum less minimum, is -infinity. Code that reads m_Range has to expect this
    // for an empty vector.
    EXPECT_EQ(empty.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(empty.m_Data.empty());
}

TEST(PackedFloatVector, RangeAdjustmentFollowsLog2OfTheRange)
{
    struct Case
    {
        float low, high;
        int bits;
        int expected;
    };
    // With adjustment on, log2 of the range is added to the bits asked for: range 4 gives 8 + 2 =
    // 10, range 0.25 gives 8 - 2 = 6. A range of 3 has log2 of about 1.58, which counts as 2. The
    // last two rows meet the limits: 30 + 20 is held to 32, and 4 - 40 is held to 1.
    const Case cases[] = {
        {0.0f, 4.0f, 8, 10}, {0.0f, 0.25f, 8, 6},  {-1.0f, 1.0f, 8, 9},  {0.0f, 1.0f, 8, 8},
        {0.0f, 3.0f, 8, 10}, {0.0f, 1e6f, 30, 32}, {0.0f, 1e-12f, 4, 1},
    };
    for (const Case& c : cases)
    {
        const float values[] = {c.low, c.high};
        PackedFloatVector v;
        v.PackFloats(values, 2, 8, 1, c.bits, true);
        EXPECT_EQ(v.m_BitSize, c.expected) << c.low << ".." << c.high;
        EXPECT_EQ(v.m_Data.size(), (2 * size_t(c.expected) + 7) / 8);
    }
}

TEST(PackedFloatVector, RoundTripsWithinHalfAStepAtEveryBitSize)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3.0f, 5.0f);
    // With 97 items the last one ends inside a byte at bit sizes that are not a multiple of 8, so
    // the rounded-up byte count is tested too.
    std::vector<float> values(97);
    for (float& x : values)
        x = value(random);
    for (int bits = 1; bits <= 32; ++bits)
    {
        PackedFloatVector v;
        // All 97 floats form a single chunk, so the stride of 0 is never stepped over.
        v.PackFloats(values.data(), int(values.size()), 0, 1, bits, false);
        ASSERT_EQ(v.m_Data.size(), (values.size() * size_t(bits) + 7) / 8);
        std::vector<float> back(values.size());
        ASSERT_TRUE(v.UnpackFloats(back.data(), int(back.size()), 0));
        // The shift is done in 64 bits because at 32 bits a 32-bit 1 would be shifted by its whole
        // width. The 1e-6 added below covers float rounding: at 32 bits the step is about 2e-9,
        // far finer than a float near 5 can show.
        const double step = double(v.m_Range) / double((uint64_t(1) << bits) - 1);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_LE(std::fabs(double(back[i]) - double(values[i])), step * 0.5 + 1e-6) << "bits " << bits << " item " << i;
    }
}

TEST(PackedFloatVector, StridedChunksAndPartialUnpacks)
{
    // Three chunks of two floats in a 12-byte stride (the third float is skipped).
    const float interleaved[] = {0.0f, 1.0f, 99.0f, 2.0f, 3.0f, 99.0f, 4.0f, 5.0f, 99.0f};
    PackedFloatVector v;
    v.PackFloats(interleaved, 2, 12, 3, 16, false);
    EXPECT_EQ(v.m_NumItems, 6u);
    EXPECT_EQ(v.m_Range, 5.0f);

    float out[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Starts at item 2 and asks for -1 chunks, meaning all that remain: (6 - 2) / 2 = 2 chunks.
    // The floats between chunks and after the last one must keep their -1. The start counts items,
    // not chunks, as the read of item 5 below shows.
    ASSERT_TRUE(v.UnpackFloats(out, 2, 12, 2, -1));
    EXPECT_NEAR(out[0], 2.0f, 1e-4f);
    EXPECT_NEAR(out[1], 3.0f, 1e-4f);
    EXPECT_EQ(out[2], -1.0f);
    EXPECT_NEAR(out[3], 4.0f, 1e-4f);
    EXPECT_NEAR(out[4], 5.0f, 1e-4f);
    EXPECT_EQ(out[6], -1.0f);
    float one[1] = {};
    ASSERT_TRUE(v.UnpackFloats(one, 1, 4, 5, 1));
    EXPECT_NEAR(one[0], 5.0f, 1e-4f);
}

TEST(PackedVectors, UnpackersRefuseStoredSizesThatDisagree)
{
    const float values[] = {0.0f, 1.0f, 2.0f, 3.0f};
    PackedFloatVector good;
    good.PackFloats(values, 4, 16, 1, 8, false);
    struct Case
    {
        const char* what;
        uint32_t items;
        int bits;
        int extraBytes;
    };
    const Case cases[] = {
        {"bit size above 32", 4, 33, 0},
        {"a byte missing", 4, 8, -1},
        {"a byte too many", 4, 8, 1},
        {"more items than bytes", 5, 8, 0},
        {"items wrapping 32 bits times the bit size", 0x80000000u, 16, 0},
    };
    // The good vector holds four items of 8 bits in 4 bytes, and each row changes a copy of it. An
    // unpacker has to compare the sizes before it writes, so the first output must keep its filler
    // as well as the call returning false.
    for (const Case& c : cases)
    {
        PackedFloatVector f = good;
        f.m_NumItems = c.items;
        f.m_BitSize = UInt8(c.bits);
        f.m_Data.resize(size_t(int(f.m_Data.size()) + c.extraBytes));
        float out[4] = {-7, -7, -7, -7};
        // The chunk count of 4 matches the size of out, whatever m_NumItems claims.
        EXPECT_FALSE(f.UnpackFloats(out, 1, 4, 0, 4)) << c.what;
        EXPECT_EQ(out[0], -7.0f) << c.what;

        PackedIntVector i;
        i.m_NumItems = c.items;
        i.m_BitSize = UInt8(c.bits);
        i.m_Data = f.m_Data;
        uint32_t ints[4] = {7, 7, 7, 7};
        // UnpackInts takes no output size and goes by m_NumItems, so the row with 0x80000000 items
        // is not run against this four-element array.
        if (c.items <= 5)
        {
            EXPECT_FALSE(i.UnpackInts(ints)) << c.what;
        }
        EXPECT_EQ(ints[0], 7u) << c.what;
    }
    // Asking past the stored items.
    float out[8];
    // Items 2 to 4 are asked for, but the last stored item is 3. The next call starts at 5, past
    // the end, where "all that remain" would be 4 - 5 = -1 items.
    EXPECT_FALSE(good.UnpackFloats(out, 1, 4, 2, 3));
    EXPECT_FALSE(good.UnpackFloats(out, 1, 4, 5, -1));

    // Two quaternions at 4 bytes each need 8 bytes, so 7 must be refused.
    PackedQuatVector q;
    q.m_NumItems = 2;
    q.m_Data.resize(7);
    Quaternionf quats[2];
    EXPECT_FALSE(q.UnpackQuats(quats));
}

TEST(PackedQuatVector, FlagsThenTheOtherComponentsAfterTheLargest)
{
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    PackedQuatVector v;
    v.PackQuats(&identity, 1);
    ASSERT_EQ(v.m_Data.size(), 4u);
    uint32_t word = uint32_t(v.m_Data[0]) | uint32_t(v.m_Data[1]) << 8 | uint32_t(v.m_Data[2]) << 16 | uint32_t(v.m_Data[3]) << 24;
    // The two lowest bits give the index of the largest component, here 3 for w, and bit 2 is its
    // sign, clear for positive.
    EXPECT_EQ(word & 7u, 3u);
    // Components are mapped from -1..1 onto the whole field, so 0 lands at 0.5 * 511 = 255.5 and
    // is stored as 255. The half goes down here, whereas PackFloats rounds it up.
    EXPECT_EQ((word >> 3) & 0x1FFu, 255u);  // x, 9 bits: the component after w
    EXPECT_EQ((word >> 12) & 0x3FFu, 511u); // y
    EXPECT_EQ((word >> 22) & 0x3FFu, 511u); // z
    Quaternionf back;
    ASSERT_TRUE(v.UnpackQuats(&back));
    // Zero does not survive exactly: 255 / 511 * 2 - 1 = -1 / 511 = -0.001957, and the 10-bit
    // fields give -1 / 1023. The largest component is not stored but rebuilt as the square root of
    // 1 less the other squares, hence a w just under 1.
    EXPECT_NEAR(back.x, -0.0019569f, 1e-7f);
    EXPECT_NEAR(back.y, -0.0009775f, 1e-7f);
    EXPECT_NEAR(back.z, -0.0009775f, 1e-7f);
    EXPECT_NEAR(back.w, 0.9999971f, 1e-7f);

    // A negative largest component keeps its sign; the first of equal ones wins.
    const Quaternionf others[] = {{0.0f, -1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f, 0.5f}};
    // Packing again replaces the earlier contents: 12 bytes for three quaternions, not 16.
    v.PackQuats(others, 3);
    ASSERT_EQ(v.m_Data.size(), 12u);
    EXPECT_EQ(v.m_Data[0] & 7u, 1u | 4u);
    EXPECT_EQ(v.m_Data[4] & 7u, 0u);
    EXPECT_EQ(v.m_Data[8] & 7u, 4u);
    Quaternionf unpacked[3];
    ASSERT_TRUE(v.UnpackQuats(unpacked));
    EXPECT_NEAR(unpacked[0].y, -1.0f, 1e-3f);
    EXPECT_NEAR(unpacked[2].x, -0.5f, 2e-3f);

    std::mt19937 random(3);
    std::normal_distribution<float> g;
    std::vector<Quaternionf> quats(50);
    for (Quaternionf& q : quats)
    {
        q = Quaternionf(g(random), g(random), g(random), g(random));
        // The inputs must have unit length, since the dropped component is worked out from that.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }
    v.PackQuats(quats.data(), quats.size());
    std::vector<Quaternionf> round(quats.size());
    ASSERT_TRUE(v.UnpackQuats(round.data()));
    // Components are compared with their signs, so a quaternion that came back negated would fail
    // although it is the same rotation. The coarsest field has a step of 2 / 511, about 0.0039,
    // which fits inside the tolerance of 0.005.
    for (size_t i = 0; i < quats.size(); ++i)
    {
        EXPECT_NEAR(round[i].x, quats[i].x, 5e-3f) << i;
        EXPECT_NEAR(round[i].y, quats[i].y, 5e-3f) << i;
        EXPECT_NEAR(round[i].z, quats[i].z, 5e-3f) << i;
        EXPECT_NEAR(round[i].w, quats[i].w, 5e-3f) << i;
    }
}
