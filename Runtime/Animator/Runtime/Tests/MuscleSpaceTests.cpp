/*
 * Checks the conversions between bone rotations and muscle values, in which the limits of an Axes
 * map the two sides of zero to -1 and +1. The plain maths functions are tested first, by round
 * trips on seeded random input and by fixed cases such as poles, half turns and zero limits.
 * SetupAxes and the per-node functions follow, on the three-node ArmFixture. There SetupAxes is
 * given the global pose while the muscle calls use the local one, so the global pose has to be
 * computed before the axes are built. Rotations are compared up to sign, and type 3 gets looser
 * tolerances because it goes through Euler angles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animator/Runtime/MuscleSpace.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

namespace
{
using math::AimRotation;
using math::EulerToQuat;
using math::float4;
using math::MusclesToRotation;
using math::NormalizeByLimit;
using math::QuatClampAngle;
using math::QuatConjugate;
using math::QuatFromAxes;
using math::QuatMul;
using math::QuatMulVec;
using math::QuatNormalize;
using math::QuatTangent;
using math::QuatToEuler;
using math::QuatToSwingTwist;
using math::QuatToTwistSwing;
using math::RotationToMuscles;
using math::ScaleByLimit;
using math::SwingTwistToQuat;
using math::TwiceArcTan;
using math::TwistSwingToQuat;
using math::xform;
using math::xformMulVec;

constexpr float kMusclePi = 3.14159265f;
// The way back from muscles takes half-angle tangents from the polynomial
// sine and cosine, a few 1e-4 off; Euler angles go through polynomial atan2
// and asin (and asin(0) is 3.4e-4).
constexpr float kFastTrig = 1e-3f;

float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Same rotation, q and -q alike: the distance is about half the angle between them.
void ExpectSameRotation(const float4& a, const float4& b, float tolerance)
{
    // Normalising first lets callers pass raw products such as those of (v.x, 0, 0, 1). The
    // shorter of difference and sum counts: for b = -a the difference has length 2 but the sum has
    // length 0, so the two pass as equal.
    const float4 na = QuatNormalize(a), nb = QuatNormalize(b);
    const float4 d = na - nb, s = na + nb;
    EXPECT_LT(std::sqrt(std::fmin(Dot(d, d), Dot(s, s))), tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

// The rotation by angle |v| about v, with the library's sine and cosine.
float4 AxisAngle(const float4& v)
{
    const float angle = std::sqrt(Dot(v, v));
    // A zero vector has no axis, and the division below would give NaN, so it maps to the
    // identity.
    if (angle == 0.0f)
        return float4(0, 0, 0, 1);
    const float s = std::sin(angle * 0.5f) / angle;
    return float4(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
}

void ExpectNear3(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

float4 RandomRotation(std::mt19937& rng)
{
    // Four independent normal samples, once normalised, spread evenly over the rotations; uniform
    // samples would favour the corners of the cube.
    std::normal_distribution<float> n(0.0f, 1.0f);
    float4 q(n(rng), n(rng), n(rng), n(rng));
    return QuatNormalize(q);
}

// Axes with random frames on both sides and signs that flip x and z. The limits have the expected
// signs but differ between the two sides of zero, so scaling by the wrong side changes the result.
Axes LimitedAxes(UInt32 type, std::mt19937& rng)
{
    Axes axes;
    axes.m_Type = type;
    axes.m_PreQ = RandomRotation(rng);
    axes.m_PostQ = RandomRotation(rng);
    axes.m_Sgn = float4(-1, 1, -1, 1);
    axes.m_Limit.m_Min = float4(-0.7f, -1.1f, -0.4f, 0);
    axes.m_Limit.m_Max = float4(0.9f, 0.5f, 1.2f, 0);
    return axes;
}

TEST(MuscleSpaceTests, LimitsMapBothWaysPerSide)
{
    Limit limit;
    // x is an ordinary uneven range, y has zero width on both sides, and z has its signs the wrong
    // way round.
    limit.m_Min = float4(-0.5f, 0.0f, 0.3f, 0);
    limit.m_Max = float4(2.0f, 0.0f, -0.3f, 0);
    struct Case
    {
        float4 angles, muscles;
    } cases[] = {
        // At the limits: -1 and +1; beyond: beyond +-1, no clamping.
        {float4(-0.5f, 0, 0, 0), float4(-1, 0, 0, 0)},
        {float4(2.0f, 0, 0, 0), float4(1, 0, 0, 0)},
        {float4(-1.0f, 0, 0, 0), float4(-2, 0, 0, 0)},
        {float4(3.0f, 0, 0, 0), float4(1.5f, 0, 0, 0)},
        // A zero limit flattens its side; a limit of the unexpected sign passes through.
        {float4(0, -0.8f, -0.25f, 0), float4(0, 0, -0.25f, 0)},
        {float4(0, 0.8f, 0.25f, 0), float4(0, 0, 0.25f, 0)},
    };
    for (const Case& c : cases)
    {
        // The side is picked by the sign of the angle: -1.0 over the lower limit of 0.5 gives -2,
        // and 3.0 over the upper limit of 2 gives 1.5.
        ExpectNear3(NormalizeByLimit(limit, c.angles), c.muscles, 1e-6f);
        const float4 back = ScaleByLimit(limit, c.muscles);
        // The flattened y side comes back as angle 0.
        ExpectNear3(back, float4(c.angles.x, 0, c.angles.z, 0), 1e-6f);
    }
}

TEST(MuscleSpaceTests, IdentityOnIdentityAxesIsZeroForEveryType)
{
    // Type 7 lies outside the values 0 to 3 used by the round-trip tests, and it too must map the
    // identity to zero.
    for (UInt32 type : {0u, 1u, 2u, 3u, 7u})
    {
        Axes axes;
        axes.m_Type = type;
        axes.m_Limit.m_Min = float4(-1, -1, -1, 0);
        axes.m_Limit.m_Max = float4(1, 1, 1, 0);
        const float4 m = RotationToMuscles(axes, float4(0, 0, 0, 1));
        // For type 3 the zero comes out of the polynomial asin, which is off by 3.4e-4 at 0, hence
        // the wider tolerance.
        ExpectNear3(m, float4(0, 0, 0, 0), type == 3 ? 5e-4f : 1e-6f);
        ExpectSameRotation(MusclesToRotation(axes, float4(0, 0, 0, 0)), float4(0, 0, 0, 1), 1e-6f);
    }
}

TEST(MuscleSpaceTests, UnitMusclesRoundTripToUnit)
{
    std::mt19937 rng(7);
    for (UInt32 type : {0u, 1u, 2u, 3u})
    {
        const Axes axes = LimitedAxes(type, rng);
        // One degree of freedom at a time so that Euler and tangent forms stay off their poles.
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f})
            {
                // The component is chosen by indexing from x, which relies on x, y and z lying
                // next to each other in float4.
                float4 m(0, 0, 0, 0);
                (&m.x)[axis] = sign;
                // Muscles of exactly -1 or +1 sit on a limit, so this also shows that the way
                // there and the way back choose the same side of the range.
                const float4 back = RotationToMuscles(axes, MusclesToRotation(axes, m));
                ExpectNear3(back, m, type == 3 ? 1e-2f : kFastTrig);
            }
    }
}

TEST(MuscleSpaceTests, RotationsWithinLimitsRoundTripThroughMuscles)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (UInt32 type : {0u, 1u, 2u, 3u})
        for (int i = 0; i < 200; ++i)
        {
            const Axes axes = LimitedAxes(type, rng);
            const float4 m(u(rng), u(rng), u(rng), 0);
            const float4 q = MusclesToRotation(axes, m);
            // Going to muscles and back once more must give the same rotation, whatever frames and
            // signs the random axes hold.
            const float4 back = MusclesToRotation(axes, RotationToMuscles(axes, q));
            // Euler angles go through the polynomial atan2 and asin.
            ExpectSameRotation(back, q, type == 3 ? 1e-2f : kFastTrig);
            // For type 3 only the rotation is compared, not the muscle values themselves.
            if (type != 3)
                ExpectNear3(RotationToMuscles(axes, q), m, kFastTrig);
        }
}

TEST(MuscleSpaceTests, LimitedEulerAxesInvertTheirMuscles)
{
    // Euler muscles come from angles divided by the limits, so the way back scales by them too.
    Axes axes;
    axes.m_Type = 3;
    axes.m_Limit.m_Min = float4(-0.5f, -0.5f, -0.5f, 0);
    axes.m_Limit.m_Max = float4(0.5f, 0.5f, 0.5f, 0);
    const float4 q = EulerToQuat(float4(0.25f, 0, 0, 0));
    const float4 m = RotationToMuscles(axes, q);
    // An angle of 0.25 against an upper limit of 0.5 is half the range, so the muscle is 0.5.
    EXPECT_NEAR(m.x, 0.5f, 2e-2f);
    ExpectSameRotation(MusclesToRotation(axes, m), q, 1e-2f);
}

TEST(MuscleSpaceTests, SwingTwistPairsInvertAndComposeAsStated)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 0; i < 100; ++i)
    {
        // The components are tangents of half angles, not angles: a value of 2 stands for a turn
        // of about 127 degrees.
        const float4 v(u(rng), u(rng), u(rng), 0);
        const float4 twist(v.x, 0, 0, 1), swing(0, v.y, v.z, 1);
        const float4 st = SwingTwistToQuat(v), ts = TwistSwingToQuat(v);
        // The right-hand factor of QuatMul acts first, so swing-twist means twist and then swing,
        // and the other form is the reverse. The factors aren't unit length, which the comparison
        // allows for.
        ExpectSameRotation(st, QuatMul(swing, twist), 1e-6f);
        ExpectSameRotation(ts, QuatMul(twist, swing), 1e-6f);
        ExpectNear3(QuatToSwingTwist(st), v, 1e-4f);
        ExpectNear3(QuatToTwistSwing(ts), v, 1e-4f);
    }
}

TEST(MuscleSpaceTests, HalfTurnGivesLargeTangentsNotADivisionByZero)
{
    const float4 halfTurn(1, 0, 0, 0);
    const float4 t = QuatTangent(halfTurn);
    // With w = 0 the tangent x / w would be infinite; the result is held at 1e6 instead. Twice its
    // arctangent is pi less about 2e-6, so the angle is still right to 1e-5.
    EXPECT_FLOAT_EQ(t.x, 1e6f);
    EXPECT_NEAR(TwiceArcTan(t).x, kMusclePi, 1e-5f);
    Axes axes;
    axes.m_Type = 1;
    const float4 m = RotationToMuscles(axes, halfTurn);
    EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z));
    // The default limits leave the angle unscaled, so the muscle is the angle itself. Its sign is
    // left open, since +pi and -pi are the same turn.
    EXPECT_NEAR(std::fabs(m.x), kMusclePi, 1e-5f);
}

TEST(MuscleSpaceTests, EulerRoundTripsAndPoles)
{
    std::mt19937 rng(5);
    // Staying within 1.4, short of pi / 2 (about 1.571), keeps y off the poles, where x and z
    // could not be told apart.
    std::uniform_real_distribution<float> u(-1.4f, 1.4f);
    for (int i = 0; i < 200; ++i)
    {
        const float4 e(u(rng), u(rng), u(rng), 0);
        const float4 q = EulerToQuat(e);
        // X first, then Y, then Z.
        ExpectSameRotation(
            q, QuatMul(QuatMul(AxisAngle(float4(0, 0, e.z, 0)), AxisAngle(float4(0, e.y, 0, 0))), AxisAngle(float4(e.x, 0, 0, 0))),
            kFastTrig);
        ExpectNear3(QuatToEuler(q), e, 1e-2f);
    }
    for (float y : {kMusclePi / 2, -kMusclePi / 2})
    {
        // Exactly on the pole: the polynomial sine does not quite reach it.
        const float4 q = QuatMul(QuatMul(AxisAngle(float4(0, 0, 0.2f, 0)), float4(0, std::copysign(0.70710678f, y), 0, 0.70710678f)),
                                 AxisAngle(float4(0.3f, 0, 0, 0)));
        const float4 e = QuatToEuler(q);
        // On the pole x and z turn about the same line, so z is set to 0 and x takes up both. Here
        // x becomes 0.3 - 0.2 = 0.1 for the upper pole and 0.3 + 0.2 = 0.5 for the lower one.
        EXPECT_EQ(e.z, 0.0f);
        EXPECT_NEAR(e.y, y, 1e-6f);
        ExpectSameRotation(EulerToQuat(e), q, 1e-2f);
    }
}

TEST(MuscleSpaceTests, QuatFromAxesCoversEveryBranch)
{
    std::mt19937 rng(9);
    // Turns of 3.1 about x, y and z make the matrix trace negative (1 + 2 cos 3.1 is about -1),
    // each with a different largest diagonal element. The identity has the largest trace, 3.
    std::vector<float4> rotations = {float4(0, 0, 0, 1), AxisAngle(float4(3.1f, 0, 0, 0)), AxisAngle(float4(0, 3.1f, 0, 0)),
                                     AxisAngle(float4(0, 0, 3.1f, 0)), AxisAngle(float4(0.5f, 0.2f, 0, 0))};
    for (int i = 0; i < 100; ++i)
        rotations.push_back(RandomRotation(rng));
    for (const float4& q : rotations)
    {
        // The images of the three unit axes are the columns of the rotation matrix, from which the
        // quaternion is rebuilt.
        const float4 r =
            QuatFromAxes(QuatMulVec(q, float4(1, 0, 0, 0)), QuatMulVec(q, float4(0, 1, 0, 0)), QuatMulVec(q, float4(0, 0, 1, 0)));
        ExpectSameRotation(r, q, 1e-5f);
    }
}

TEST(MuscleSpaceTests, ClampAngle)
{
    const float4 small = AxisAngle(float4(0, 0.3f, 0, 0));
    const float4 same = QuatClampAngle(small, 1.0f);
    // A turn within the limit comes back bit for bit, so memcmp is used rather than a tolerance.
    EXPECT_EQ(std::memcmp(&same, &small, sizeof small), 0);
    const float4 unnormalised(0, 0.3f, 0, 2.0f);
    const float4 kept = QuatClampAngle(unnormalised, 1.0f);
    // The same holds for input that isn't unit length: it must not be normalised on the way
    // through.
    EXPECT_EQ(std::memcmp(&kept, &unnormalised, sizeof kept), 0);

    // A larger turn is pulled toward the identity, keeping its axis.
    const float4 big = AxisAngle(float4(0, 0, 2.0f, 0));
    const float4 c = QuatClampAngle(big, 1.0f);
    EXPECT_EQ(c.x, 0.0f);
    // The clamped z stays positive but below sin(1), about 0.84, and w rises above cos(1), about
    // 0.54: a smaller turn about the same axis.
    EXPECT_GT(c.z, 0.0f);
    EXPECT_LT(c.z, big.z);
    EXPECT_GT(c.w, big.w);
    // The far hemisphere is the same rotation.
    const float4 flipped = QuatClampAngle(-big, 1.0f);
    ExpectSameRotation(flipped, c, 1e-6f);
}

TEST(MuscleSpaceTests, AimRotationTurnsTowardTheEnd)
{
    const float4 root(0, 0, 0, 0), end(2, 0, 0, 0), target(0, 2, 0, 0);
    // The result takes the direction from root to target, (0, 2, 0), onto the direction from root
    // to end, (2, 0, 0), which is a quarter turn about -z. Lengths play no part in the check.
    const float4 q = AimRotation(root, target, float4(0, 0, 0, 1), float4(0, 0, 0, 0), end, float4(1, 1, 1, 1));
    const float4 turned = QuatMulVec(q, target - root);
    ExpectNear3(QuatNormalize(turned), float4(1, 0, 0, 0), 1e-5f);
    // Weight 0 is no rotation.
    ExpectSameRotation(AimRotation(root, target, float4(0, 0, 0, 1), float4(0, 0, 0, 0), end, float4(0, 0, 0, 0)), float4(0, 0, 0, 1),
                       1e-6f);
    xform x;
    x.t = float4(1, 2, 3, 0);
    x.s = float4(2, 2, 2, 1);
    x.q = AxisAngle(float4(0, 0, kMusclePi / 2, 0));
    // Scale comes first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), then (0, 2,
    // 0), then (1, 4, 3).
    ExpectNear3(xformMulVec(x, float4(1, 0, 0, 0)), float4(1, 4, 3, 0), 1e-5f);
}

// Root at the origin, a bone at (0, 1, 0) turned about z, its child at (0, 1, 2).
struct ArmFixture
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    ArmFixture()
    {
        skeleton = CreateSkeleton(3, 1, allocator);
        // Node 0 keeps the default parent of -1 and node 2 the default of no axes; only node 1 is
        // tied to the single Axes.
        Node* nodes = skeleton->m_Node.Get();
        nodes[1].m_ParentId = 0;
        nodes[1].m_AxesId = 0;
        nodes[2].m_ParentId = 1;
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        xform* l = local->m_X.Get();
        // The root is turned as well, so the parent's frame differs from the world and mixing up
        // the two would show.
        l[0].q = AxisAngle(float4(0.2f, 0, 0, 0));
        l[1].t = float4(0, 1, 0, 0);
        l[1].q = AxisAngle(float4(0, 0, 0.7f, 0));
        l[2].t = float4(0, 1, 2, 0);
        // This must come after the local transforms are filled in, because SetupAxes works from
        // the global pose.
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    }
    ~ArmFixture()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
    }
    const Axes& axes() const { return skeleton->m_AxesArray.Get()[0]; }
};

BoneAxesDefaults Defaults()
{
    BoneAxesDefaults d;
    d.mainAxis = float4(0, 0, 1, 0);
    d.minDegrees = float4(-40, -60, -30, 0);
    d.maxDegrees = float4(40, 90, 30, 0);
    d.signs = float4(1, -1, 1, 1);
    d.type = 1;
    return d;
}

TEST(MuscleSpaceTests, SetupAxesAimsAtTheChildAndTheBindPoseIsZero)
{
    ArmFixture f;
    SetupAxes(*f.skeleton, *f.global, Defaults(), 1, 2, true, 0.5f);
    const Axes& a = f.axes();
    EXPECT_NEAR(a.m_Limit.m_Min.y, -60 * 0.017453292f, 1e-6f);
    EXPECT_NEAR(a.m_Limit.m_Max.y, 90 * 0.017453292f, 1e-6f);
    EXPECT_EQ(a.m_Limit.m_Max.w, 0.0f);
    EXPECT_EQ(a.m_Sgn.y, -1.0f);
    EXPECT_EQ(a.m_Sgn.w, 1.0f);
    EXPECT_EQ(a.m_Type, 1u);
    const xform* g = f.global->m_X.Get();
    const float4 d = g[2].t - g[1].t;
    // The child lies at (0, 1, 2) from the bone, a distance of sqrt(5), about 2.236; the factor
    // 0.5 makes the length 1.118.
    EXPECT_NEAR(a.m_Length, 0.5f * std::sqrt(Dot(d, d)), 1e-5f);
    // The frame's X, taken back to the world, points along the bone.
    const float4 x = QuatMulVec(QuatMul(g[1].q, a.m_PostQ), float4(1, 0, 0, 0));
    ExpectNear3(x, QuatNormalize(d), 1e-5f);

    // The pose the axes were built from is the muscles' zero.
    ExpectNear3(NodeRotationToMuscles(*f.skeleton, *f.local, 1), float4(0, 0, 0, 0), 1e-5f);
    // Keep the rotation now, since the next call overwrites it in the local pose.
    const float4 bind = f.local->m_X.Get()[1].q;
    MusclesToNodeRotation(*f.skeleton, *f.local, float4(0, 0, 0, 0), 1);
    ExpectSameRotation(f.local->m_X.Get()[1].q, bind, 1e-6f);

    // A swing of half its range turns the bone half its upper limit about the frame's z.
    MusclesToNodeRotation(*f.skeleton, *f.local, float4(0, 0, 0.5f, 0), 1);
    ExpectNear3(NodeRotationToMuscles(*f.skeleton, *f.local, 1), float4(0, 0, 0.5f, 0), kFastTrig);
    const float4 delta = QuatMul(QuatConjugate(bind), f.local->m_X.Get()[1].q);
    // Half of the 30 degree limit is 15 degrees, about 0.262 radians. The absolute value covers
    // the sign of the quaternion, and the minimum keeps acos in its domain when rounding puts w
    // just above 1.
    EXPECT_NEAR(2.0f * std::acos(std::fmin(std::fabs(delta.w), 1.0f)), 0.5f * 30 * 0.017453292f, kFastTrig);
}

TEST(MuscleSpaceTests, SetupAxesRightSideAndFixedAxis)
{
    ArmFixture f;
    BoneAxesDefaults d = Defaults();
    d.preQ = float4(0.1f, 0, 0, 1);
    d.axisRule = 2;
    SetupAxes(*f.skeleton, *f.global, d, 1, 2, false, -2.0f);
    const Axes& a = f.axes();
    // The defaults hold (1, -1, 1, 1), yet with these settings the four signs are -1: y is not
    // flipped to +1, so this is no plain negation.
    EXPECT_EQ(a.m_Sgn.x, -1.0f);
    EXPECT_EQ(a.m_Sgn.y, -1.0f);
    EXPECT_EQ(a.m_Sgn.z, -1.0f);
    EXPECT_EQ(a.m_Sgn.w, -1.0f);
    const xform* g = f.global->m_X.Get();
    const float4 bone = g[2].t - g[1].t;
    // The child's distance stays as the length; the rule replaces the direction.
    EXPECT_NEAR(a.m_Length, 2.0f * std::sqrt(Dot(bone, bone)), 1e-5f);
    // With axisRule 2 the frame's X is the world's +y, whichever way the child lies.
    ExpectNear3(QuatMulVec(QuatMul(g[1].q, a.m_PostQ), float4(1, 0, 0, 0)), float4(0, 1, 0, 0), 1e-5f);
    // Muscles still invert on the mirrored side.
    const float4 m(0.3f, -0.6f, 0.8f, 0);
    MusclesToNodeRotation(*f.skeleton, *f.local, m, 1);
    ExpectNear3(NodeRotationToMuscles(*f.skeleton, *f.local, 1), m, kFastTrig);
}

TEST(MuscleSpaceTests, NodesWithoutAxes)
{
    ArmFixture f;
    const Axes before = f.axes();
    // Node 2 has no axes: set-up leaves the skeleton alone, muscles are plain tangents.
    SetupAxes(*f.skeleton, *f.global, Defaults(), 2, -1, true, 1.0f);
    EXPECT_EQ(std::memcmp(&before, &f.axes(), sizeof before), 0);
    const float4 q = AxisAngle(float4(0.4f, -0.2f, 0.1f, 0));
    f.local->m_X.Get()[2].q = q;
    const float4 t = NodeRotationToMuscles(*f.skeleton, *f.local, 2);
    // Without axes there are no limits, signs or frames to apply, so the muscles are x, y and z
    // over w.
    ExpectNear3(t, QuatTangent(q), 1e-7f);
    MusclesToNodeRotation(*f.skeleton, *f.local, t, 2);
    ExpectSameRotation(f.local->m_X.Get()[2].q, q, 1e-6f);
}

TEST(MuscleSpaceTests, SetupAxesWithoutChildKeepsTheIdentityFrame)
{
    ArmFixture f;
    SetupAxes(*f.skeleton, *f.global, Defaults(), 1, -1, true, 3.0f);
    const Axes& a = f.axes();
    // With no child to measure, the factor itself becomes the length.
    EXPECT_FLOAT_EQ(a.m_Length, 3.0f);
    const xform* g = f.global->m_X.Get();
    // m_PostQ undoes the node's own global rotation and m_PreQ that of its parent, which leaves
    // the frame aligned with the world.
    ExpectSameRotation(QuatMul(g[1].q, a.m_PostQ), float4(0, 0, 0, 1), 1e-6f);
    ExpectSameRotation(QuatMul(g[0].q, a.m_PreQ), float4(0, 0, 0, 1), 1e-6f);
}
} // namespace
