/*
 * Tests the arithmetic on whole human poses: add, subtract, blend, scale, mirror, masked copy and
 * reset. Poses are filled with seeded random values, passed through an operation and compared
 * either with a known original, with numbers worked out by hand, or with a plain blend written out
 * in the test. Masks choose the parts an operation may touch: bit 0 is the root, 1 to 52 the
 * muscles, 53 to 56 the goals, 57 and 58 the hands, and 59 to 65 the translations. Some
 * comparisons allow rounding and treat q and -q as equal, while the blend tests against the plain
 * form demand identical bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "Runtime/Animator/Runtime/HumanPoseOperations.h"

namespace
{
using math::float4;
using math::xform;

// Gives a pose in its initial state, with identity transforms and zero values, which several tests
// rely on as their starting point.
std::unique_ptr<HumanPose> NewPose()
{
    auto pose = std::make_unique<HumanPose>();
    HumanPoseInitialize(*pose);
    return pose;
}

// Four independent draws scaled to length 1, so that the result can serve as a rotation.
float4 RandomUnitQuat(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    float4 q(d(rng), d(rng), d(rng), d(rng));
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return q * (1.0f / n);
}

// Fills transforms, muscles, fingers and translations only. Scales are set to 1 and the w of
// translations to 0; goal weights, hints and the look-at keep what they had, so tests that need
// those set them themselves.
void Randomize(HumanPose& pose, std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    auto randomX = [&](xform& x) {
        x.t = float4(d(rng), d(rng), d(rng), 0);
        x.q = RandomUnitQuat(rng);
        x.s = float4(1, 1, 1, 1);
    };
    randomX(pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
        randomX(goal.m_X);
    for (float& v : pose.m_DoFArray)
        v = d(rng);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = d(rng);
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = d(rng);
    for (float4& t : pose.m_TDoFArray)
        t = float4(d(rng), d(rng), d(rng), 0);
}

// With a tolerance of 0 the values must be equal, though 0 and -0 still match; a NaN on either
// side fails.
void ExpectNear(const float4& a, const float4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

// Rotations compare up to sign.
void ExpectSameX(const xform& a, const xform& b, float tolerance)
{
    // A negative dot product means that a and b lie on opposite sides, so a is negated before its
    // components are compared.
    ExpectNear(a.t, b.t, tolerance, "t");
    const float dot = a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w;
    ExpectNear(dot < 0 ? -a.q : a.q, b.q, tolerance, "q");
    ExpectNear(a.s, b.s, tolerance, "s");
}

void ExpectSamePose(const HumanPose& a, const HumanPose& b, float tolerance)
{
    // Goal weights, hints and the look-at are not compared, so a match here says nothing about
    // them.
    ExpectSameX(a.m_RootX, b.m_RootX, tolerance);
    for (int g = 0; g < 4; ++g)
        ExpectSameX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, tolerance);
    for (int i = 0; i < 52; ++i)
        EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << i;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance) << i;
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance) << i;
    }
    for (int i = 0; i < 7; ++i)
        ExpectNear(a.m_TDoFArray[i], b.m_TDoFArray[i], tolerance, "tdof");
}

TEST(HumanPoseMask, BitsAboveTheLastTestFalse)
{
    HumanPoseMask mask;
    HumanPoseMaskAll(mask);
    // The 66 bits leave two for the last word, 64 and 65, which gives the value 3.
    EXPECT_EQ(mask.word2, 3u);
    EXPECT_TRUE(mask.test(0));
    EXPECT_TRUE(mask.test(53));
    EXPECT_TRUE(mask.test(65));
    // Fills the unused bits as well. Bit 95 is now really set in the word, so test must refuse it
    // by its number; 1000 and -1 lie outside the storage altogether.
    mask.word2 = ~0u;
    for (int bit : {66, 95, 1000, -1})
        EXPECT_FALSE(mask.test(bit)) << bit;
    HumanPoseMask feet;
    // Goal bits start at 53, so 53 is the left foot and 54 the right foot.
    feet.set(53);
    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(feet));
    EXPECT_FALSE(HumanPoseMaskHasRightFootGoal(feet));
    feet.set(54);
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(feet));
}

TEST(HumanPoseOperations, AddAfterSubAndBlendEndsRestorePoses)
{
    std::mt19937 rng(115);
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    for (int round = 0; round < 20; ++round)
    {
        auto a = NewPose(), b = NewPose(), d = NewPose(), sum = NewPose();
        Randomize(*a, rng);
        Randomize(*b, rng);
        // d holds what leads from b to a, so adding it to b must give a again, up to rounding.
        HumanPoseSub(*d, *a, *b);
        HumanPoseAdd(*sum, *b, *d);
        ExpectSamePose(*sum, *a, 1e-5f);

        auto blend = NewPose();
        HumanPoseCopy(*blend, *a);
        HumanPoseBlend(*blend, *b, 0.0f, all);
        // A tolerance of 0 demands that the end weights return the values of one pose without
        // rounding. The blend at 0 leaves a in place, so the blend at 1 starts from a as well.
        ExpectSamePose(*blend, *a, 0.0f);
        HumanPoseBlend(*blend, *b, 1.0f, all);
        ExpectSamePose(*blend, *b, 0.0f);
    }
}

// The blend against the plain per-part form (QuatNlerp for the rotations,
// w-weighted sums for the values) on random poses, weights and masks, with
// rotations on both sides of each other (a dot of -0 flips too): bit for bit.
TEST(HumanPoseOperations, BlendMatchesThePlainPerPartBlend)
{
    std::mt19937 rng(116);
    // The range leaves out 0 and 1, whose exact results the test above covers.
    std::uniform_real_distribution<float> weights(0.001f, 0.999f);
    // Comparing bytes also tells 0 from -0, which a comparison of floats would let pass.
    auto same = [](const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; };
    for (int round = 0; round < 400; ++round)
    {
        auto a = NewPose(), b = NewPose();
        Randomize(*a, rng);
        Randomize(*b, rng);
        // In these rounds the index is 1, so goal 1 of b becomes the exact negative of goal 1 of
        // a: the same rotation with a dot of about -1.
        if (round % 4 == 1)
            b->m_GoalArray[round % 4].m_X.q = -a->m_GoalArray[round % 4].m_X.q;
        if (round % 4 == 2)
        {
            // Orthogonal with a negative-zero dot: (-1 * 0) + (0 * 1) + ...
            a->m_RootX.q = float4(1, 0, 0, 0);
            b->m_RootX.q = float4(-0.0f, 1, 0, 0);
        }
        HumanPoseMask mask;
        HumanPoseMaskAll(mask);
        // Even rounds keep the full mask; odd rounds leave out each bit with a chance of about one
        // in three.
        if (round % 2 == 1)
            for (int bit = 0; bit < human::kMaskBitCount; ++bit)
                mask.set(bit, rng() % 3 != 0);
        const float w = weights(rng);
        SCOPED_TRACE(testing::Message() << "round " << round << " weight " << w);

        auto blended = NewPose(), plain = NewPose();
        // Both results start as copies of a, so parts outside the mask must still hold the values
        // of a at the end.
        HumanPoseCopy(*blended, *a);
        HumanPoseCopy(*plain, *a);
        HumanPoseBlend(*blended, *b, w, mask);

        // Transforms use p + (i - p) * w, while the single values below use i * w + p * keep. The
        // two forms are equal on paper but round differently, so neither can replace the other in
        // a test for identical bits.
        auto blendX = [&](xform& p, const xform& i, int bit) {
            if (!mask.test(bit))
                return;
            p.t = p.t + (i.t - p.t) * w;
            p.q = math::QuatNlerp(p.q, i.q, w);
            p.s = p.s + (i.s - p.s) * w;
        };
        const float keep = 1.0f - w;
        auto blendV = [&](float& p, float i, int bit) {
            if (mask.test(bit))
                p = i * w + p * keep;
        };
        blendX(plain->m_RootX, b->m_RootX, human::kMaskRootIndex);
        for (int g = 0; g < human::kLastGoal; ++g)
            blendX(plain->m_GoalArray[g].m_X, b->m_GoalArray[g].m_X, human::kMaskGoalStartIndex + g);
        for (int i = 0; i < human::kBodyDoFCount; ++i)
            blendV(plain->m_DoFArray[i], b->m_DoFArray[i], human::kMaskDoFStartIndex + i);
        for (int i = 0; i < human::kHandDoFCount; ++i)
        {
            // One mask bit governs all the values of a hand, unlike the body muscles, which have
            // one bit each.
            blendV(plain->m_LeftHandPose.m_DoFArray[i], b->m_LeftHandPose.m_DoFArray[i], human::kMaskLeftHand);
            blendV(plain->m_RightHandPose.m_DoFArray[i], b->m_RightHandPose.m_DoFArray[i], human::kMaskRightHand);
        }
        for (int i = 0; i < human::kTDoFCount; ++i)
        {
            // Only x, y and z are blended. The byte comparison at the end includes w, which must
            // keep its value.
            blendV(plain->m_TDoFArray[i].x, b->m_TDoFArray[i].x, human::kMaskTDoFStartIndex + i);
            blendV(plain->m_TDoFArray[i].y, b->m_TDoFArray[i].y, human::kMaskTDoFStartIndex + i);
            blendV(plain->m_TDoFArray[i].z, b->m_TDoFArray[i].z, human::kMaskTDoFStartIndex + i);
        }

        EXPECT_TRUE(same(&blended->m_RootX, &plain->m_RootX, sizeof(xform)));
        for (int g = 0; g < human::kLastGoal; ++g)
            EXPECT_TRUE(same(&blended->m_GoalArray[g].m_X, &plain->m_GoalArray[g].m_X, sizeof(xform))) << "goal " << g;
        EXPECT_TRUE(same(blended->m_DoFArray.begin(), plain->m_DoFArray.begin(), sizeof(float) * human::kBodyDoFCount));
        EXPECT_TRUE(same(blended->m_LeftHandPose.m_DoFArray.begin(), plain->m_LeftHandPose.m_DoFArray.begin(),
                         sizeof(float) * human::kHandDoFCount));
        EXPECT_TRUE(same(blended->m_RightHandPose.m_DoFArray.begin(), plain->m_RightHandPose.m_DoFArray.begin(),
                         sizeof(float) * human::kHandDoFCount));
        EXPECT_TRUE(same(blended->m_TDoFArray.begin(), plain->m_TDoFArray.begin(), sizeof(float4) * human::kTDoFCount));
    }
}

TEST(HumanPoseOperations, MaskedCopyTouchesOnlyMaskedParts)
{
    std::mt19937 rng(7);
    auto src = NewPose(), dst = NewPose();
    Randomize(*src, rng);
    // Randomize leaves the look-at alone, so it gets a value here that a wrong copy would carry
    // over.
    src->m_LookAtPosition = float4(1, 2, 3, 0);
    HumanPoseMask mask;
    mask.set(0);      // root
    mask.set(1 + 10); // muscle 10
    mask.set(53 + 2); // left hand goal
    mask.set(58);     // right hand values
    mask.set(59 + 4); // translation 4
    HumanPoseMaskedCopy(*dst, *src, mask);
    // The target poses start at identity, so an unmasked goal must still equal this.
    const xform identity;
    ExpectSameX(dst->m_RootX, src->m_RootX, 0);
    ExpectSameX(dst->m_GoalArray[2].m_X, src->m_GoalArray[2].m_X, 0);
    ExpectSameX(dst->m_GoalArray[0].m_X, identity, 0);
    // Mask bit 11 is muscle 10, because the root takes bit 0. The other muscles keep their initial
    // 0.
    for (int i = 0; i < 52; ++i)
        EXPECT_EQ(dst->m_DoFArray[i], i == 10 ? src->m_DoFArray[10] : 0.0f) << i;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(dst->m_LeftHandPose.m_DoFArray[i], 0.0f);
        EXPECT_EQ(dst->m_RightHandPose.m_DoFArray[i], src->m_RightHandPose.m_DoFArray[i]);
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dst->m_TDoFArray[i].x, i == 4 ? src->m_TDoFArray[4].x : 0.0f);
    ExpectNear(dst->m_LookAtPosition, float4(0, 0, 0, 0), 0, "look-at");

    // The full mask copies root and goals but never the look-at.
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    HumanPoseMaskedCopy(*dst, *src, all);
    ExpectSamePose(*dst, *src, 0);
    ExpectNear(dst->m_LookAtPosition, float4(0, 0, 0, 0), 0, "look-at");

    // HumanPoseApplyMask resets what the mask leaves out.
    HumanPoseApplyMask(*dst, mask);
    EXPECT_EQ(dst->m_DoFArray[11], 0.0f);
    EXPECT_EQ(dst->m_DoFArray[10], src->m_DoFArray[10]);
    ExpectSameX(dst->m_GoalArray[1].m_X, identity, 0);
}

TEST(HumanPoseOperations, RotationsAccumulateWithTheSignOfTheSum)
{
    auto acc = NewPose(), in = NewPose();
    // Accumulating needs rotations of all zeros. An identity left in the pose would count as one
    // more summand.
    HumanPoseZero(*acc);
    const float4 q = math::QuatNormalize(float4(0.2f, 0.3f, -0.1f, 0.9f));
    in->m_RootX.q = q;
    in->m_DoFArray[3] = 2.0f;
    HumanPoseWeightedAdd(*acc, *in, 0.5f);
    // The same rotation with the opposite sign. A plain sum would give 0.5q - 0.5q = 0; flipping
    // the second summand to the side of the sum gives q. The muscle has no such sign and simply
    // adds up to 2 * 0.5 + 2 * 0.5 = 2.
    in->m_RootX.q = -q;
    HumanPoseWeightedAdd(*acc, *in, 0.5f);
    ExpectNear(acc->m_RootX.q, q, 1e-6f, "accumulated");
    EXPECT_FLOAT_EQ(acc->m_DoFArray[3], 2.0f);

    // Zero + one pose at weight 1 + fill = that pose's rotations.
    auto one = NewPose();
    HumanPoseZero(*one);
    in->m_RootX.q = float4(0, 0, 0.6f, 0.8f);
    HumanPoseWeightedAdd(*one, *in, 1.0f);
    // With the full weight of 1 already accumulated, the fill may not change the rotations.
    HumanPoseFillRotationWeight(*one, 1.0f);
    ExpectNear(one->m_RootX.q, float4(0, 0, 0.6f, 0.8f), 1e-5f, "filled");
    ExpectNear(one->m_GoalArray[0].m_X.q, float4(0, 0, 0, 1), 1e-5f, "goal identity");

    // Blend halfway between q and -q is q.
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    auto pose = NewPose(), other = NewPose();
    pose->m_RootX.q = q;
    other->m_RootX.q = -q;
    HumanPoseBlend(*pose, *other, 0.5f, all);
    const float dot = pose->m_RootX.q.x * q.x + pose->m_RootX.q.y * q.y + pose->m_RootX.q.z * q.z + pose->m_RootX.q.w * q.w;
    // Either sign of q is a correct answer, hence the absolute value. Without the flip, the
    // halfway point between q and -q would be zero.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

TEST(HumanPoseOperations, ScaleAndAdditiveBlend)
{
    auto in = NewPose(), out = NewPose();
    in->m_RootX.t = float4(2, 4, 6, 0);
    in->m_RootX.q = float4(0, 0, 1, 0);
    in->m_DoFArray[0] = 3.0f;
    HumanPoseScale(*out, *in, 0.5f);
    ExpectNear(out->m_RootX.t, float4(1, 2, 3, 0), 1e-6f, "t");
    ExpectNear(out->m_RootX.q, float4(0, 0, 1, 0), 1e-5f, "q"); // w 0 keeps the half turn
    EXPECT_FLOAT_EQ(out->m_DoFArray[0], 1.5f);

    HumanPoseMask mask;
    // Bit 1 is muscle 0. Root and muscle 1 stay out, although the added pose has values in both.
    mask.set(1);
    auto pose = NewPose();
    pose->m_DoFArray[0] = 1.0f;
    pose->m_DoFArray[1] = 1.0f;
    in->m_DoFArray[1] = 5.0f;
    HumanPoseAdditiveBlend(*pose, *in, 0.5f, mask);
    // 1 + 3 * 0.5 = 2.5, whereas muscle 1 would have become 1 + 5 * 0.5 = 3.5 without the mask.
    EXPECT_FLOAT_EQ(pose->m_DoFArray[0], 2.5f);
    EXPECT_FLOAT_EQ(pose->m_DoFArray[1], 1.0f);
    ExpectNear(pose->m_RootX.t, float4(0, 0, 0, 0), 0, "root unmasked");
    // Weight 0 adds nothing, so the 2.5 from the first call stays.
    HumanPoseAdditiveBlend(*pose, *in, 0.0f, mask);
    EXPECT_FLOAT_EQ(pose->m_DoFArray[0], 2.5f);
}

TEST(HumanPoseOperations, MirrorSwapsSidesAndTwiceIsIdentity)
{
    std::mt19937 rng(3);
    auto pose = NewPose(), original = NewPose();
    Randomize(*pose, rng);
    HumanPoseCopy(*original, *pose);
    HumanPoseMirror(*pose);
    // Muscles on the body's middle either keep their value, like 0 and 12, or change sign, like 1
    // and 7. Paired muscles trade places unchanged: 18 with 26, 34 with 43. Exact comparison works
    // because mirroring these values only moves or negates them.
    EXPECT_EQ(pose->m_DoFArray[0], original->m_DoFArray[0]);
    EXPECT_EQ(pose->m_DoFArray[1], -original->m_DoFArray[1]);
    EXPECT_EQ(pose->m_DoFArray[7], -original->m_DoFArray[7]);
    EXPECT_EQ(pose->m_DoFArray[12], original->m_DoFArray[12]);
    EXPECT_EQ(pose->m_DoFArray[18], original->m_DoFArray[26]);
    EXPECT_EQ(pose->m_DoFArray[43], original->m_DoFArray[34]);
    EXPECT_EQ(pose->m_LeftHandPose.m_DoFArray[5], original->m_RightHandPose.m_DoFArray[5]);
    // Paired translations and goals swap sides too, and their x changes sign.
    EXPECT_EQ(pose->m_TDoFArray[3].x, -original->m_TDoFArray[4].x);
    EXPECT_EQ(pose->m_GoalArray[0].m_X.t.x, -original->m_GoalArray[1].m_X.t.x);
    HumanPoseMirror(*pose);
    // Mirroring twice may leave small rounding in the transforms, hence the tolerance.
    ExpectSamePose(*pose, *original, 1e-5f);
}

TEST(HumanPoseOperations, NaNMusclesStayInThoseMuscles)
{
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    auto pose = NewPose(), in = NewPose();
    // A NaN in one muscle may not spread to its neighbours, even where an operation handles
    // several values together. Muscle 21 beside it must still come out as 1 * 0.5 + 0 * 0.5 = 0.5.
    in->m_DoFArray[20] = std::nanf("");
    in->m_DoFArray[21] = 1.0f;
    HumanPoseBlend(*pose, *in, 0.5f, all);
    EXPECT_TRUE(std::isnan(pose->m_DoFArray[20]));
    EXPECT_FLOAT_EQ(pose->m_DoFArray[21], 0.5f);
    HumanPoseMirror(*pose);
    // The mirror moves muscle 20 to its partner 28, and the NaN has to travel with it. Muscle 20
    // receives the finite value of 28 in exchange.
    for (int i = 0; i < 52; ++i)
        EXPECT_EQ(std::isnan(pose->m_DoFArray[i]), i == 28) << i;
    EXPECT_FALSE(std::isnan(pose->m_RootX.q.w));
}

TEST(HumanPoseOperations, ClearAndZeroResetTransformsAndValues)
{
    std::mt19937 rng(1);
    auto pose = NewPose();
    Randomize(*pose, rng);
    // Neither reset touches goal weights, so this value must survive both calls.
    pose->m_GoalArray[1].m_WeightT = 0.7f;
    HumanPoseZero(*pose);
    // HumanPoseZero prepares a pose for accumulation: rotations become all zeros, which is no
    // valid rotation, while scales become 1. HumanPoseClear then restores identity transforms.
    ExpectNear(pose->m_RootX.q, float4(0, 0, 0, 0), 0, "zero q");
    ExpectNear(pose->m_GoalArray[3].m_X.s, float4(1, 1, 1, 1), 0, "zero s");
    HumanPoseClear(*pose);
    ExpectSameX(pose->m_GoalArray[3].m_X, xform(), 0);
    // The last element of each array shows that the reset reaches the end.
    EXPECT_EQ(pose->m_DoFArray[51], 0.0f);
    EXPECT_EQ(pose->m_RightHandPose.m_DoFArray[19], 0.0f);
    EXPECT_EQ(pose->m_GoalArray[1].m_WeightT, 0.7f);
}
} // namespace

// The four goal rotations blend together when all four are in the mask, each
// flipping on its own dot's sign bit; the translation values keep their w.
// Against QuatNlerp goal by goal, bit for bit, with the flips in every mix.
TEST(HumanPoseOperations, BlendFlipsEachGoalOnItsOwnAndKeepsTranslationW)
{
    std::mt19937 rng(117);
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    // Bit g of a case: goal g of in is the other side of the pose's goal g;
    // 16 sets goal 2 to a negative-zero dot.
    for (int flips : {0, 1, 2, 4, 8, 5, 10, 15, 16, 16 | 9})
    {
        // A value of 5 is binary 0101, so goals 0 and 2 lie opposite; 16 | 9 puts goals 0 and 3
        // opposite and gives goal 2 the negative-zero dot.
        SCOPED_TRACE(testing::Message() << "flips " << flips);
        auto a = NewPose(), b = NewPose();
        Randomize(*a, rng);
        Randomize(*b, rng);
        for (int g = 0; g < human::kLastGoal; ++g)
        {
            const float4 qa = a->m_GoalArray[g].m_X.q, qb = b->m_GoalArray[g].m_X.q;
            const bool opposite = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w < 0;
            // Negating qb changes the sign of the dot but not the rotation, so it is done only
            // where the random sign differs from the wanted one.
            if (opposite != (((flips >> g) & 1) != 0))
                b->m_GoalArray[g].m_X.q = -qb;
        }
        if (flips & 16)
        {
            // Every product -0, so the dot is -0 and not +0.
            a->m_GoalArray[2].m_X.q = float4(1, 0, 0, 0);
            b->m_GoalArray[2].m_X.q = float4(-0.0f, -0.6f, -0.64f, -0.48f);
        }
        auto blended = NewPose();
        HumanPoseCopy(*blended, *a);
        // The w values differ on purpose. If w were blended, the first would become -7 * 0.3 + 3 *
        // 0.7 = 0 instead of staying 3. They are set after the copy, as blended is the pose that
        // must keep them.
        for (int i = 0; i < human::kTDoFCount; ++i)
        {
            blended->m_TDoFArray[i].w = 3.0f + float(i);
            b->m_TDoFArray[i].w = -7.0f - float(i);
        }
        HumanPoseBlend(*blended, *b, 0.3f, all);
        for (int g = 0; g < human::kLastGoal; ++g)
        {
            // The reference reads a, which the blend leaves untouched, since blended no longer
            // holds its starting rotations.
            const float4 expected = math::QuatNlerp(a->m_GoalArray[g].m_X.q, b->m_GoalArray[g].m_X.q, 0.3f);
            EXPECT_EQ(std::memcmp(&blended->m_GoalArray[g].m_X.q, &expected, sizeof(float4)), 0) << "goal " << g;
        }
        for (int i = 0; i < human::kTDoFCount; ++i)
        {
            EXPECT_EQ(blended->m_TDoFArray[i].w, 3.0f + float(i)) << i;
            // The expected value is written in the same form as the blend, b * w + a * (1 - w),
            // because EXPECT_EQ allows no rounding difference.
            EXPECT_EQ(blended->m_TDoFArray[i].x, b->m_TDoFArray[i].x * 0.3f + a->m_TDoFArray[i].x * (1.0f - 0.3f)) << i;
        }
    }
}
