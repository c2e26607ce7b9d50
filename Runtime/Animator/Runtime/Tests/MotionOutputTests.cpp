/*
 * Checks how motion outputs are accumulated, blended, copied, reset and turned into per-frame
 * deltas. MakeOutput supplies a source with known values, and each test applies an operation and
 * compares the fields it should touch or leave alone. Weighted accumulation runs in a fixed order:
 * MotionOutputClear, one or more MotionOutputAdd calls, then MotionOutputBlendEnd with the weight
 * sum. MotionOutputBlend and MotionOutputCopy instead work on an output that already holds valid
 * rotations, here one set up by MotionOutputReset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/Runtime/MotionOutput.h"

namespace
{
using math::float4;
using math::xform;

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    HumanPoseMaskAll(mask);
    return mask;
}

// Takes radians; the quaternion stores half the angle, so Yaw(1) is about (0, 0.479, 0, 0.878).
float4 Yaw(float angle) { return float4(0, std::sin(angle * 0.5f), 0, std::cos(angle * 0.5f)); }

// The scalar fields get different values, so a mix-up between two of them shows. The previous
// motion transform is left as constructed.
MotionOutput MakeOutput(float angle)
{
    MotionOutput o;
    o.m_DeltaTime = 0.5f;
    o.m_Velocity = float4(1, 2, 3, 0);
    o.m_AngularVelocity = float4(0, 4, 0, 0);
    o.m_GravityWeight = 0.8f;
    o.m_PivotWeight = 0.6f;
    for (xform* x : {&o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_PrevRootX, &o.m_LeftFootX, &o.m_RightFootX, &o.m_TargetX})
    {
        x->t = float4(0.5f, 1, -1, 0);
        x->q = Yaw(angle);
    }
    o.m_LeftFootSpeedT = 1;
    o.m_LeftFootSpeedQ = 2;
    o.m_RightFootSpeedT = 3;
    o.m_RightFootSpeedQ = 4;
    return o;
}

void ExpectQuat(const float4& q, const float4& e, float tolerance = 1e-5f)
{
    // q and -q are the same rotation.
    const float sign = q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x * sign, e.x, tolerance);
    EXPECT_NEAR(q.y * sign, e.y, tolerance);
    EXPECT_NEAR(q.z * sign, e.z, tolerance);
    EXPECT_NEAR(q.w * sign, e.w, tolerance);
}

float4 Normalized(const float4& q)
{
    // The length must not be zero; with weights up to 1 the blended w used here stays positive.
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / l, q.y / l, q.z / l, q.w / l);
}

TEST(MotionOutput, WeightedAccumulationEndsWithTheMissingWeightAsIdentity)
{
    const HumanPoseMask mask = FullMask();
    const MotionOutput src = MakeOutput(1.0f);
    struct Case
    {
        float weight;
    } cases[] = {{1.0f}, {0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        MotionOutput acc;
        // Clearing sets rotations to all zeros, not to the identity, so that the weighted sum
        // starts from nothing.
        MotionOutputClear(acc);
        MotionOutputAdd(acc, src, c.weight, true, true, mask);
        MotionOutputBlendEnd(acc, true, true, mask, c.weight);
        // At weight 0.25 the velocity is 2 * 0.25 = 0.5, while the gravity weight below returns to
        // 0.2 / 0.25 = 0.8.
        EXPECT_NEAR(acc.m_Velocity.y, 2 * c.weight, 1e-6f);
        EXPECT_NEAR(acc.m_AngularVelocity.y, 4 * c.weight, 1e-6f);
        EXPECT_NEAR(acc.m_GravityWeight, 0.8f, 1e-6f) << "divided by the weight sum";
        EXPECT_NEAR(acc.m_PivotWeight, 0.6f, 1e-6f);
        EXPECT_NEAR(acc.m_MotionX.t.x, 0.5f * c.weight, 1e-6f) << "translations stay weighted sums";
        // w = c.weight q + (0, 0, 0, 1 - c.weight), normalised.
        const float4 q = Yaw(1.0f);
        // For weight 0.25 this is (0, 0.120, 0, 0.969) before normalising, a small turn toward the
        // source.
        const float4 expected = Normalized(float4(0, q.y * c.weight, 0, q.w * c.weight + (1 - c.weight)));
        for (const xform* x : {&acc.m_MotionX, &acc.m_MotionStopX, &acc.m_PrevRootX, &acc.m_TargetX, &acc.m_LeftFootX, &acc.m_RightFootX})
            ExpectQuat(x->q, expected);
        EXPECT_EQ(acc.m_LeftFootSpeedT, 1.0f) << "foot speeds take the larger value";
        EXPECT_EQ(acc.m_RightFootSpeedQ, 4.0f);
    }
}

TEST(MotionOutput, OppositeSignsOfOneRotationAddUp)
{
    const HumanPoseMask mask = FullMask();
    MotionOutput a = MakeOutput(0.6f), b = MakeOutput(0.6f);
    // The same rotation with its sign flipped. Adding the two halves as they are would cancel to
    // zero, so the sum has to bring them to one sign first.
    b.m_MotionX.q = -b.m_MotionX.q;
    MotionOutput acc;
    MotionOutputClear(acc);
    MotionOutputAdd(acc, a, 0.5f, true, false, mask);
    MotionOutputAdd(acc, b, 0.5f, true, false, mask);
    MotionOutputBlendEnd(acc, true, false, mask, 1.0f);
    ExpectQuat(acc.m_MotionX.q, Yaw(0.6f));
}

TEST(MotionOutput, ARotationThatSumsToZeroEndsAsTheIdentity)
{
    const HumanPoseMask mask = FullMask();
    MotionOutput acc;
    MotionOutputClear(acc);
    // A full weight sum with nothing added leaves all-zero rotations.
    MotionOutputAdd(acc, MakeOutput(0.3f), 0.0f, true, true, mask);
    // The stated weight sum is 1, so no identity share is filled in and the length stays zero.
    // Normalising that would divide by zero, so the identity has to be put in its place.
    MotionOutputBlendEnd(acc, true, true, mask, 1.0f);
    for (const xform* x : {&acc.m_MotionX, &acc.m_MotionStartX, &acc.m_PrevRootX, &acc.m_LeftFootX})
    {
        EXPECT_EQ(x->q.x, 0.0f);
        EXPECT_EQ(x->q.w, 1.0f);
    }
}

TEST(MotionOutput, MaskAndFlagsChooseTheGroups)
{
    MotionOutput src = MakeOutput(0.4f);
    struct Case
    {
        const char* name;
        bool rootMotion, human;
        // Bits to set in the mask, with -1 as padding. The cases show bit 0 selecting the root, 53
        // the left foot and 54 the right foot.
        int bits[3];
        // Velocities come with root motion, or with human when the root bit is set. The motion
        // transform needs root motion, and the pivot and foot speeds need only human.
        bool velocities, motionX, rootX, leftFoot, rightFoot, pivot;
    } cases[] = {
        {"nothing", false, false, {-1, -1, -1}, false, false, false, false, false, false},
        {"root motion only", true, false, {-1, -1, -1}, true, true, false, false, false, false},
        {"human without root bit", false, true, {53, -1, -1}, false, false, false, true, false, true},
        {"human with root bit", false, true, {0, 54, -1}, true, false, true, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPoseMask mask;
        for (int bit : c.bits)
            if (bit >= 0)
                mask.set(bit);
        // Runs each case through both copy and blend. The blend weight of 1.5 must act as 1, since
        // unclamped it would give a velocity of 1.5 and not 1.
        for (int op = 0; op < 2; ++op)
        {
            MotionOutput dst;
            MotionOutputReset(dst);
            if (op == 0)
                MotionOutputCopy(dst, src, c.rootMotion, c.human, mask);
            else
                MotionOutputBlend(dst, src, 1.5f, c.rootMotion, c.human, mask);
            // Compares two truth values, so a group that isn't selected must not hold the source's
            // number.
            EXPECT_EQ(dst.m_Velocity.x == 1.0f, c.velocities);
            EXPECT_EQ(dst.m_GravityWeight == 0.8f, c.velocities);
            EXPECT_EQ(dst.m_MotionX.t.x == 0.5f, c.motionX);
            EXPECT_EQ(dst.m_PrevRootX.t.x == 0.5f, c.rootX);
            EXPECT_EQ(dst.m_TargetX.t.x == 0.5f, c.rootX);
            EXPECT_EQ(dst.m_LeftFootX.t.x == 0.5f, c.leftFoot);
            EXPECT_EQ(dst.m_RightFootX.t.x == 0.5f, c.rightFoot);
            EXPECT_EQ(dst.m_PivotWeight == 0.6f, c.pivot);
            EXPECT_EQ(dst.m_LeftFootSpeedT == 1.0f, c.pivot);
        }
    }
}

TEST(MotionOutput, BlendMovesTowardTheSource)
{
    const HumanPoseMask mask = FullMask();
    const MotionOutput src = MakeOutput(1.0f);
    MotionOutput dst;
    MotionOutputReset(dst);
    // Larger than the source's 1, so taking the larger value must leave it alone even at a nonzero
    // weight.
    dst.m_LeftFootSpeedT = 5;
    MotionOutputBlend(dst, src, 0.0f, true, true, mask);
    EXPECT_EQ(dst.m_Velocity.x, 0.0f) << "weight 0 leaves dst";
    EXPECT_EQ(dst.m_MotionX.q.w, 1.0f);
    EXPECT_EQ(dst.m_LeftFootSpeedT, 5.0f) << "the larger foot speed stays";
    EXPECT_EQ(dst.m_RightFootSpeedQ, 4.0f) << "foot speeds still take the larger value";

    // Velocity and pivot weight are still zero here, so half of the source remains: 2 * 0.5 = 1
    // and 0.6 * 0.5 = 0.3. Halfway from the identity to a turn of 1 is a turn of 0.5.
    MotionOutputBlend(dst, src, 0.5f, true, true, mask);
    EXPECT_FLOAT_EQ(dst.m_Velocity.y, 1.0f);
    EXPECT_FLOAT_EQ(dst.m_PivotWeight, 0.3f);
    EXPECT_FLOAT_EQ(dst.m_MotionX.t.z, -0.5f);
    ExpectQuat(dst.m_MotionX.q, Yaw(0.5f));
    ExpectQuat(dst.m_LeftFootX.q, Yaw(0.5f));
}

TEST(MotionOutput, ResetKeepsThePreviousMotionAndFootSpeeds)
{
    MotionOutput o = MakeOutput(0.2f);
    // A value found nowhere else in the output, so its survival can't be mistaken for a reset.
    o.m_PrevMotionX.t = float4(7, 7, 7, 0);
    MotionOutputReset(o);
    EXPECT_EQ(o.m_DeltaTime, 0.0f);
    EXPECT_EQ(o.m_Velocity.x, 0.0f);
    EXPECT_EQ(o.m_GravityWeight, 0.0f);
    EXPECT_EQ(o.m_TargetX.t.x, 0.0f);
    EXPECT_EQ(o.m_TargetX.q.w, 1.0f);
    EXPECT_EQ(o.m_PrevMotionX.t.x, 7.0f);
    EXPECT_EQ(o.m_LeftFootSpeedT, 1.0f);
    EXPECT_EQ(o.m_RightFootSpeedQ, 4.0f);

    // Clear goes further than reset: rotations become all zero and foot speeds go too, but scale
    // stays 1.
    MotionOutputClear(o);
    EXPECT_EQ(o.m_MotionX.q.w, 0.0f);
    EXPECT_EQ(o.m_MotionX.s.x, 1.0f);
    EXPECT_EQ(o.m_LeftFootSpeedT, 0.0f);
}

TEST(MotionOutput, DeltasAndVelocities)
{
    MotionOutput o;
    o.m_DeltaTime = 0.5f;
    xform delta;
    delta.t = float4(1, 0, -2, 0);
    delta.q = Yaw(0.3f);
    SetDeltaX(o, delta);
    // Deltas are divided by the time step: 1 / 0.5 = 2 and -2 / 0.5 = -4, and the turn of 0.3
    // becomes 0.6 per second. GetDeltaX multiplies by the step again.
    EXPECT_FLOAT_EQ(o.m_Velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(o.m_Velocity.z, -4.0f);
    EXPECT_NEAR(o.m_AngularVelocity.y, 0.6f, 5e-3f) << "the polynomial arc sine of the rotation vector";
    const xform back = GetDeltaX(o);
    EXPECT_FLOAT_EQ(back.t.z, -2.0f);
    ExpectQuat(back.q, Yaw(0.3f), 5e-3f);
    EXPECT_EQ(back.s.x, 1.0f);

    SetDeltaPosition(o, float4(0, 3, 0, 0));
    EXPECT_FLOAT_EQ(o.m_Velocity.y, 6.0f);

    // Dividing by these steps would give infinities or NaN, so the velocities must become zero
    // instead. NaN is unequal to everything, so a plain comparison with zero would miss it.
    for (float dt : {0.0f, -0.0f, std::nanf("")})
    {
        SCOPED_TRACE(dt);
        o.m_DeltaTime = dt;
        SetDeltaX(o, delta);
        EXPECT_EQ(o.m_Velocity.x, 0.0f);
        EXPECT_EQ(o.m_AngularVelocity.y, 0.0f);
        SetDeltaPosition(o, float4(1, 1, 1, 0));
        EXPECT_EQ(o.m_Velocity.y, 0.0f);
    }
}
} // namespace
