/*
 * Tests the limb, hint, look-at and twist steps of the human IK on a fixture humanoid. A test
 * usually resets the fixture with Rest, fills a HumanPose with goals, runs HumanSolveIK or a
 * single step on the local and global poses, then calls Globals and measures the joints. The
 * expected results come from geometry worked out here, such as the law of cosines, or from a
 * second fixture left at rest. Rest has to come before each independent solve, because the solvers
 * write into the poses they are given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "Runtime/Animator/Fixtures/HumanoidPoses.h"
#include "Runtime/Animator/Runtime/HumanIK.h"
#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/MuscleSpace.h"

namespace
{
using math::float4;
using math::xform;

// Skeleton node indices of the three joints of an arm or leg, from the root of the limb to its
// end.
struct Limb
{
    SInt32 top, middle, end;
};
// Goals count left foot 0, right foot 1, left hand 2, right hand 3, the order of m_GoalArray.
// Other values would read past the table.
Limb LimbOf(const HumanoidPoses& p, int goal)
{
    const int bones[4][3] = {{human::kLeftUpperLeg, human::kLeftLowerLeg, human::kLeftFoot},
                             {human::kRightUpperLeg, human::kRightLowerLeg, human::kRightFoot},
                             {human::kLeftUpperArm, human::kLeftLowerArm, human::kLeftHand},
                             {human::kRightUpperArm, human::kRightLowerArm, human::kRightHand}};
    return {p.node(bones[goal][0]), p.node(bones[goal][1]), p.node(bones[goal][2])};
}

// Switches off the look-at as well, so that a test sees only the goals it sets itself.
void EmptyGoals(HumanPose& pose)
{
    HumanPoseInitialize(pose);
    pose.m_LookAtWeight = float4();
}

// Compares bits, not values: 0 and -0 count as different, and equal NaN patterns as the same. The
// count comes from a, so b needs at least as many nodes.
bool SamePose(const SkeletonPose& a, const SkeletonPose& b)
{
    for (UInt32 n = 0; n < a.m_Count; ++n)
    {
        const xform &x = a.m_X.Get()[n], &y = b.m_X.Get()[n];
        if (std::memcmp(&x, &y, sizeof(xform)) != 0)
            return false;
    }
    return true;
}

TEST(HumanIK, TriangleAngleTable)
{
    // The angle lies between sides a and b, opposite c. For 2, 1, sqrt(3) its cosine is (4 + 1 -
    // 3) / (2 * 2 * 1) = 0.5, which is 60 degrees. Flat and impossible triangles must stop about
    // 0.0003 rad short of 0 or pi, and the tolerance of 1e-4 rejects exactly 0 and pi.
    struct Case
    {
        float a, b, c;
        double expected;
        double tolerance;
    } cases[] = {
        {3, 4, 5, M_PI / 2, 1e-6}, {1, 1, 1, M_PI / 3, 1e-3},      {2, 1, std::sqrt(3.0f), M_PI / 3, 1e-3},
        {1, 1, 0, 0.0003, 1e-4},   {1, 1, 2, M_PI - 0.0003, 1e-4}, {1, 1, 5, M_PI - 0.0003, 1e-4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        EXPECT_NEAR(TriangleAngle(c.a, c.b, c.c), c.expected, c.tolerance);
    }
}

TEST(HumanIK, StretchLimbLengthensOnlyNearReach)
{
    // A target at 0.85 of the limb length leaves the bones alone, one at the full length already
    // lengthens them by 2.5 percent, and one at 1.2 gets the whole stretch of 0.1, hence the
    // factor 1.1. A stretch of 0 switches the step off.
    HumanoidPoses p;
    const Limb arm = LimbOf(p, 2);
    struct Case
    {
        float reach, stretch, factor;
    } cases[] = {{1.0f, 0.1f, 1.025f}, {1.2f, 0.1f, 1.1f}, {0.85f, 0.1f, 1.0f}, {1.2f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "reach " << c.reach << " stretch " << c.stretch);
        // StretchLimb changes the local translations, so without this reset the factors of the
        // cases would multiply.
        p.Rest();
        const float4 top = p.g(arm.top).t;
        const double length = Distance3(p.g(arm.middle).t, top) + Distance3(p.g(arm.end).t, p.g(arm.middle).t);
        // The target lies along -x from the top joint, at reach times the summed length of both
        // bones.
        const float4 target = top + float4(-float(length) * c.reach, 0, 0, 0);
        const float4 middle = p.l(arm.middle).t, end = p.l(arm.end).t;
        StretchLimb(p.skeleton(), arm.top, arm.middle, arm.end, target, c.stretch, *p.local, *p.global);
        EXPECT_NEAR(p.l(arm.middle).t.x, middle.x * c.factor, 1e-6f);
        EXPECT_NEAR(p.l(arm.end).t.z, end.z * c.factor, 1e-6f);
    }
}

// The aim error of the limb and the error of the interior angle at the
// middle joint. The bend is the difference of two polynomial arc sines, each
// within 0.001 rad, so the interior angle is held to their sum.
void ExpectReached(HumanoidPoses& p, const Limb& limb, const float4& goal, double tolerance)
{
    // The solvers change local rotations, so the globals are derived again before joints are
    // measured.
    p.Globals();
    const float4 top = p.g(limb.top).t, middle = p.g(limb.middle).t, end = p.g(limb.end).t;
    const double a = Distance3(middle, top), b = Distance3(end, middle), d = Distance3(goal, top);
    // Law of cosines for the angle at the middle joint: with a = b = d = 1 the cosine is 0.5 and
    // the angle 60 degrees. The clamp keeps rounding from pushing the cosine outside -1 to 1,
    // where acos gives NaN.
    const double expected = std::acos(std::fmax(-1.0, std::fmin(1.0, (a * a + b * b - d * d) / (2 * a * b))));
    EXPECT_LE(std::fabs(AngleBetween(top - middle, end - middle) - expected), 2 * tolerance);
    // Only the direction from the top joint is compared here; the distance follows from the
    // interior angle above.
    EXPECT_LE(AngleBetween(end - top, goal - top), tolerance);
}

TEST(HumanIK, RandomReachableGoalsAreReached)
{
    HumanoidPoses p;
    // A fixed seed repeats the same sequence of random numbers on each run.
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(-1, 1), reach(0.35f, 0.9f);
    for (int i = 0; i < 100; ++i)
    {
        SCOPED_TRACE(i);
        // Cycles through both feet and both hands, 25 goals for each limb.
        const int goal = i % 4;
        const Limb limb = LimbOf(p, goal);
        p.Rest();
        const float4 top = p.g(limb.top).t;
        const double length = Distance3(p.g(limb.middle).t, top) + Distance3(p.g(limb.end).t, p.g(limb.middle).t);
        float4 dir;
        // Very short vectors are drawn again, so that the division by their length below stays
        // well conditioned.
        do
            dir = float4(unit(random), unit(random), unit(random), 0);
        while (Distance3(dir, float4()) < 0.2);
        // Dividing by the length of dir puts the goal at 0.35 to 0.9 of the limb length from the
        // top joint, within reach and short of a straight limb.
        const float scale = float(length) * reach(random) / float(Distance3(dir, float4()));
        HumanPose pose;
        EmptyGoals(pose);
        pose.m_GoalArray[goal].m_X.t = top + dir * scale;
        pose.m_GoalArray[goal].m_WeightT = 1;
        HumanSolveIK(p.human(), pose, *p.local, *p.global, *p.scratch);
        ExpectReached(p, limb, pose.m_GoalArray[goal].m_X.t, 0.001);
    }
}

TEST(HumanIK, PositionWeights)
{
    HumanoidPoses p;
    const Limb arm = LimbOf(p, 2);
    const float4 goal(-0.35f, 1.1f, 0.25f, 0);

    // Weight 0.5: the middle joint halfway, the top joint 1 - 0.5^4 of the way.
    p.Rest();
    const float4 kTop = p.l(arm.top).q, kMid = p.l(arm.middle).q;
    // The solve at full weight supplies the middle rotation that the half-weight result is
    // compared with.
    TwoBoneIK(p.skeleton(), arm.top, arm.middle, arm.end, goal, 1.0f, *p.local, *p.global);
    const float4 solvedMid = p.l(arm.middle).q;
    p.Rest();
    TwoBoneIK(p.skeleton(), arm.top, arm.middle, arm.end, goal, 0.5f, *p.local, *p.global);
    EXPECT_LT(QuatDistance(D(math::QuatNlerp(kMid, solvedMid, 0.5f)), p.l(arm.middle).q), 1e-6);
    // Both results are copied out before Rest overwrites them.
    const float4 halfMid = p.l(arm.middle).q, halfTop = p.l(arm.top).q;
    p.Rest();
    // Rebuilds the state in which the top joint is aimed: the middle joint already half bent, the
    // top joint still at rest. Aiming from the fully bent limb would give a different arc.
    p.l(arm.middle).q = halfMid;
    p.Globals();
    const float4 top = p.g(arm.top).t;
    // The shortest rotation that carries the direction to the end joint onto the direction to the
    // goal, in global space.
    const float4 arc = math::QuatNormalize(math::QuatFromTo(p.g(arm.end).t - top, goal - top));
    const SInt32 parent = p.skeleton().m_Node.Get()[arm.top].m_ParentId;
    // The arc is applied to the global rotation of the top joint, and the conjugate of the parent
    // rotation brings the result back into local space.
    const float4 aimed =
        math::QuatNormalize(math::QuatMul(math::QuatConjugate(p.g(parent).q), math::QuatNormalize(math::QuatMul(arc, p.g(arm.top).q))));
    // The blend starts at the aimed rotation, so 0.0625 is the share left to the rest rotation:
    // 0.5^4, with 0.9375 going to the aim.
    EXPECT_LT(QuatDistance(D(math::QuatNlerp(aimed, kTop, 0.0625f)), halfTop), 1e-5);

    // Weight 1.5 acts as 1, a negative one skips the goal.
    HumanoidPoses q;
    HumanPose pose;
    EmptyGoals(pose);
    pose.m_GoalArray[2].m_X.t = goal;
    for (float weight : {1.0f, 1.5f})
    {
        // p takes weight 1 and q weight 1.5, so both results exist side by side for the
        // comparison.
        pose.m_GoalArray[2].m_WeightT = weight;
        (weight == 1.0f ? p : q).Rest();
        HumanSolveIK((weight == 1.0f ? p : q).human(), pose, *(weight == 1.0f ? p : q).local, *(weight == 1.0f ? p : q).global,
                     *(weight == 1.0f ? p : q).scratch);
    }
    EXPECT_TRUE(SamePose(*p.local, *q.local));
}

TEST(HumanIK, NothingToSolveChangesNothing)
{
    HumanoidPoses p, rest;
    rest.Rest();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last case has full weights but unusable positions. Its rotation weight stays 0, so that
    // it covers positions only.
    struct Case
    {
        const char* name;
        float weightT, weightR, hintWeight, lookWeight;
        float4 position;
    } cases[] = {
        {"all weights 0", 0, 0, 0, 0, float4(-0.3f, 1.1f, 0.2f, 0)},
        {"negative weights", -1, -2, -0.5f, -1, float4(-0.3f, 1.1f, 0.2f, 0)},
        {"NaN weights", nan, nan, nan, nan, float4(-0.3f, 1.1f, 0.2f, 0)},
        {"positions not finite", 1, 0, 1, 1, float4(nan, 1, inf, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        p.Rest();
        HumanPose pose;
        EmptyGoals(pose);
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_X.t = c.position;
            goal.m_WeightT = c.weightT;
            goal.m_WeightR = c.weightR;
            goal.m_HintT = c.position;
            goal.m_HintWeightT = c.hintWeight;
        }
        pose.m_LookAtPosition = c.position;
        pose.m_LookAtWeight = float4(c.lookWeight, c.lookWeight, c.lookWeight, c.lookWeight);
        HumanSolveIK(p.human(), pose, *p.local, *p.global, *p.scratch);
        EXPECT_TRUE(SamePose(*p.local, *rest.local));
        // The globals must stay bit for bit the same too, so a skipped goal may not even rewrite
        // them with rounded values.
        EXPECT_TRUE(SamePose(*p.global, *rest.global));
    }
}

TEST(HumanIK, HintsBendTowardTheHint)
{
    HumanoidPoses p;
    const Limb arm = LimbOf(p, 2);
    p.Rest();
    const float4 top = p.g(arm.top).t, end = p.g(arm.end).t;
    // The midpoint between the top and end joints lies on their connecting line and so gives no
    // side to bend toward.
    HintIK(p.skeleton(), arm.top, arm.middle, arm.end, (top + end) * 0.5f, 1, *p.local, *p.global, 0.05f);
    HumanoidPoses rest;
    rest.Rest();
    EXPECT_TRUE(SamePose(*p.local, *rest.local)) << "a hint on the line changes nothing";

    // Bend the elbow, then hint it the other way round.
    HumanPose pose;
    EmptyGoals(pose);
    pose.m_GoalArray[2].m_X.t = float4(-0.45f, 1.45f, 0.2f, 0);
    pose.m_GoalArray[2].m_WeightT = 1;
    HumanSolveIK(p.human(), pose, *p.local, *p.global, *p.scratch);
    p.Globals();
    // The hint sits 0.5 below the elbow, measured after the first solve has bent the arm.
    const float4 hint = p.g(arm.middle).t + float4(0, -0.5f, 0, 0);
    const double before = Distance3(p.g(arm.middle).t, hint);
    // With the position weight back at 0, only the hint acts on the already bent arm. There is no
    // Rest in between, since that would undo the bend.
    pose.m_GoalArray[2].m_WeightT = 0;
    pose.m_GoalArray[2].m_HintT = hint;
    pose.m_GoalArray[2].m_HintWeightT = 1;
    HumanSolveIK(p.human(), pose, *p.local, *p.global, *p.scratch);
    p.Globals();
    // The bone lengths hold the elbow on a circle around the line from top to end, so it can come
    // closer but need not reach the hint.
    EXPECT_LT(Distance3(p.g(arm.middle).t, hint), before);
}

TEST(HumanIK, GoalRotationsTurnTheEndBone)
{
    HumanoidPoses p;
    p.Rest();
    for (int goal : {0, 3})
    {
        SCOPED_TRACE(goal);
        const Limb limb = LimbOf(p, goal);
        HumanPose pose;
        EmptyGoals(pose);
        // The wanted rotation is the current one, with the post rotation included, turned by about
        // 30 degrees: the vector part is 0.269 long against w = 1, and 2 * atan(0.269) is 0.526
        // rad. The check below has to use RotateWithPostQ as well, or it would compare two
        // different frames.
        const float4 wanted = math::QuatNormalize(
            math::QuatMul(RotateWithPostQ(p.human(), limb.end, p.g(limb.end).q), math::QuatNormalize(float4(0.2f, 0.1f, -0.15f, 1))));
        pose.m_GoalArray[goal].m_X.q = wanted;
        pose.m_GoalArray[goal].m_WeightR = 1;
        HumanSolveIK(p.human(), pose, *p.local, *p.global, *p.scratch);
        p.Globals();
        EXPECT_LT(QuatDistance(D(wanted), RotateWithPostQ(p.human(), limb.end, p.g(limb.end).q)), 2e-3);
        EXPECT_LT(Distance3(p.g(limb.end).t, p.global->m_X.Get()[limb.end].t), 1e-6);
    }
}

TEST(HumanIK, LookAtTurnsTheHead)
{
    // As the case names show, y of the weights drives the body, z the head, and x sets the clamp.
    struct Case
    {
        const char* name;
        HumanoidFixtureOptions options;
        float4 weights;
    } cases[] = {
        {"head", {}, float4(0, 0, 1, 0)},
        {"body and head", {}, float4(0, 1, 1, 0)},
        {"no chest, no neck, no eyes", {false, false, true, false, true}, float4(0, 1, 1, 1)},
        {"clamped", {}, float4(0.5f, 0, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own skeleton, so the head index and the target are looked up anew.
        HumanoidPoses p(c.options);
        p.Rest();
        const SInt32 head = p.node(human::kHead);
        const float4 target = p.g(head).t + float4(0.6f, 0.3f, 1.0f, 0);
        // Measures the angle between the head's -y axis, after its post rotation, and the
        // direction to the target. The globals and that direction are computed on each call,
        // because turning the body can move the head.
        auto lookError = [&] {
            p.Globals();
            const float4 look = math::QuatMulVec(RotateWithPostQ(p.human(), head, p.g(head).q), float4(0, -1, 0, 0));
            return AngleBetween(look, target - p.g(head).t);
        };
        const double before = lookError();
        HumanPose pose;
        EmptyGoals(pose);
        pose.m_LookAtPosition = target;
        pose.m_LookAtWeight = c.weights;
        HumanSolveIK(p.human(), pose, *p.local, *p.global, *p.scratch);
        // Halving the error is enough, as a clamped or shared turn need not end exactly on the
        // target.
        EXPECT_LT(lookError(), before * 0.5);
    }
}

TEST(HumanIK, FixTwistMovesForearmTwistIntoTheNextBone)
{
    HumanoidPoses p;
    p.Rest();
    const SInt32 lower = p.node(human::kLeftLowerArm), hand = p.node(human::kLeftHand);
    // An untwisted upper arm and a twisted forearm.
    MusclesToNodeRotation(p.skeleton(), *p.local, float4(), p.node(human::kLeftUpperArm));
    // Muscle x is the twist. Of the 0.6 set here, 0.6 * m_ForeArmTwist must remain in the forearm;
    // with a factor of 0.5 that would be 0.3, and the hand's local rotation would take up the
    // rest.
    MusclesToNodeRotation(p.skeleton(), *p.local, float4(0.6f, 0, 0.2f, 0), lower);
    p.Globals();
    const float4 handBefore = p.g(hand).q;
    const float4 upperBefore = p.g(p.node(human::kLeftUpperArm)).q;
    HumanFixTwist(p.human(), *p.local, *p.scratch);
    // HumanFixTwist gets only the local pose, so the globals must be rebuilt before the
    // orientations are compared.
    p.Globals();
    EXPECT_LT(QuatDistance(D(handBefore), p.g(hand).q), 1e-5) << "the hand keeps its orientation";
    EXPECT_LT(QuatDistance(D(upperBefore), p.g(p.node(human::kLeftUpperArm)).q), 1e-4);
    EXPECT_NEAR(NodeRotationToMuscles(p.skeleton(), *p.local, lower).x, 0.6f * p.human().m_ForeArmTwist, 1e-3f);
}
} // namespace
