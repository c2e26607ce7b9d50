/*
 * Checks the motion a clip makes between two playback times against two references worked out
 * separately. In the short cases the expected step is composed in double precision with Compose
 * and Inverse from MotionAt, whose formulas MotionCurves also samples into the clip. Evaluator
 * keeps the memory the reads need and runs EvaluateClipRootMotion, and DeltaOf turns the resulting
 * rates back into a displacement. The last test takes its expectation from PlainMotionStep instead
 * and asks for equal bits over 800 random rounds. There each side has its own ClipMemory, whose
 * read position carries over from round to round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/Runtime/Clip/Tests/ClipTestClips.h"

namespace
{
using math::float4;
using math::xform;

// Yaw-only rigid motion on the ground plane, in double precision: the
// tests' own composition, independent of the xform code.
struct Planar
{
    double x = 0, z = 0, yaw = 0;
};
// Moves b into a's frame: b's displacement is turned by a.yaw and then added to a's. A positive
// yaw turns +z toward +x, so a yaw of pi/2 followed by b = (0, 1) lands at x = 1, z = 0. The order
// matters, as b is always the later motion.
Planar Compose(const Planar& a, const Planar& b)
{
    const double c = std::cos(a.yaw), s = std::sin(a.yaw);
    return {a.x + c * b.x + s * b.z, a.z - s * b.x + c * b.z, a.yaw + b.yaw};
}
// Turns the negated displacement by -yaw, so that Compose(Inverse(a), a) gives zero in all three
// fields. Compose(Inverse(from), to) is therefore the step between two poses as seen from the
// first one, which is the form of all the expected deltas below.
Planar Inverse(const Planar& a)
{
    const double c = std::cos(a.yaw), s = std::sin(a.yaw);
    return {-(c * a.x - s * a.z), -(s * a.x + c * a.z), -a.yaw};
}

// Motion curves: t.x = 0.3 u, t.z = 2 u, yaw 0.5 u over the cycle u.
Planar MotionAt(double u) { return {0.3 * u, 2 * u, 0.5 * u}; }

std::vector<TestCurve> MotionCurves(int base)
{
    return {
        {base + 0, [](float t) { return 0.3f * t; }},
        {base + 2, [](float t) { return 2 * t; }},
        {base + 4, [](float t) { return YawQY(0.5f * t); }},
        {base + 6, [](float t) { return YawQW(0.5f * t); }},
    };
}

// Owns the memory but not the clip, which lives in the caller's store and must outlast this
// object. The allocator is declared before memory because members are initialized in declaration
// order and memory is created from it.
struct Evaluator
{
    RuntimeAllocator allocator;
    ClipMuscleConstant* clip;
    ClipMemory* memory;
    explicit Evaluator(ClipMuscleConstant* c) : clip(c), memory(CreateClipMemory(*c->m_Clip, c->m_Clip->GetCurveCount(), allocator)) {}
    ~Evaluator() { DestroyClipMemory(memory, allocator); }
    MotionOutput RootMotion(float previous, float time, float speed = 1)
    {
        ClipInput input;
        input.m_PreviousTime = previous;
        input.m_Time = time;
        input.m_Speed = speed;
        MotionOutput out;
        // A marker that no step in these tests produces, so a test can tell an evaluation that
        // wrote the delta time from one that returned without touching it.
        out.m_DeltaTime = 42;
        EvaluateClipRootMotion(*memory, *clip, input, out);
        return out;
    }
};

// The delta translation of an output and its yaw.
Planar DeltaOf(const MotionOutput& out)
{
    // The rates are the step divided by its delta time, so multiplying gives the step back. This
    // holds only for a finite, nonzero delta time; otherwise the rates are zero and the step is
    // lost.
    const float4 t = out.m_Velocity * out.m_DeltaTime;
    return {t.x, t.z, out.m_AngularVelocity.y * out.m_DeltaTime};
}

// The yaw has a tolerance of its own because the angle comes from an approximation, while the
// translation is nearly exact.
void ExpectPlanar(const Planar& actual, const Planar& expected, double tolerance, double yawTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.yaw, expected.yaw, yawTolerance);
}

float AbsMax(const float4& a, const float4& b)
{
    return std::fmax(std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y)), std::fmax(std::fabs(a.z - b.z), std::fabs(a.w - b.w)));
}

TEST(ClipRootMotion, WholeCyclePowersMatchTheRepeatedProduct)
{
    xform x;
    x.t = float4(0.01f, 0.002f, 0.03f, 0);
    x.q = math::QuatNormalize(float4(0.001f, 0.01f, 0.0005f, 1));
    x.s = float4(2, 2, 2, 2);
    for (int n : {2, 3, 10, 1000})
    {
        SCOPED_TRACE(n);
        xform product = x;
        // Powers of two and up come out with unit scale although x has scale 2, so the reference
        // drops its scale before multiplying.
        product.s = float4(1, 1, 1, 1);
        for (int i = 1; i < n; ++i)
            product = math::xformMulNoScale(product, x);
        const xform power = math::xformPow(x, n);
        // Rounding errors grow with the distance covered, so the translation bound grows with the
        // horizontal length but never falls below 1e-4.
        const float scale = std::fmax(1.0f, std::sqrt(product.t.x * product.t.x + product.t.z * product.t.z));
        EXPECT_LT(AbsMax(power.t, product.t), 1e-4f * scale);
        EXPECT_LT(AbsMax(power.q, product.q), 1e-4f);
        EXPECT_EQ(power.s.x, 1.0f);
    }
    // The two smallest exponents are special: zero gives no translation, and one returns x with
    // its scale of 2 still in place, unlike the powers above.
    EXPECT_EQ(math::xformPow(x, 0).t.x, 0.0f);
    EXPECT_EQ(math::xformPow(x, 1).s.x, 2.0f) << "one keeps the transform as it is";
}

TEST(ClipRootMotion, LoopsAddWholeCycles)
{
    ChainedBlobAllocator store;
    Evaluator e(MakeTestClip(MotionCurves(0), true, store));
    const Planar start = MotionAt(0), stop = MotionAt(1);
    // One full cycle seen from its own start: 0.3 along x, 2 along z and a yaw of 0.5. Each
    // further loop composes this same step on the right.
    const Planar cycle = Compose(Inverse(start), stop);
    struct Case
    {
        const char* name;
        float previous, time;
        Planar expected;
    };
    // The clip times used here are multiples of 0.25 and so fall on the sampled frames, which
    // keeps interpolation between quaternions out of the comparison. From 0 to 3.5 the expectation
    // is three whole cycles and then the half cycle from the start to 0.5.
    const Case cases[] = {
        {"within a cycle", 0.25f, 0.75f, Compose(Inverse(MotionAt(0.25)), MotionAt(0.75))},
        {"one boundary: prev to stop, then start to cur", 0.75f, 1.25f,
         Compose(Compose(Inverse(MotionAt(0.75)), stop), Compose(Inverse(start), MotionAt(0.25)))},
        {"3.5 loops in one step", 0.0f, 3.5f,
         Compose(Compose(Compose(Compose(Inverse(MotionAt(0)), cycle), cycle), cycle), Compose(Inverse(start), MotionAt(0.5)))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MotionOutput out = e.RootMotion(c.previous, c.time);
        EXPECT_FLOAT_EQ(out.m_DeltaTime, c.time - c.previous);
        // Rotations pass through the rotation vector's polynomial arc sine.
        ExpectPlanar(DeltaOf(out), c.expected, 1e-4, 1e-2 * std::fabs(c.expected.yaw) + 1e-4);
        // The current transform is read at the wrapped time and does not pile up cycles: time 3.5
        // reads clip time 0.5, where z is 1. The stop transform stays at the end of the cycle, z =
        // 2.
        EXPECT_NEAR(out.m_MotionX.t.z, 2 * (c.time - std::trunc(c.time)), 1e-5f);
        EXPECT_NEAR(out.m_MotionStopX.t.z, 2.0f, 1e-6f);
    }

    // Backward across a boundary (clip time 0.25 down through the start to
    // 0.75): start and stop change places.
    const MotionOutput back = e.RootMotion(0.75f, 1.25f, -1);
    // Playing backward still gives a positive delta time, since the time difference is divided by
    // the size of the speed. The direction shows in the displacement instead.
    EXPECT_FLOAT_EQ(back.m_DeltaTime, 0.5f);
    const Planar expectedBack = Compose(Compose(Inverse(MotionAt(0.25)), start), Compose(Inverse(stop), MotionAt(0.75)));
    ExpectPlanar(DeltaOf(back), expectedBack, 1e-4, 1e-2 * std::fabs(expectedBack.yaw));
}

TEST(ClipRootMotion, StillAndEmptyClips)
{
    ChainedBlobAllocator store;
    Evaluator e(MakeTestClip(MotionCurves(0), false, store));
    MotionOutput same = e.RootMotion(0.5f, 0.5f);
    EXPECT_EQ(same.m_Velocity.z, 0.0f);
    EXPECT_EQ(same.m_AngularVelocity.y, 0.0f);
    // With speed 0 the times differ but no time passes, so the delta time is 0 and the rates must
    // come out as zero rather than as a division by it.
    MotionOutput still = e.RootMotion(0.25f, 0.5f, 0);
    EXPECT_EQ(still.m_DeltaTime, 0.0f);
    EXPECT_EQ(still.m_Velocity.z, 0.0f);
    EXPECT_TRUE(std::isfinite(still.m_AngularVelocity.y));

    // Index 50 lies in neither the motion range nor the root range, so the clip has nothing to
    // move with. The marker survives in the delta time, and the other outputs keep their defaults,
    // including an identity rotation.
    Evaluator empty(MakeTestClip({{50, [](float t) { return t; }}}, true, store));
    MotionOutput out = empty.RootMotion(0.1f, 0.6f);
    EXPECT_EQ(out.m_DeltaTime, 42.0f) << "untouched";
    EXPECT_EQ(out.m_Velocity.x, 0.0f);
    EXPECT_EQ(out.m_MotionX.q.w, 1.0f);
}

TEST(ClipRootMotion, RootCurveSettings)
{
    ChainedBlobAllocator store;
    // Root curves, plus a climb in t.y.
    std::vector<TestCurve> curves = MotionCurves(7);
    curves.push_back({8, [](float t) { return 1 + 0.5f * t; }});
    struct Case
    {
        const char* name;
        bool orientation, positionY, positionXZ;
        float offsetY;
    } cases[] = {
        {"plain", false, false, false, 0},
        {"loop blend orientation", true, false, false, 0},
        {"loop blend height", false, true, false, 0},
        {"loop blend horizontal", false, false, true, 0},
        {"orientation offset", false, false, false, 90},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own clip, because the settings are written straight into it and
        // would otherwise carry over to the next case.
        ClipMuscleConstant* clip = MakeTestClip(curves, false, store);
        clip->m_LoopBlendOrientation = c.orientation;
        clip->m_LoopBlendPositionY = c.positionY;
        clip->m_LoopBlendPositionXZ = c.positionXZ;
        clip->m_OrientationOffsetY = c.offsetY;
        clip->m_KeepOriginalPositionY = false;
        Evaluator e(clip);
        const MotionOutput out = e.RootMotion(0.25f, 0.75f);
        Planar plain = Compose(Inverse(MotionAt(0.25)), MotionAt(0.75));
        if (c.orientation)
            plain = {0.15, 1.0, 0.0}; // no turn: the displacement stays in the clip's frame
        if (c.offsetY == 90)
        {
            // The displacement seen from the turned previous frame; the turn itself is unchanged.
            const Planar turned = Compose({0, 0, -M_PI / 2}, {plain.x, plain.z, 0});
            plain = {turned.x, turned.z, plain.yaw};
        }
        // The tolerance is relative to the expected yaw, so with orientation blended it shrinks to
        // 0 and the yaw rate has to be exactly zero. The height check below expects a climb of 0.5
        // * 0.5 = 0.25 between the two times.
        EXPECT_NEAR(out.m_AngularVelocity.y * out.m_DeltaTime, plain.yaw, 1e-2 * std::fabs(plain.yaw));
        EXPECT_NEAR(out.m_Velocity.y * out.m_DeltaTime, c.positionY ? 0.0 : 0.25, 1e-5);
        if (c.positionXZ)
        {
            EXPECT_EQ(out.m_Velocity.x, 0.0f);
            EXPECT_EQ(out.m_Velocity.z, 0.0f);
        }
        else
        {
            EXPECT_NEAR(out.m_Velocity.x * out.m_DeltaTime, plain.x, 1e-4);
            EXPECT_NEAR(out.m_Velocity.z * out.m_DeltaTime, plain.z, 1e-4);
        }
        // The offset turns the motion transforms a quarter about y, on the left.
        const float yaw = 0.5f * 0.75f + (c.offsetY == 90 ? float(M_PI / 2) : 0.0f);
        if (!c.orientation && !c.positionXZ)
        {
            // Absolute values are compared because q and -q are the same rotation. At clip time
            // 0.75 the yaw is 0.375, plus pi/2 when the offset is set.
            EXPECT_NEAR(std::fabs(out.m_MotionX.q.y), std::fabs(YawQY(yaw)), 2e-3f);
            EXPECT_NEAR(out.m_MotionX.t.x, 0.3f * 0.75f, 1e-5f) << "translations stay unrotated";
        }
    }
}

TEST(ClipRootMotion, NonFiniteTimesReadTheStart)
{
    ChainedBlobAllocator store;
    Evaluator e(MakeTestClip(MotionCurves(0), true, store));
    // The NaN is the current time, so it reaches both the clip time and the delta time. The first
    // must fall back to the start of the clip and the second must not turn the velocity into NaN.
    const MotionOutput out = e.RootMotion(0.0f, std::nanf(""));
    EXPECT_EQ(out.m_MotionX.t.z, 0.0f);
    EXPECT_EQ(out.m_Velocity.z, 0.0f) << "no time step to divide by";
}
// The step as the single reads give it: each transform read on its own,
// the loop crossed through ComputeLoopDelta, the tangent and the rotation
// vector worked out one component at a time.
MotionOutput PlainMotionStep(const ClipMuscleConstant& clip, ClipMemory& memory, const ClipInput& input)
{
    // One mapped slot among the seven root entries is enough to switch on the root rules further
    // down; -1 marks an unmapped slot.
    bool root = false;
    for (int i = 0; i < 7; ++i)
        root = root || clip.m_IndexArray[clipaccess::kRootIndex + i] >= 0;
    float prevU, prevCycles, curU, curCycles;
    const float offset = clip.m_CycleOffset + input.m_CycleOffset;
    // Both ends pass the sign of the current time as the last argument, even for the previous
    // time, so the two are wrapped by the same choice.
    const float prevT = ComputeClipTime(input.m_PreviousTime, clip.m_StartTime, clip.m_StopTime, offset, clip.m_LoopTime, input.m_Speed,
                                        prevU, prevCycles, input.m_Time < 0);
    const float curT = ComputeClipTime(input.m_Time, clip.m_StartTime, clip.m_StopTime, offset, clip.m_LoopTime, input.m_Speed, curU,
                                       curCycles, input.m_Time < 0);
    const xform start = GetMotionStartX(clip), stop = GetMotionStopX(clip);
    // The previous transform is read before the current one. The memory goes through both reads,
    // and its read position is compared after each round, so the order belongs to the reference.
    const xform prev = GetMotionX(clip, memory, prevT), cur = GetMotionX(clip, memory, curT);
    xform delta;
    if (clip.m_LoopTime)
    {
        const float k = curCycles - prevCycles;
        const float whole = std::trunc(std::fabs(k));
        // Converting a float outside the int range is undefined, so NaN becomes 0 and large counts
        // are clamped. The largest int rounds up to 2147483648 as a float, which is why the
        // comparison is strict.
        const int cycles =
            std::isnan(whole) ? 0 : (whole < float(std::numeric_limits<int>::max()) ? int(whole) : std::numeric_limits<int>::max());
        // The ends change places when the sign of the speed and the direction of the cycle count
        // disagree. Speed -1 with k = 1 swaps them, speed 1 with k = 1 does not, and neither does
        // speed -1 with k = -1.
        const bool swap = std::signbit(input.m_Speed) != (k < 0);
        delta = ComputeLoopDelta(cur, prev, swap ? stop : start, swap ? start : stop, cycles);
    }
    else if (input.m_PreviousTime != input.m_Time)
        delta = math::xformInvMulNoScale(prev, cur);
    const float w = delta.q.w == 0.0f ? 1e-6f : delta.q.w;
    float4 r(delta.q.x / w, delta.q.y / w, delta.q.z / w, 0);
    if (root)
    {
        // Keeping only y leaves the turn about the vertical axis; once normalized with w = 1 it is
        // a pure yaw.
        r = float4(0, r.y, 0, 0);
        if (clip.m_LoopBlendPositionY)
            delta.t.y = 0;
        if (clip.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0;
        if (clip.m_LoopBlendOrientation)
            r = float4();
    }
    delta.q = math::QuatNormalize(float4(r.x, r.y, r.z, 1));

    MotionOutput out;
    out.m_DeltaTime =
        input.m_Speed == 0 ? 0.0f : (input.m_Time - input.m_PreviousTime) * (clip.m_StopTime - clip.m_StartTime) / std::fabs(input.m_Speed);
    const float dt = out.m_DeltaTime;
    // The negated comparison catches both 0 and NaN, and isfinite catches infinity. In those cases
    // the factor is 0, so finite displacements give zero rates.
    const float inv = !(std::fabs(dt) > 0) || !std::isfinite(dt) ? 0.0f : 1.0f / dt;
    out.m_Velocity = float4(delta.t.x * inv, delta.t.y * inv, delta.t.z * inv, delta.t.w * inv);
    const float4 n = math::QuatNormalize(delta.q);
    const float s = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Zeros keep the sign of the rate.
    const float zero = 0.0f * inv;
    // Bytes are compared later, and -0.0 and 0.0 differ there, so even the unused components must
    // carry the right sign.
    out.m_AngularVelocity = float4(zero, zero, zero, zero);
    if (s != 0.0f)
    {
        // Approximates the arc sine of s, the sine of half the angle. Since w is positive after
        // the step above, half the angle stays within a quarter turn. For a yaw of 0.5, s is about
        // 0.2474 and twice the result about 0.498, within the 1% the other tests allow.
        const float arcSin = 1.57046f - std::sqrt(1.0f - s) * (1.57046f - 0.202755f * s + 0.0472596f * s * s);
        const float k = 2.0f * arcSin / s;
        out.m_AngularVelocity = float4(n.x * k * inv, n.y * k * inv, n.z * k * inv, zero);
    }
    out.m_MotionX = cur;
    out.m_MotionStartX = start;
    out.m_MotionStopX = stop;
    return out;
}

// The step's motion against PlainMotionStep on a clip of streamed, dense and
// constant curves, bit for bit: random motion maps (dense only and mixed),
// root curves mapped or not, loop settings, speeds and times, the map and
// the clip's start and stop values changed after the memories were made.
TEST(ClipRootMotion, MotionStepsMatchTheSingleReads)
{
    std::mt19937 random(53);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr UInt32 kStreamed = 3, kDense = 7, kConstants = 2;
    // The curves are numbered by kind: 0 to 2 are streamed, 3 to 9 dense, 10 and 11 constant. Six
    // dense frames at 5 a second cover one second.
    const MixedClipShape shape = {kStreamed, kDense, {0.0f, 0.4f, 0.8f}, 6, 5, {0.75f, -0.25f}};
    FixtureMuscleClip d = MakeMixedClipData(random, shape);
    constexpr UInt32 kCount = kStreamed + kDense + kConstants;
    d.indices.push_back({clipaccess::kMotionIndex, SInt32(kStreamed)});
    ChainedBlobAllocator store;
    ClipMuscleConstant* clip = BuildFixtureMuscleClip(d, store);
    ASSERT_EQ(clip->m_Clip->GetCurveCount(), kCount);
    RuntimeAllocator allocator;
    // Reading moves state in the memory, so each path gets its own; sharing one would let the
    // first evaluation change where the second starts.
    ClipMemory* fast = CreateClipMemory(*clip->m_Clip, kCount, allocator);
    ClipMemory* plain = CreateClipMemory(*clip->m_Clip, kCount, allocator);
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    std::uniform_real_distribution<float> times(-1.5f, 3.0f);
    float t = 0;
    for (int round = 0; round < 800; ++round)
    {
        const bool denseOnly = round % 2 == 0;
        for (int i = 0; i < 7; ++i)
        {
            const unsigned pick = random() % 8;
            clip->m_IndexArray[clipaccess::kMotionIndex + i] = RandomMotionMapEntry(random, shape, pick, denseOnly, 4);
            // Root curves appear only in every third round, and then in about a quarter of the
            // slots, so both the plain and the root rules get many rounds.
            clip->m_IndexArray[clipaccess::kRootIndex + i] = round % 3 == 0 && pick < 2 ? SInt32(random() % kCount) : -1;
        }
        // A step always has motion here: root-only clips take the root path.
        if (clip->m_IndexArray[clipaccess::kMotionIndex + 2] < 0)
            clip->m_IndexArray[clipaccess::kMotionIndex + 2] = SInt32(kStreamed + 1);
        // Replaces one start and stop pair in each round, so values kept from when the memories
        // were made would show up as a difference.
        clip->m_ValueArrayDelta[random() % kCount] = {unit(random), unit(random)};
        clip->m_LoopTime = random() % 4 != 0;
        clip->m_LoopBlendOrientation = random() % 2 == 0;
        clip->m_LoopBlendPositionY = random() % 2 == 0;
        clip->m_LoopBlendPositionXZ = random() % 2 == 0;
        clip->m_CycleOffset = random() % 3 == 0 ? unit(random) : 0.0f;

        ClipInput input;
        // Mostly forward as a playing clip goes, across the loop now and then.
        t = random() % 6 == 0 ? times(random) : t + 0.07f;
        input.m_PreviousTime = t;
        // About one step in ten repeats the same time and one in ten jumps anywhere, which covers
        // zero steps, long jumps and negative times.
        input.m_Time = random() % 5 == 0 ? (random() % 2 == 0 ? t : times(random)) : t + 0.04f;
        const float speeds[] = {1.0f, -1.0f, 0.5f, 0.0f, -2.0f};
        input.m_Speed = speeds[random() % 5];
        input.m_CycleOffset = random() % 4 == 0 ? unit(random) : 0.0f;
        SCOPED_TRACE(testing::Message() << "round " << round << " from " << input.m_PreviousTime << " to " << input.m_Time << " speed "
                                        << input.m_Speed << (clip->m_LoopTime ? " looping" : ""));
        MotionOutput out;
        EvaluateClipRootMotion(*fast, *clip, input, out);
        const MotionOutput expected = PlainMotionStep(*clip, *plain, input);
        ASSERT_TRUE(same(out.m_DeltaTime, expected.m_DeltaTime));
        ASSERT_TRUE(same(out.m_Velocity, expected.m_Velocity));
        ASSERT_TRUE(same(out.m_AngularVelocity, expected.m_AngularVelocity));
        ASSERT_TRUE(same(out.m_MotionX, expected.m_MotionX));
        ASSERT_TRUE(same(out.m_MotionStartX, expected.m_MotionStartX));
        ASSERT_TRUE(same(out.m_MotionStopX, expected.m_MotionStopX));
        // Equal outputs are not enough: the read positions must match too, as the next round
        // continues from them.
        ASSERT_EQ(fast->m_ReadOffset, plain->m_ReadOffset);
    }
    DestroyClipMemory(plain, allocator);
    DestroyClipMemory(fast, allocator);
}
} // namespace
