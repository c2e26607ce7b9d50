// Compressed rotation curves: the time deltas and their quantisation, the
// two slope forms, the rotation header, wrap modes and path, random curves
// round-tripped within the quantisation, stored records that disagree with
// themselves, and the record's stored layout in every transfer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/AnimationClipCompressed.h"
#include "Runtime/Animation/clip/CompressedAnimationCurve.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

// Named, so that its helpers stay apart from the other suites of the unity build.
namespace compressedcurve
{
namespace
{
using QuatKey = KeyframeTpl<Quaternionf>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Keys taken as given, in the given order (AddKey would sort them and drop equal times).
AnimationCurveQuat MakeCurve(const std::vector<QuatKey>& keys)
{
    AnimationCurveQuat curve;
    // The keys start uninitialized, so the loop has to assign every index up to the new size.
    curve.ResizeUninitialized(int(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        curve.GetKey(int(i)) = keys[i];
    return curve;
}

// For tests that look at times alone: the values are all identity, and the times may be unsorted,
// equal, NaN or infinite.
AnimationCurveQuat CurveAtTimes(const std::vector<float>& times)
{
    std::vector<QuatKey> keys;
    for (float t : times)
        keys.push_back(QuatKey(t, kIdentity));
    return MakeCurve(keys);
}

std::vector<uint32_t> Deltas(const CompressedAnimationCurve& record)
{
    // Sized from the stored item count before unpacking, because UnpackInts gets a bare pointer
    // and cannot grow the vector.
    std::vector<uint32_t> deltas(record.m_Times.m_NumItems);
    EXPECT_TRUE(record.m_Times.UnpackInts(deltas.data()));
    return deltas;
}

AnimationCurveQuat Expand(const CompressedAnimationCurve& record)
{
    AnimationCurveQuat curve;
    VelkaStr path;
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which a function
    // with a result cannot do.
    EXPECT_TRUE(record.DecompressQuatCurve(curve, path));
    return curve;
}

// Four normal values divided by their length give a direction spread evenly over the unit sphere.
// A length below 0.001 is drawn again, so the division never blows up rounding errors.
Quaternionf UnitQuat(std::mt19937& random)
{
    std::normal_distribution<float> g;
    float q[4];
    float length = 0.0f;
    do
    {
        for (float& c : q)
            c = g(random);
        length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    } while (length < 1e-3f);
    return Quaternionf(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
}

// Indexes from the address of x, so it relies on x, y, z, w lying next to each other in that
// order; i must be 0 to 3.
float Component(const Quaternionf& q, int i) { return (&q.x)[i]; }

// Writes siblings in order as "name:type", with the children in braces, and a space after each
// node, the last one included. The expected text in the layout test has to keep those trailing
// spaces.
std::string DescribeTree(TypeTreeIterator it)
{
    std::string out;
    for (; !it.IsNull(); it = it.Next())
    {
        out += std::string(it.Name()) + ":" + it.Type();
        TypeTreeIterator children = it.Children();
        if (!children.IsNull())
            out += "{" + DescribeTree(children) + "}";
        out += " ";
    }
    return out;
}

// A plain vector copy, so that two byte arrays compare by size and content in one expectation.
std::vector<UInt8> Bytes(const PackedBitBytes& data) { return std::vector<UInt8>(data.begin(), data.end()); }

// Compares the packed fields themselves, not the expanded curves, so a difference that expansion
// would hide still shows. The floats must match exactly, since a transfer moves them without
// arithmetic.
void ExpectSameRecord(const CompressedAnimationCurve& a, const CompressedAnimationCurve& b, const char* what)
{
    EXPECT_EQ(a.m_Path, b.m_Path) << what;
    EXPECT_EQ(a.m_Times.m_NumItems, b.m_Times.m_NumItems) << what;
    EXPECT_EQ(a.m_Times.m_BitSize, b.m_Times.m_BitSize) << what;
    EXPECT_EQ(Bytes(a.m_Times.m_Data), Bytes(b.m_Times.m_Data)) << what;
    EXPECT_EQ(a.m_Values.m_NumItems, b.m_Values.m_NumItems) << what;
    EXPECT_EQ(Bytes(a.m_Values.m_Data), Bytes(b.m_Values.m_Data)) << what;
    EXPECT_EQ(a.m_Slopes.m_NumItems, b.m_Slopes.m_NumItems) << what;
    EXPECT_EQ(a.m_Slopes.m_Range, b.m_Slopes.m_Range) << what;
    EXPECT_EQ(a.m_Slopes.m_Start, b.m_Slopes.m_Start) << what;
    EXPECT_EQ(a.m_Slopes.m_BitSize, b.m_Slopes.m_BitSize) << what;
    EXPECT_EQ(Bytes(a.m_Slopes.m_Data), Bytes(b.m_Slopes.m_Data)) << what;
    EXPECT_EQ(a.m_PreInfinity, b.m_PreInfinity) << what;
    EXPECT_EQ(a.m_PostInfinity, b.m_PostInfinity) << what;
}
} // namespace

// Each row is packed and then expanded again. The deltas show what is stored, the bit size what
// the largest delta needs, and the expanded times what is lost.
TEST(CompressedAnimationCurve, TimesAreDeltasOfTruncatedHundredthsFromTheEarliestKey)
{
    struct Case
    {
        const char* what;
        std::vector<float> times;
        std::vector<uint32_t> deltas;
        int bits;
        std::vector<float> expanded;
    };
    // The time that the largest 32-bit delta expands to, about 42.9 million seconds, worked out in
    // double and rounded to float once.
    const float top = float(double(std::numeric_limits<uint32_t>::max()) * 0.01);
    // Take {0, 0.5, 1.25}: the hundredths are 0, 50 and 125, so the deltas are 0, 50 and 75, and
    // 75 needs 7 bits. For {1.0, 0.5} the second delta is 50 - 100, stored modulo 2^32; adding it
    // to 100 wraps back to 50, at the price of 32 bits per item. The float nearest 0.29 lies just
    // below it, and plain truncation would make it 28, not the expected 29. Both 1e30 and infinity
    // stop at the same top value, so the delta between them is 0.
    const Case cases[] = {
        {"gaps of 50 and 75", {0.0f, 0.5f, 1.25f}, {0, 50, 75}, 7, {0.0f, 0.5f, 1.25f}},
        {"truncated, not rounded", {0.129f}, {12}, 4, {0.12f}},
        {"negative times shift to 0", {-0.5f, 0.5f}, {0, 100}, 7, {0.0f, 1.0f}},
        {"a curve after 0 keeps its start", {2.0f, 2.5f}, {200, 50}, 8, {2.0f, 2.5f}},
        {"one float step below a hundredth counts as it", {0.29f, 0.57f, 1.0f}, {29, 28, 43}, 6, {0.29f, 0.57f, 1.0f}},
        {"keys within one hundredth share it", {0.001f, 0.005f}, {0, 0}, 0, {0.0f, 0.0f}},
        {"keys out of order wrap and come back", {1.0f, 0.5f}, {100, uint32_t(-50)}, 32, {1.0f, 0.5f}},
        {"NaN counts as 0", {0.0f, kNaN, 1.0f}, {0, 0, 100}, 7, {0.0f, 0.0f, 1.0f}},
        {"huge times stop at the top", {0.0f, 1e30f, kInf}, {0, 0xFFFFFFFFu, 0}, 32, {0.0f, top, top}},
        {"a huge negative start is bounded", {-1e30f, 0.0f}, {0, 0xFFFFFFFFu}, 32, {0.0f, top}},
        {"no keys", {}, {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve record;
        record.CompressQuatCurve(CurveAtTimes(c.times), VelkaStr("Root/Hips"));
        EXPECT_EQ(Deltas(record), c.deltas) << c.what;
        EXPECT_EQ(record.m_Times.m_BitSize, c.bits) << c.what;
        const AnimationCurveQuat expanded = Expand(record);
        // Fatal, because the loop below indexes the expected times by the expanded key count.
        ASSERT_EQ(expanded.GetKeyCount(), int(c.expanded.size())) << c.what;
        for (int i = 0; i < expanded.GetKeyCount(); ++i)
            EXPECT_FLOAT_EQ(expanded.GetKey(i).time, c.expanded[size_t(i)]) << c.what << " key " << i;
    }
}

// Three keys with equal tangents store 3 * 4 = 12 floats. One key whose in- and out-slope differ
// makes the whole record store both sets, 3 * 8 = 24.
TEST(CompressedAnimationCurve, SlopesAreSharedWhenEveryKeyHasEqualTangents)
{
    // The components span exactly -1 to 1, both reached in b, which is why the start is -1 and the
    // range 2 in both cases.
    const Quaternionf a(0.1f, -0.2f, 0.3f, -0.4f), b(1.0f, 0.5f, -1.0f, 0.0f), c(-0.7f, 0.7f, 0.2f, 0.9f);
    struct Case
    {
        const char* what;
        std::vector<QuatKey> keys;
        uint32_t items;
        // The slopes expected per key. In the second case in and out differ at the middle key
        // alone, the one with the broken tangent.
        std::vector<Quaternionf> in, out;
    };
    const Case cases[] = {
        {"equal in- and out-slopes: 4 per key",
         {QuatKey(0.0f, kIdentity, a, a), QuatKey(1.0f, kIdentity, b, b), QuatKey(2.0f, kIdentity, c, c)},
         12,
         {a, b, c},
         {a, b, c}},
        {"one broken tangent: 8 per key",
         {QuatKey(0.0f, kIdentity, a, a), QuatKey(1.0f, kIdentity, b, c), QuatKey(2.0f, kIdentity, c, c)},
         24,
         {a, b, c},
         {a, c, c}},
    };
    for (const Case& k : cases)
    {
        CompressedAnimationCurve record;
        record.CompressQuatCurve(MakeCurve(k.keys), VelkaStr());
        EXPECT_EQ(record.m_Slopes.m_NumItems, k.items) << k.what;
        EXPECT_EQ(record.m_Slopes.m_BitSize, kCompressedCurveSlopeBits) << k.what;
        EXPECT_EQ(record.m_Slopes.m_Start, -1.0f) << k.what;
        EXPECT_EQ(record.m_Slopes.m_Range, 2.0f) << k.what;

        // In-slopes x, y, z, w of every key first, then the out-slopes.
        std::vector<float> stored(k.items);
        ASSERT_TRUE(record.m_Slopes.UnpackFloats(stored.data(), int(k.items), 0));
        // Six bits give 63 steps over the range of 2, about 0.032 each. Slopes are rounded to the
        // nearest level, unlike times, so the error is at most half a step, about 0.016.
        const float step = 2.0f / 63.0f;
        for (size_t i = 0; i < k.in.size(); ++i)
            for (int j = 0; j < 4; ++j)
            {
                EXPECT_NEAR(stored[4 * i + size_t(j)], Component(k.in[i], j), step * 0.5f + 1e-6f) << k.what;
                if (k.items == 24)
                {
                    // The out-slopes begin after the 12 in-slope floats: y of key 1 is at 12 + 4 *
                    // 1 + 1 = 17.
                    EXPECT_NEAR(stored[12 + 4 * i + size_t(j)], Component(k.out[i], j), step * 0.5f + 1e-6f) << k.what;
                }
            }

        const AnimationCurveQuat expanded = Expand(record);
        ASSERT_EQ(expanded.GetKeyCount(), 3) << k.what;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
            {
                // With 12 stored values the expanded out-slope has to equal the in-slope, which
                // the first case states by giving the same list twice.
                EXPECT_NEAR(Component(expanded.GetKey(i).inSlope, j), Component(k.in[size_t(i)], j), step * 0.5f + 1e-6f) << k.what;
                EXPECT_NEAR(Component(expanded.GetKey(i).outSlope, j), Component(k.out[size_t(i)], j), step * 0.5f + 1e-6f) << k.what;
            }
    }
}

// When all slopes are one value the range is 0, and there is nothing to tell apart with bits. The
// items are still counted, 2 keys * 4 = 8, so a reader must not work out the item count from the
// byte count. Zero and 2.5 are both tried, as a result of 0 alone could also come from a value
// that was lost.
TEST(CompressedAnimationCurve, EqualSlopesStoreNoBitsAndExpandToThatValue)
{
    for (float slope : {0.0f, 2.5f})
    {
        const Quaternionf same(slope, slope, slope, slope);
        CompressedAnimationCurve record;
        record.CompressQuatCurve(MakeCurve({QuatKey(0.0f, kIdentity, same, same), QuatKey(0.5f, kIdentity, same, same)}), VelkaStr());
        EXPECT_EQ(record.m_Slopes.m_NumItems, 8u) << slope;
        EXPECT_EQ(record.m_Slopes.m_BitSize, 0) << slope;
        EXPECT_TRUE(record.m_Slopes.m_Data.empty()) << slope;
        const AnimationCurveQuat expanded = Expand(record);
        ASSERT_EQ(expanded.GetKeyCount(), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(expanded.GetKey(i).inSlope == same) << slope;
            EXPECT_TRUE(expanded.GetKey(i).outSlope == same) << slope;
        }
    }
    // A curve without keys stores empty vectors and expands to no keys.
    CompressedAnimationCurve empty;
    empty.CompressQuatCurve(AnimationCurveQuat(), VelkaStr("Empty"));
    EXPECT_EQ(empty.m_Slopes.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Values.m_NumItems, 0u);
    EXPECT_EQ(Expand(empty).GetKeyCount(), 0);
}

TEST(CompressedAnimationCurve, IdentityStoresHeader3AndExpandsToItself)
{
    CompressedAnimationCurve record;
    record.CompressQuatCurve(MakeCurve({QuatKey(0.0f, kIdentity)}), VelkaStr());
    // Fatal checks first, as the next lines read the first data byte and the first expanded key.
    // One rotation takes 4 bytes: 3 header bits and components of 9, 10 and 10 bits make 32.
    ASSERT_EQ(record.m_Values.m_NumItems, 1u);
    ASSERT_EQ(record.m_Values.m_Data.size(), 4u);
    // The header sits in the low three bits of the first byte; the bits above it already belong to
    // a component.
    EXPECT_EQ(record.m_Values.m_Data[0] & 7u, 3u);
    const Quaternionf back = Expand(record).GetKey(0).value;
    // The three small components come back within one 9- or 10-bit step.
    EXPECT_NEAR(back.x, 0.0f, 2.0f / 511.0f);
    EXPECT_NEAR(back.y, 0.0f, 2.0f / 1023.0f);
    EXPECT_NEAR(back.z, 0.0f, 2.0f / 1023.0f);
    // The largest component is rebuilt from the other three, so it comes out far closer to 1 than
    // their steps would suggest: errors of 0.004 enter it squared.
    EXPECT_NEAR(back.w, 1.0f, 1e-5f);
    // The sign has to survive too. The negated quaternion is the same rotation, but interpolating
    // towards it from a neighbouring key would take another way.
    EXPECT_GT(back.w, 0.0f);
}

TEST(CompressedAnimationCurve, PathAndWrapModesComeBackAndTheCacheIsDropped)
{
    AnimationCurveQuat source = MakeCurve({QuatKey(0.0f, kIdentity), QuatKey(1.0f, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f))});
    // Each of the three modes stands once before and once after the keys, and the two of a pair
    // always differ, so swapped fields would be noticed.
    const int modes[][2] = {
        {kCurveWrapPingPong, kCurveWrapLoop}, {kCurveWrapLoop, kCurveWrapClampForever}, {kCurveWrapClampForever, kCurveWrapPingPong}};
    for (const auto& m : modes)
    {
        source.SetPreInfinity(m[0]);
        source.SetPostInfinity(m[1]);
        CompressedAnimationCurve record;
        record.CompressQuatCurve(source, VelkaStr("Armature/Spine/Neck"));
        EXPECT_EQ(record.m_Path, "Armature/Spine/Neck");
        // The record holds the curve's internal mode, while SetPreInfinity and GetPreInfinity
        // speak in kCurveWrap values. The two sets are checked apart: the stored one here, the
        // public one after expansion.
        EXPECT_EQ(record.m_PreInfinity, source.GetPreInfinityMode());
        EXPECT_EQ(record.m_PostInfinity, source.GetPostInfinityMode());

        // A target that was evaluated over other keys must not answer from its cache.
        AnimationCurveQuat target = MakeCurve({QuatKey(0.0f, Quaternionf(1, 0, 0, 0)), QuatKey(5.0f, Quaternionf(1, 0, 0, 0))});
        // This evaluation is what fills the cache: it must happen before the expansion, and the
        // old keys must have x = 1, where the new ones have x near 0.
        EXPECT_FLOAT_EQ(target.Evaluate(0.25f).x, 1.0f);
        VelkaStr path = "stale";
        ASSERT_TRUE(record.DecompressQuatCurve(target, path));
        EXPECT_EQ(path, "Armature/Spine/Neck");
        EXPECT_EQ(target.GetPreInfinity(), m[0]);
        EXPECT_EQ(target.GetPostInfinity(), m[1]);
        EXPECT_EQ(target.GetKeyCount(), 2);
        // An answer from the old keys would be 1. The margin of 0.01 leaves room for the packed x,
        // which may be off by 2/511, about 0.004.
        EXPECT_LT(std::fabs(target.Evaluate(0.0f).x), 0.01f);
    }
}

// The clip's stored records go through this packing when no other codec is
// installed, as in the player.
TEST(CompressedAnimationCurve, TheClipsRecordsUseThisPackingByDefault)
{
    // Checked first and fatally, since with a codec installed the calls below would not exercise
    // this packing.
    ASSERT_EQ(GetRotationCurveCodec().compress, nullptr);
    QuaternionCurve source;
    source.path = "Armature/Hips";
    source.curve = MakeCurve({QuatKey(0.0f, kIdentity), QuatKey(0.5f, Quaternionf(0.0f, 0.0f, 1.0f, 0.0f))});
    StoredCompressedRotationCurve record;
    CompressRotationCurve(source, record);
    EXPECT_EQ(record.m_Path, "Armature/Hips");
    EXPECT_EQ(record.m_Times.m_NumItems, 2u);

    QuaternionCurve back;
    DecompressRotationCurve(record, back);
    EXPECT_EQ(back.path, "Armature/Hips");
    ASSERT_EQ(back.curve.GetKeyCount(), 2);
    // Half a second is 50 hundredths exactly, so the time returns without loss.
    EXPECT_FLOAT_EQ(back.curve.GetKey(1).time, 0.5f);
    EXPECT_NEAR(back.curve.GetKey(1).value.z, 1.0f, 0.01f);
}

TEST(CompressedAnimationCurve, HasNegativeTimeKeysLooksAtTheFirstKey)
{
    struct Case
    {
        std::vector<float> times;
        bool negative;
    };
    // The limit lies between 1e-6 and 2e-5 below zero, so a tiny rounding error does not count as
    // negative. In {0, -2} the later negative key is ignored, and a curve without keys has none.
    const Case cases[] = {{{-0.5f, 1.0f}, true}, {{-1e-6f, 1.0f}, false}, {{0.0f, -2.0f}, false}, {{}, false}, {{-2e-5f}, true}};
    // The trace prints 0 for the empty case, because times[0] does not exist there.
    for (const Case& c : cases)
        EXPECT_EQ(HasNegativeTimeKeys(CurveAtTimes(c.times)), c.negative) << (c.times.empty() ? 0.0f : c.times[0]);
}

// Two hundred curves of 1 to 90 keys are packed, expanded and packed again, with every bound
// derived from the step sizes rather than from recorded results.
TEST(CompressedAnimationCurve, RandomCurvesRoundTripWithinTheQuantisation)
{
    // A fixed seed repeats the same curves on each run with the same standard library, so the
    // round number in a failure message is enough to find the curve again.
    std::mt19937 random(19105);
    std::uniform_real_distribution<float> gap(0.0f, 0.7f);
    std::uniform_real_distribution<float> start(-1.5f, 3.0f);
    std::uniform_real_distribution<float> tangent(-4.0f, 4.0f);
    std::uniform_int_distribution<int> keyCount(1, 90);
    for (int round = 0; round < 200; ++round)
    {
        // Rounds 0, 3, 6 and so on draw separate out-slopes and must store 8 floats per key; the
        // others reuse the in-slope and must store 4.
        const bool broken = round % 3 == 0;
        std::vector<QuatKey> keys;
        float t = start(random);
        for (int i = keyCount(random); i > 0; --i)
        {
            const Quaternionf in(tangent(random), tangent(random), tangent(random), tangent(random));
            const Quaternionf out = broken ? Quaternionf(tangent(random), tangent(random), tangent(random), tangent(random)) : in;
            keys.push_back(QuatKey(t, UnitQuat(random), in, out));
            // The gap is never negative, so the first key is the earliest, which the shift below
            // depends on. It may be under 0.01, and then two keys can share a hundredth.
            t += gap(random);
        }
        const AnimationCurveQuat source = MakeCurve(keys);
        CompressedAnimationCurve record;
        record.CompressQuatCurve(source, VelkaStr("Bone"));
        ASSERT_EQ(record.m_Slopes.m_NumItems, (broken ? 8u : 4u) * keys.size()) << round;
        const AnimationCurveQuat expanded = Expand(record);
        ASSERT_EQ(expanded.GetKeyCount(), int(keys.size())) << round;

        // A curve that starts at -1.2 is moved by 1.2 to start at 0; one that starts at 2 stays
        // where it is, hence the minimum with 0.
        const double shift = std::min(0.0, double(keys[0].time));
        // The range is that of this record's own slopes, so the step differs by round: tangents of
        // -4 to 4 give at most 8 / 63, about 0.127.
        const double slopeStep = double(record.m_Slopes.m_Range) / 63.0;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            const QuatKey& a = keys[i];
            const QuatKey& b = expanded.GetKey(int(i));
            // Truncated to hundredths: at most one step early, never late.
            const double shifted = double(a.time) - shift;
            EXPECT_LE(double(b.time), shifted + 1e-5) << round << " key " << i;
            EXPECT_GT(double(b.time), shifted - 0.01 - 1e-5) << round << " key " << i;
            // Three components truncated to 9 or 10 bits (one step is 2/511 at
            // most), the largest rebuilt from them.
            const float dot = a.value.x * b.value.x + a.value.y * b.value.y + a.value.z * b.value.z + a.value.w * b.value.w;
            // No absolute value is taken, so a rotation that came back negated fails here although
            // it turns the same way.
            EXPECT_GT(dot, 0.9999f) << round << " key " << i;
            for (int j = 0; j < 4; ++j)
            {
                // The rebuilt component gathers the errors of the other three, none of which is
                // larger than it: about 3 * 2/511 = 0.012 at worst, so 0.015 covers all four.
                EXPECT_NEAR(Component(b.value, j), Component(a.value, j), 0.015f) << round << " key " << i;
                EXPECT_NEAR(Component(b.inSlope, j), Component(a.inSlope, j), slopeStep * 0.5 + 1e-5) << round << " key " << i;
                EXPECT_NEAR(Component(b.outSlope, j), Component(a.outSlope, j), slopeStep * 0.5 + 1e-5) << round << " key " << i;
            }
        }
        // Packing an expanded curve again stores the same times, so copies of a clip do not drift.
        CompressedAnimationCurve again;
        again.CompressQuatCurve(expanded, VelkaStr("Bone"));
        EXPECT_EQ(Deltas(again), Deltas(record)) << round;
        EXPECT_EQ(again.m_Slopes.m_NumItems, record.m_Slopes.m_NumItems) << round;
    }
}

// Every case starts from one valid record and damages it in a single respect. Expansion must
// return false, log exactly one error with the counts it found, and leave the target without keys.
TEST(CompressedAnimationCurve, StoredSizesThatDisagreeAreRefused)
{
    CompressedAnimationCurve good;
    const Quaternionf slope(0.5f, 0.0f, -0.5f, 1.0f);
    // Three keys, and each has equal in- and out-slopes, so the shared form applies: 12 slope
    // values beside 3 times and 3 rotations.
    good.CompressQuatCurve(
        MakeCurve({QuatKey(0.0f, kIdentity, slope, slope), QuatKey(0.5f, kIdentity), QuatKey(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f))}),
        VelkaStr("Hips"));
    ASSERT_EQ(good.m_Slopes.m_NumItems, 12u);
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*damage)(CompressedAnimationCurve&);
        const char* message;
    };
    // In the case with 0x40000000 times, a zero bit size lets any count pass without data, and 4
    // slopes per key make 2^32, which is 0 in 32 bits and would match the 0 slope values. In the
    // last three cases all the counts agree, and just the bit size or the byte count gives the
    // damage away, so the message shows the ordinary numbers.
    const Case cases[] = {
        {"a rotation missing",
         [](CompressedAnimationCurve& c) {
             c.m_Values.m_NumItems = 2;
             c.m_Values.m_Data.resize(8);
         },
         "Corrupt compressed rotation curve 'Hips': 3 times, 2 rotations, 12 slope values"},
        {"slope values of neither form", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 16; },
         "Corrupt compressed rotation curve 'Hips': 3 times, 3 rotations, 16 slope values"},
        {"slopes of a zero bit size claiming more keys",
         [](CompressedAnimationCurve& c) {
             c.m_Times.m_NumItems = 0x40000000u;
             c.m_Times.m_BitSize = 0;
             c.m_Times.m_Data.clear();
             c.m_Slopes = PackedFloatVector();
             c.m_Slopes.m_NumItems = 0;
         },
         "Corrupt compressed rotation curve 'Hips': 1073741824 times, 3 rotations, 0 slope values"},
        {"time bits above 32", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 40; },
         "Corrupt compressed rotation curve 'Hips': 3 times, 3 rotations, 12 slope values"},
        {"a slope byte short", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.pop_back(); },
         "Corrupt compressed rotation curve 'Hips': 3 times, 3 rotations, 12 slope values"},
        {"a rotation byte short", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.pop_back(); },
         "Corrupt compressed rotation curve 'Hips': 3 times, 3 rotations, 12 slope values"},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve bad = good;
        c.damage(bad);
        // Starts with four keys, so that the count of 0 below proves the refused expansion cleared
        // them.
        AnimationCurveQuat curve = CurveAtTimes({0.0f, 1.0f, 2.0f, 3.0f});
        VelkaStr path;
        // Created just before the call, so the comparison with a single message covers this
        // expansion alone.
        LogCapture log;
        EXPECT_FALSE(bad.DecompressQuatCurve(curve, path)) << c.what;
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(curve.GetKeyCount(), 0) << c.what;
    }
}

TEST(CompressedAnimationCurve, StoredLayoutInEveryTransfer)
{
    CompressedAnimationCurve record;
    // The first key's in- and out-slope differ, which forces the longer form: 2 keys * 8 = 16
    // slope values.
    const Quaternionf in(0.25f, 0.0f, 0.0f, 0.0f), out(-0.25f, 0.0f, 0.0f, 0.0f);
    AnimationCurveQuat curve = MakeCurve({QuatKey(0.0f, kIdentity, in, out), QuatKey(0.5f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), in, in)});
    curve.SetPostInfinity(kCurveWrapLoop);
    record.CompressQuatCurve(curve, VelkaStr("Root"));

    TypeTree tree;
    GenerateTypeTree(record, tree);
    EXPECT_STREQ(tree.Root().Type(), "CompressedAnimationCurve");
    // Names, types and order are all part of the stored format. The three vectors share one type
    // name but not their fields: the range and start belong to the slopes alone, and the rotations
    // have no bit size.
    EXPECT_EQ(
        DescribeTree(tree.Root().Children()),
        "m_Path:string{Array:Array{size:int data:char } } "
        "m_Times:PackedBitVector{m_NumItems:unsigned int m_Data:vector{Array:Array{size:int data:UInt8 } } m_BitSize:UInt8 } "
        "m_Values:PackedBitVector{m_NumItems:unsigned int m_Data:vector{Array:Array{size:int data:UInt8 } } } "
        "m_Slopes:PackedBitVector{m_NumItems:unsigned int m_Range:float m_Start:float m_Data:vector{Array:Array{size:int data:UInt8 } } "
        "m_BitSize:UInt8 } "
        "m_PreInfinity:int m_PostInfinity:int ");

    // Path "Root" (4 + 4), times 2 items of 6 bits (4 + 4 + 2 + 2 padded, 1 + 3),
    // rotations (4 + 4 + 8), slopes 16 items (4 + 4 + 4 + 4 + 12, 1 + 3), two wrap modes.
    SerializeByteArray bytes;
    WriteToBytes(record, bytes);
    EXPECT_EQ(bytes.size(), 8u + 16u + 16u + 32u + 8u);
    SInt32 post;
    // Copied out rather than read through a cast, as the position in the byte array need not suit
    // an SInt32. The post mode is the last field, hence the last four bytes, and kCurveWrapLoop is
    // stored there as kCurveRepeat.
    std::memcpy(&post, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(post, kCurveRepeat);

    // Both byte orders go through both ways of reading. The two have to give the same packed
    // fields, since neither may depend on how the record was written.
    for (bool swap : {false, true})
    {
        SerializeByteArray data;
        WriteToBytes(record, data, swap);
        CompressedAnimationCurve streamed;
        ReadFromBytes(streamed, data, swap);
        ExpectSameRecord(streamed, record, swap ? "streamed, swapped" : "streamed");

        SerializedFixture fixture;
        MakeFixture(record, fixture, swap);
        CompressedAnimationCurve safe;
        SafeReadFixture(safe, fixture);
        ExpectSameRecord(safe, record, swap ? "converting, swapped" : "converting");
    }
}
} // namespace compressedcurve
