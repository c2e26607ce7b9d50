/*
 * Poses a fixture humanoid from muscle values and checks the bone rotations, body placement, goals
 * and hints that come out. Most tests fill a HumanPose, run it through Converted::Convert, and
 * read the result from the fixture's local and global poses or from the work pose. Each conversion
 * writes over those same buffers, so a test that compares two conversions copies the earlier value
 * first or uses two Converted objects. Some tests change the fixture's Human through const_cast,
 * and the change holds for the rest of that test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Animator/Fixtures/HumanoidPoses.h"
#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"

namespace
{
using math::float4;
using math::xform;

// Keeps the work pose beside the fixture's buffers, so a test can inspect the root and goals the
// conversion wrote as well as the bones.
struct Converted : HumanoidPoses
{
    using HumanoidPoses::HumanoidPoses;
    HumanPose work;
    void Convert(const HumanPose& pose, const HumanPose* finalPose = nullptr, const xform& root = xform())
    {
        HumanPoseToSkeletonPose(human(), pose, finalPose, root, work, *local, *global);
        Globals();
    }
};

// tan(h) with the documented polynomial sine and cosine on turns.
double PolynomialTan(double h)
{
    // Approximates sin(2 pi t) for t from -0.25 to 0.25; at t = 0.25 it gives 0.25 * (6.2832 -
    // 2.5802 + 0.2970), which is 1.
    auto poly = [](double t) { return t * (6.2831855 - 41.283184 * t * t + 76.03546 * t * t * t * t); };
    const double x = float(h * 0.15915494);
    // Folds the angle into the polynomial's range, since a cosine is the sine of a quarter turn
    // less the distance to the nearest whole turn. For x = 0 this gives 0.25, a cosine of 1, while
    // the line below gives 0.25 - 0.25 = 0, a sine of 0.
    const double c = 0.25 - std::fabs(x - std::nearbyint(x));
    const double s = 0.25 - std::fabs((x - 0.25) - std::nearbyint(x - 0.25));
    return poly(s) / poly(c);
}

// Neither index is checked, so the node must exist and must have axes of its own.
const Axes& AxesOf(const Skeleton& skeleton, SInt32 node) { return skeleton.m_AxesArray.Get()[skeleton.m_Node.Get()[node].m_AxesId]; }

TEST(HumanPoseToSkeleton, OneMuscleTurnsItsBoneAboutItsAxis)
{
    Converted c;
    struct Case
    {
        int bone, dof;
        float value;
    } cases[] = {
        {human::kLeftUpperArm, 1, 0.5f},  {human::kLeftUpperArm, 2, -0.3f}, {human::kRightLowerArm, 2, 0.8f},
        {human::kLeftLowerLeg, 0, -0.4f}, {human::kSpine, 0, 0.25f},        {human::kHead, 1, -0.6f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(::testing::Message() << "bone " << k.bone << " dof " << k.dof << " value " << k.value);
        HumanPose pose;
        HumanPoseInitialize(pose);
        const int muscle = human::BodyMuscleFromBoneDoF(k.bone, k.dof);
        // A negative index would make the write below land before the start of the array, so the
        // test has to stop here.
        ASSERT_GE(muscle, 0);
        pose.m_DoFArray[muscle] = k.value;
        c.Convert(pose);

        const Axes& axes = AxesOf(c.skeleton(), c.node(k.bone));
        // A muscle value is a fraction of the limit on its own side of zero. With a minimum of -1
        // radian, a value of -0.3 gives limit 1 and angle -0.3, so the sign comes from the value
        // alone. Indexing by dof relies on x, y and z lying next to each other.
        const float limit = k.value >= 0 ? (&axes.m_Limit.m_Max.x)[k.dof] : -(&axes.m_Limit.m_Min.x)[k.dof];
        const double angle = double(k.value) * limit * ((&axes.m_Sgn.x)[k.dof] < 0 ? -1 : 1);
        // The half-angle tangent as the muscle space computes it, then the unit rotation about the one axis.
        const double tangent = PolynomialTan(angle / 2);
        // Dividing (tangent, 1) by this length gives the sine and cosine of the half angle, which
        // are the quaternion's axis and w parts.
        const double norm = std::sqrt(1 + tangent * tangent);
        DQuat turn{0, 0, 0, 1 / norm};
        (&turn.x)[k.dof] = tangent / norm;
        const DQuat expected = Mul(Mul(D(axes.m_PreQ), turn), Conj(D(axes.m_PostQ)));
        EXPECT_LT(QuatDistance(expected, c.l(c.node(k.bone)).q), 1e-5);
    }
}

// Draws body and left hand muscles inside the -1 to 1 range; the right hand and the goals keep
// their initial values. The generator is passed by reference, so successive calls give different
// poses.
void FillRandomPose(HumanPose& pose, std::mt19937& random)
{
    std::uniform_real_distribution<float> m(-0.8f, 0.8f);
    HumanPoseInitialize(pose);
    for (float& v : pose.m_DoFArray)
        v = m(random);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = m(random);
    pose.m_RootX.t = float4(0.3f, 0.9f, -0.2f, 0);
    pose.m_RootX.q = math::QuatNormalize(float4(0, 0.3f, 0, 1));
}

TEST(HumanPoseToSkeleton, TheBodyIsPlacedByItsCentreOfMass)
{
    Converted c;
    std::mt19937 random(7);
    for (int i = 0; i < 5; ++i)
    {
        HumanPose pose;
        FillRandomPose(pose, random);
        c.Convert(pose);
        // Root translations are stored in units of the humanoid's scale, so a stored height of 0.9
        // means 0.9 * S in the skeleton.
        const float S = c.human().m_Scale;
        const float4 center = ComputeCenterOfMass(c.human(), *c.global);
        EXPECT_NEAR(center.x, pose.m_RootX.t.x * S, 1e-4f);
        EXPECT_NEAR(center.y, pose.m_RootX.t.y * S, 1e-4f);
        EXPECT_NEAR(center.z, pose.m_RootX.t.z * S, 1e-4f);
        // The body frame is built from unnormalised side and forward axes, so
        // its orientation follows the root only to a few thousandths.
        EXPECT_LT(QuatDistance(D(pose.m_RootX.q), ComputeBodyOrientation(c.human(), *c.global)), 5e-3);
    }
    // The root transform moves the whole body.
    xform root;
    // The root's own translation is not scaled: the expected centre is 5 plus the scaled pose
    // offset.
    root.t = float4(5, 0, 0, 0);
    HumanPose pose;
    FillRandomPose(pose, random);
    c.Convert(pose, nullptr, root);
    EXPECT_NEAR(ComputeCenterOfMass(c.human(), *c.global).x, 5 + pose.m_RootX.t.x * c.human().m_Scale, 1e-4f);
    EXPECT_EQ(c.l(0).t.x, c.work.m_RootX.t.x) << "node 0 carries the placed root";
}

TEST(HumanPoseToSkeleton, AFinalPoseEqualToThePoseChangesNothing)
{
    Converted a, b;
    std::mt19937 random(3);
    HumanPose pose;
    FillRandomPose(pose, random);
    a.Convert(pose);
    // Both runs must take the same arithmetic path, because the distances below are compared with
    // exactly zero.
    b.Convert(pose, &pose);
    for (UInt32 n = 0; n < kHumanoidFixtureNodeCount; ++n)
    {
        EXPECT_EQ(QuatDistance(D(a.l(n).q), b.l(n).q), 0.0) << n;
        EXPECT_EQ(Distance3(a.l(n).t, b.l(n).t), 0.0) << n;
    }
}

TEST(HumanPoseToSkeleton, GoalsComeIntoAvatarSpace)
{
    Converted c;
    // With a scale of 1 the goal numbers can be compared as they were written.
    const_cast<Human&>(c.human()).m_Scale = 1;
    HumanPose pose;
    HumanPoseInitialize(pose);
    pose.m_GoalArray[0].m_X.t = float4(0.2f, 0.1f, 0.3f, 0);
    pose.m_GoalArray[2].m_X.t = float4(-0.5f, 1.2f, 0.1f, 0);
    HumanPose finalPose;
    HumanPoseInitialize(finalPose);
    finalPose.m_GoalArray[1].m_X.t = float4(1, 2, 3, 0);
    c.Convert(pose);
    const float L = GetFootBottomHeight(c.human(), true);
    EXPECT_GT(L, 0.0f);
    EXPECT_NEAR(c.work.m_GoalArray[0].m_X.t.x, 0.2f - L, 1e-6f) << "moved by the foot's bottom height along -x";
    EXPECT_NEAR(c.work.m_GoalArray[0].m_X.t.y, 0.1f, 1e-6f);
    EXPECT_EQ(c.work.m_GoalArray[2].m_X.t.x, -0.5f) << "hands are not moved";
    c.Convert(pose, &finalPose);
    EXPECT_NEAR(c.work.m_GoalArray[1].m_X.t.z, 3.0f, 1e-6f) << "goals come from the final pose";
    // The final pose leaves goal 2 at zero, so the -0.5 from the first pose must be gone.
    EXPECT_EQ(c.work.m_GoalArray[2].m_X.t.x, 0.0f);
}

TEST(HumanPoseToSkeleton, MissingBonesFoldTheirMuscles)
{
    struct Case
    {
        const char* name;
        // As the case names show, the first flag removes the chest, the second the neck and the
        // third both shoulders.
        HumanoidFixtureOptions options;
        int from, to;
        float factor;
    } cases[] = {
        {"no neck", {true, false, true, true, true}, 7, 10, 1.0f},
        {"no chest", {false, true, true, true, true}, 4, 1, 1.0f},
        {"no left shoulder: down-up", {true, true, false, true, true}, 34, 36, 0.15f},
        {"no left shoulder: front-back", {true, true, false, true, true}, 35, 37, 0.28125f},
        {"no right shoulder: down-up", {true, true, false, true, true}, 43, 45, 0.15f},
        {"no right shoulder: front-back", {true, true, false, true, true}, 44, 46, 0.28125f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        HumanoidPoses p(k.options);
        HumanPose pose;
        HumanPoseInitialize(pose);
        pose.m_DoFArray[k.from] = 0.8f;
        // The target starts at 0.1 to show that folding adds to it instead of replacing it: 0.1 +
        // 0.8 * 0.15 = 0.22 for the shoulder's down-up muscle.
        pose.m_DoFArray[k.to] = 0.1f;
        FoldMissingBoneMuscles(p.human(), pose);
        EXPECT_EQ(pose.m_DoFArray[k.from], 0.0f);
        EXPECT_FLOAT_EQ(pose.m_DoFArray[k.to], 0.1f + 0.8f * k.factor);
    }
    HumanoidPoses full;
    HumanPose pose;
    HumanPoseInitialize(pose);
    pose.m_DoFArray[4] = 0.8f;
    FoldMissingBoneMuscles(full.human(), pose);
    EXPECT_EQ(pose.m_DoFArray[4], 0.8f) << "mapped bones keep their muscles";
}

TEST(HumanPoseToSkeleton, HandsTranslationsAndHints)
{
    Converted c;
    HumanPose pose;
    HumanPoseInitialize(pose);
    c.Convert(pose);
    // With three bones and four muscles per finger, bone 3 is the first bone of the second finger
    // and muscle 4 is its first stretch.
    const SInt32 finger = c.fixture.leftHand->m_HandBoneIndex[3];
    const float4 rest = c.l(finger).q;
    const float4 reference = c.fixture.defaultPose->m_X.Get()[finger].q;
    pose.m_LeftHandPose.m_DoFArray[4] = 0.7f;
    c.Convert(pose);
    EXPECT_GT(QuatDistance(D(rest), c.l(finger).q), 1e-2) << "a finger muscle turns its finger";
    const_cast<Human&>(c.human()).m_HasLeftHand = false;
    c.Convert(pose);
    EXPECT_EQ(QuatDistance(D(reference), c.l(finger).q), 0.0) << "no hand: the reference pose's finger";

    // Translation degrees of freedom move the spine in the hips' frame.
    const SInt32 spine = c.node(human::kSpine);
    const float4 before = c.l(spine).t;
    pose.m_TDoFArray[0] = float4(0, 0.05f, 0, 0);
    c.Convert(pose);
    EXPECT_EQ(c.l(spine).t.y, before.y) << "only with m_HasTDoF";
    const_cast<Human&>(c.human()).m_HasTDoF = true;
    c.Convert(pose);
    // Compares a distance and not a component, because the hips' frame may be turned against the
    // axes of the offset.
    EXPECT_NEAR(Distance3(c.l(spine).t, before), 0.05 * c.human().m_Scale, 1e-5);

    // Hints: the elbow itself, and for a foot a quarter of the scale from the knee.
    EXPECT_EQ(Distance3(GetHintPosition(c.human(), *c.global, 2), c.g(c.node(human::kLeftLowerArm)).t), 0.0);
    EXPECT_NEAR(Distance3(GetHintPosition(c.human(), *c.global, 0), c.g(c.node(human::kLeftLowerLeg)).t), 0.25 * c.human().m_Scale, 1e-5);
    EXPECT_FLOAT_EQ(GoalRotationOffset(0).y, -0.5f);
    EXPECT_EQ(GoalRotationOffset(2).x, 0.707107f);
    EXPECT_EQ(GoalRotationOffset(3).w, 0.707107f);
}

TEST(HumanPoseToSkeleton, ABrokenMuscleStaysOnItsBone)
{
    Converted c;
    std::mt19937 random(11);
    HumanPose pose;
    FillRandomPose(pose, random);
    pose.m_DoFArray[human::BodyMuscleFromBoneDoF(human::kSpine, 1)] = std::numeric_limits<float>::quiet_NaN();
    // Finite, but its square overflows a float, so a check for NaN and infinity on the input alone
    // would let it through.
    pose.m_DoFArray[human::BodyMuscleFromBoneDoF(human::kLeftUpperArm, 2)] = 1e30f;
    pose.m_LeftHandPose.m_DoFArray[0] = std::numeric_limits<float>::infinity();
    c.Convert(pose);
    // Global poses are checked because a bad rotation on one bone would spread to the bones below
    // it.
    for (UInt32 n = 0; n < kHumanoidFixtureNodeCount; ++n)
    {
        const xform& x = c.g(n);
        EXPECT_TRUE(std::isfinite(x.t.x) && std::isfinite(x.t.y) && std::isfinite(x.t.z)) << n;
        EXPECT_TRUE(std::isfinite(x.q.x) && std::isfinite(x.q.w)) << n;
    }
}
} // namespace
