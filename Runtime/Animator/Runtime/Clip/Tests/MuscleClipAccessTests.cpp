/*
 * Checks the clip readers that turn curve values into clip times, transforms and human poses.
 * Small clips are built with chosen curves, and the clip's index map sends a transform component
 * to a curve, to nothing, or past the last curve. Fixed cases compare against hand-worked numbers,
 * while the random ones compare two ways of reading the same clip bit for bit. A read can move the
 * cursor in a ClipMemory, so the two ways use separate memories and must see the same times in the
 * same order, or their histories drift apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "Runtime/Animator/Runtime/Clip/MuscleClipAccess.h"
#include "Runtime/Animator/Runtime/Clip/Tests/ClipTestClips.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"

namespace
{
using math::float4;
using math::xform;

// One row of inputs and expected outputs. The start and stop times are fixed at 2 and 4 seconds by
// the test, so the expected seconds are derived from cycleTime instead of listed.
struct ClipTimeCase
{
    const char* name;
    float time;
    float offset;
    bool loop;
    float speed;
    bool negative;
    float cycleTime;
    float cycleCount;
};

TEST(MuscleClipAccess, ComputeClipTimeTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ClipTimeCase cases[] = {
        {"loop forward", 1.25f, 0, true, 1, false, 0.25f, 1},
        {"loop backward", 1.25f, 0, true, -1, false, 0.75f, 1},
        {"loop negative time", -0.25f, 0, true, 1, true, 0.75f, 0},
        {"loop negative time, flag clear", -0.25f, 0, true, 1, false, -0.25f, 0},
        {"loop with offset", 0.5f, 0.75f, true, 1, false, 0.25f, 1},
        {"negative zero speed runs backward", 0.25f, 0, true, -0.0f, false, 0.75f, 0},
        {"non-loop past the end", 1.5f, 0, false, 1, false, 1, 1},
        {"non-loop before the start", -0.5f, 0.3f, false, 1, true, 0, 0},
        {"non-loop ignores the offset", 0.5f, 0.3f, false, 1, false, 0.5f, 0},
        {"infinite time", inf, 0, true, 1, false, 0, 0},
        {"NaN time", nan, 0, false, 1, false, 0, 0},
        {"NaN offset", 0.5f, nan, true, 1, false, 0, 0},
    };
    for (const ClipTimeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Start from a value that no row expects, so an output left unwritten fails the row.
        float cycleTime = -7, cycleCount = -7;
        const float seconds = ComputeClipTime(c.time, 2.0f, 4.0f, c.offset, c.loop, c.speed, cycleTime, cycleCount, c.negative);
        EXPECT_NEAR(cycleTime, c.cycleTime, 1e-6f);
        // Exact, since truncation gives whole numbers; the -0 that small negative times produce
        // still equals 0.
        EXPECT_EQ(cycleCount, c.cycleCount);
        // The span is 2 seconds, so cycle time 0.75 gives 3.5. The rows with a non-finite input
        // expect cycle time 0 and therefore the start time, 2.
        EXPECT_NEAR(seconds, 2.0f + c.cycleTime * 2.0f, 1e-5f);
    }
}

// Rotations are compared component by component, so q and -q count as different although they turn
// alike. The zero t.w and unit scale do not come from curves and must match exactly.
void ExpectX(const xform& x, const float4& t, const float4& q, float tolerance = 1e-6f)
{
    EXPECT_NEAR(x.t.x, t.x, tolerance);
    EXPECT_NEAR(x.t.y, t.y, tolerance);
    EXPECT_NEAR(x.t.z, t.z, tolerance);
    EXPECT_EQ(x.t.w, 0.0f);
    EXPECT_NEAR(x.q.x, q.x, tolerance);
    EXPECT_NEAR(x.q.y, q.y, tolerance);
    EXPECT_NEAR(x.q.z, q.z, tolerance);
    EXPECT_NEAR(x.q.w, q.w, tolerance);
    EXPECT_EQ(x.s.x, 1.0f);
    EXPECT_EQ(x.s.w, 1.0f);
}

// A transform takes seven map entries, t.xyz then q.xyzw: motion from 0, root from 7, goals from
// 14, so goal 2 starts at 28. The doubled rotation curves match the expected unit values only if
// the read normalises.
TEST(MuscleClipAccess, TransformsReadThroughTheIndexMap)
{
    ChainedBlobAllocator store;
    // Motion: t.z and an unnormalised rotation about y (w curve twice
    // the size); root: only t.y; goal 2 (left hand): t.x; others unmapped.
    ClipMuscleConstant* clip = MakeTestClip(
        {
            {2, [](float t) { return 2 * t; }},
            {4, [](float t) { return 2 * YawQY(t); }},
            {6, [](float t) { return 2 * YawQW(t); }},
            {8, [](float t) { return 1 + t; }},
            {14 + 7 * 2 + 0, [](float t) { return -0.5f * t; }},
        },
        false, store);
    RuntimeAllocator allocator;
    // The memory is made for the clip's curve count and goes back to the allocator that made it at
    // the end.
    ClipMemory* mem = CreateClipMemory(*clip->m_Clip, clip->m_Clip->GetCurveCount(), allocator);

    // At 0.5 the t.z curve 2t gives 1, and at the stop time, 1, it gives 2.
    ExpectX(GetMotionX(*clip, *mem, 0.5f), float4(0, 0, 1, 0), float4(0, YawQY(0.5f), 0, YawQW(0.5f)));
    ExpectX(GetMotionStartX(*clip), float4(0, 0, 0, 0), float4(0, 0, 0, 1));
    ExpectX(GetMotionStopX(*clip), float4(0, 0, 2, 0), float4(0, YawQY(1), 0, YawQW(1)));
    ExpectX(GetRootX(*clip, *mem, 0.25f), float4(0, 1.25f, 0, 0), float4(0, 0, 0, 1));
    ExpectX(GetRootStartX(*clip), float4(0, 1, 0, 0), float4(0, 0, 0, 1));
    ExpectX(GetRootStopX(*clip), float4(0, 2, 0, 0), float4(0, 0, 0, 1));
    ExpectX(GetGoalX(*clip, *mem, 1.0f, 2), float4(-0.5f, 0, 0, 0), float4(0, 0, 0, 1));
    // Seven unmapped components read as the identity.
    ExpectX(GetGoalX(*clip, *mem, 0.5f, 3), float4(0, 0, 0, 0), float4(0, 0, 0, 1));
    EXPECT_TRUE(HasMotionCurves(*clip));
    EXPECT_TRUE(HasRootCurves(*clip));
    DestroyClipMemory(mem, allocator);

    // Entry 60 lies past the motion and root entries, 0 to 13, so a clip that has a curve can
    // still have neither.
    ClipMuscleConstant* empty = MakeTestClip({{60, [](float) { return 0.5f; }}}, false, store);
    EXPECT_FALSE(HasMotionCurves(*empty));
    EXPECT_FALSE(HasRootCurves(*empty));
}

// Random index maps (curves in range, past the clip's curves, unmapped) read
// at random times forward and back: each transform equals its seven
// components read one curve at a time, the unmapped ones from the identity,
// bit for bit.
TEST(MuscleClipAccess, TransformReadsMatchOneCurveAtATime)
{
    // The fixed seed repeats the same rounds on each run, so a failing round can be found again
    // from its trace.
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Four transforms of seven entries: motion, root, goal 0 and goal 1, the ones read below.
    constexpr int kCurves = 28;
    std::vector<TestCurve> curves;
    for (int i = 0; i < kCurves; ++i)
    {
        const float a = unit(random), b = unit(random);
        curves.push_back({i, [a, b](float t) { return a + b * t * t; }});
    }
    ChainedBlobAllocator store;
    ClipMuscleConstant* clip = MakeTestClip(curves, true, store);
    const UInt32 count = clip->m_Clip->GetCurveCount();
    RuntimeAllocator allocator;
    // The transform reads and the single-curve reads keep separate memories, so neither can lean
    // on a cursor the other has moved.
    ClipMemory* memory = CreateClipMemory(*clip->m_Clip, count, allocator);
    ClipMemory* single = CreateClipMemory(*clip->m_Clip, count, allocator);
    const float defaults[7] = {0, 0, 0, 0, 0, 0, 1};
    // The reference reader: it evaluates the seven entries from index one by one and builds the
    // transform from them. The scale keeps its default, so the bitwise comparison covers that too.
    auto plain = [&](int index, float time) {
        float v[7];
        for (int i = 0; i < 7; ++i)
        {
            const SInt32 curve = clip->m_IndexArray[index + i];
            // An entry equal to count is already past the end. The sign is tested before the cast
            // because -1 would turn into a huge unsigned index.
            v[i] = curve >= 0 && UInt32(curve) < count ? EvaluateClipAtIndex(*clip->m_Clip, time, *single, UInt32(curve)) : defaults[i];
        }
        xform x;
        x.t = float4(v[0], v[1], v[2], 0);
        // Normalising comes after the defaults are filled in, since a default w of 1 beside a
        // mapped x changes the length.
        x.q = math::QuatNormalize(float4(v[3], v[4], v[5], v[6]));
        return x;
    };
    // Comparing bytes is stricter than comparing floats: 0 and -0 differ, and no tolerance hides a
    // change in the order of arithmetic.
    auto same = [](const xform& a, const xform& b) { return std::memcmp(&a, &b, sizeof(xform)) == 0; };
    for (int round = 0; round < 300; ++round)
    {
        for (int i = 0; i < kCurves; ++i)
        {
            const unsigned pick = random() % 6;
            // About one entry in six is unmapped and one in six points up to four places beyond
            // the first invalid index. The rest may repeat, so several components can share a
            // curve.
            clip->m_IndexArray[i] = pick == 0 ? -1 : (pick == 1 ? SInt32(count + random() % 5) : SInt32(random() % count));
        }
        // The times come in no order, so the memories have to cope with jumps back as well as
        // forward.
        const float time = std::uniform_real_distribution<float>(-0.5f, 1.5f)(random);
        SCOPED_TRACE(testing::Message() << "round " << round << " at " << time);
        EXPECT_TRUE(same(GetMotionX(*clip, *memory, time), plain(clipaccess::kMotionIndex, time)));
        EXPECT_TRUE(same(GetRootX(*clip, *memory, time), plain(clipaccess::kRootIndex, time)));
        for (int goal = 0; goal < 2; ++goal)
            EXPECT_TRUE(same(GetGoalX(*clip, *memory, time, goal), plain(clipaccess::kGoalIndex + 7 * goal, time)));
    }
    DestroyClipMemory(single, allocator);
    DestroyClipMemory(memory, allocator);
}

// The step's paired reads against the single ones on random index maps: the
// two motion transforms (the second read after the first, so the memory's
// cursor moves as it did) and the start and stop transforms, bit for bit.
TEST(MuscleClipAccess, PairedMotionReadsMatchTheSingleReads)
{
    std::mt19937 random(43);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr int kCurves = 10;
    std::vector<TestCurve> curves;
    for (int i = 0; i < kCurves; ++i)
    {
        const float a = unit(random), b = unit(random), c = unit(random);
        // The curves are created on entries 14 to 23, away from the motion. The seven motion
        // entries are redirected to them at random in the rounds below.
        curves.push_back({14 + i, [a, b, c](float t) { return a + b * t + c * std::sin(6.0f * t); }});
    }
    ChainedBlobAllocator store;
    ClipMuscleConstant* clip = MakeTestClip(curves, true, store);
    const UInt32 count = clip->m_Clip->GetCurveCount();
    RuntimeAllocator allocator;
    ClipMemory* paired = CreateClipMemory(*clip->m_Clip, count, allocator);
    ClipMemory* single = CreateClipMemory(*clip->m_Clip, count, allocator);
    auto same = [](const xform& a, const xform& b) { return std::memcmp(&a, &b, sizeof(xform)) == 0; };
    std::uniform_real_distribution<float> times(-0.5f, 1.5f);
    for (int round = 0; round < 400; ++round)
    {
        for (int i = 0; i < 7; ++i)
        {
            const unsigned pick = random() % 6;
            clip->m_IndexArray[clipaccess::kMotionIndex + i] =
                pick == 0 ? -1 : (pick == 1 ? SInt32(count + random() % 5) : SInt32(random() % count));
        }
        // Steps forward, backward and across the loop.
        const float first = times(random), second = round % 3 == 0 ? first : times(random);
        SCOPED_TRACE(testing::Message() << "round " << round << " from " << first << " to " << second);
        xform a, b;
        // In rounds 0, 3, 6 and so on both times are equal, which covers a step of zero length.
        GetMotionXPair(*clip, *paired, first, second, a, b);
        // These two reads must stay in this order on the one memory, because the paired read is
        // held to the cursor path of first, then second.
        const xform plainA = GetMotionX(*clip, *single, first);
        const xform plainB = GetMotionX(*clip, *single, second);
        EXPECT_TRUE(same(a, plainA));
        EXPECT_TRUE(same(b, plainB));
        xform start, stop;
        // The start and stop reads take no ClipMemory, so they cannot disturb the cursors being
        // compared.
        GetMotionStartStopX(*clip, start, stop);
        EXPECT_TRUE(same(start, GetMotionStartX(*clip)));
        EXPECT_TRUE(same(stop, GetMotionStopX(*clip)));
    }
    DestroyClipMemory(single, allocator);
    DestroyClipMemory(paired, allocator);
}

// The same on a clip of streamed, dense and constant curves: maps of dense
// curves only and maps mixing every kind, the map and the clip's start and
// stop values changed after the memories were made. The streamed cursor
// must end where the single reads leave it.
TEST(MuscleClipAccess, PairedMotionReadsMatchTheSingleReadsOnMixedClips)
{
    std::mt19937 random(47);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr UInt32 kStreamed = 3, kDense = 6, kConstants = 2;
    const MixedClipShape shape = {kStreamed, kDense, {0.0f, 0.3f, 0.7f}, 5, 4, {0.25f, -0.5f}};
    FixtureMuscleClip d = MakeMixedClipData(random, shape);
    d.loopTime = true;
    // 3 + 6 + 2 = 11 curves; this sum has to follow the shape above.
    constexpr UInt32 kCount = kStreamed + kDense + kConstants;
    d.indices.push_back({clipaccess::kMotionIndex, 0});
    ChainedBlobAllocator store;
    ClipMuscleConstant* clip = BuildFixtureMuscleClip(d, store);
    // Both sizes are asserted first because the rounds index m_ValueArrayDelta with random() %
    // kCount and the memories are made for kCount curves.
    ASSERT_EQ(clip->m_Clip->GetCurveCount(), kCount);
    ASSERT_EQ(clip->m_ValueArrayDelta.size(), kCount);
    RuntimeAllocator allocator;
    ClipMemory* paired = CreateClipMemory(*clip->m_Clip, kCount, allocator);
    ClipMemory* single = CreateClipMemory(*clip->m_Clip, kCount, allocator);
    auto same = [](const xform& a, const xform& b) { return std::memcmp(&a, &b, sizeof(xform)) == 0; };
    std::uniform_real_distribution<float> times(-0.5f, 1.5f);
    // The time carries over between rounds and can climb past 1.5, the top of the random range,
    // until a draw resets it: from 1.4, three steps reach 1.55.
    float t = 0;
    for (int round = 0; round < 600; ++round)
    {
        // Even rounds map dense curves only and odd rounds mix the kinds, so both sorts of map
        // alternate on the same pair of memories.
        const bool denseOnly = round % 2 == 0;
        for (int i = 0; i < 7; ++i)
        {
            const unsigned pick = random() % 8;
            clip->m_IndexArray[clipaccess::kMotionIndex + i] = RandomMotionMapEntry(random, shape, pick, denseOnly, 5);
        }
        // One curve's start and stop values change in each round, so a reader that kept them from
        // an earlier call would fail.
        clip->m_ValueArrayDelta[random() % kCount] = {unit(random), unit(random)};
        // Mostly forward as a playing clip goes, now and then back.
        t = random() % 6 == 0 ? times(random) : t + 0.05f;
        const float first = t, second = random() % 4 == 0 ? times(random) : t + 0.02f;
        SCOPED_TRACE(testing::Message() << "round " << round << " from " << first << " to " << second);
        xform a, b;
        GetMotionXPair(*clip, *paired, first, second, a, b);
        const xform plainA = GetMotionX(*clip, *single, first);
        const xform plainB = GetMotionX(*clip, *single, second);
        // Stop at the first mismatch: the memories carry state from round to round, so later
        // differences would say little about the cause.
        ASSERT_TRUE(same(a, plainA));
        ASSERT_TRUE(same(b, plainB));
        // Equal transforms are not enough. If the stored time or read offset differed, a later
        // round could go wrong far from the read that caused it.
        ASSERT_EQ(std::memcmp(&paired->m_Time, &single->m_Time, sizeof(float)), 0);
        ASSERT_EQ(paired->m_ReadOffset, single->m_ReadOffset);
        xform start, stop;
        GetMotionStartStopX(*clip, start, stop);
        ASSERT_TRUE(same(start, GetMotionStartX(*clip)));
        ASSERT_TRUE(same(stop, GetMotionStopX(*clip)));
    }
    DestroyClipMemory(single, allocator);
    DestroyClipMemory(paired, allocator);
}

// The same pose is filled twice, from a value array and then from the clip's start values, to show
// which fields are written and which are left alone.
TEST(MuscleClipAccess, HumanPoseFromValuesAndFromTheStart)
{
    ChainedBlobAllocator store;
    struct Mapped
    {
        int index;
        float value;
    };
    // Root t.x, goal 1's t.y and q.x (its w unmapped: 1), muscle 5, left
    // finger 19, right finger 0, translation slot 6 z.
    const Mapped mapped[] = {{7, 0.4f},       {14 + 7 + 1, 0.3f}, {14 + 7 + 3, 1.0f}, {42 + 5, -0.6f},
                             {94 + 19, 0.7f}, {114, 0.2f},        {136 + 18, 0.05f}};
    // A curve v * (1 - t) is v at the start, while the array below holds v / 2, so the two sources
    // cannot be confused: root t.x is 0.2 from the array and 0.4 from the start.
    std::vector<TestCurve> curves;
    for (const Mapped& m : mapped)
        curves.push_back({m.index, [v = m.value](float t) { return v * (1 - t); }});
    ClipMuscleConstant* clip = MakeTestClip(curves, false, store);

    HumanPose pose;
    HumanPoseInitialize(pose);
    // Marker values: look-at, goal weight and goal scale must survive the call, while muscle 6,
    // which has no curve, must be reset from 3 to 0.
    pose.m_LookAtWeight = float4(9, 9, 9, 9);
    pose.m_GoalArray[1].m_WeightT = 0.5f;
    pose.m_GoalArray[1].m_X.s = float4(2, 2, 2, 2);
    pose.m_DoFArray[6] = 3;
    // One value per curve, in the order the curves were added, not by map entry. Only a bare
    // pointer is passed on, so the array must cover the clip's curves.
    std::vector<float> values;
    for (const Mapped& m : mapped)
        values.push_back(m.value * 0.5f);
    GetHumanPose(*clip, values.data(), pose);
    EXPECT_FLOAT_EQ(pose.m_RootX.t.x, 0.2f);
    EXPECT_EQ(pose.m_RootX.q.w, 1.0f);
    EXPECT_FLOAT_EQ(pose.m_GoalArray[1].m_X.t.y, 0.15f);
    // q.x is 1.0 * 0.5 and the unmapped w is 1, so the length is sqrt(0.25 + 1) and the result
    // about 0.447.
    EXPECT_NEAR(pose.m_GoalArray[1].m_X.q.x, 0.5f / std::sqrt(1.25f), 1e-6f) << "(0.5, 0, 0, 1) normalised";
    EXPECT_EQ(pose.m_GoalArray[1].m_X.s.x, 2.0f) << "scale untouched";
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.5f) << "weights untouched";
    EXPECT_FLOAT_EQ(pose.m_DoFArray[5], -0.3f);
    EXPECT_EQ(pose.m_DoFArray[6], 0.0f) << "unmapped muscles read 0";
    EXPECT_FLOAT_EQ(pose.m_LeftHandPose.m_DoFArray[19], 0.35f);
    EXPECT_FLOAT_EQ(pose.m_RightHandPose.m_DoFArray[0], 0.1f);
    EXPECT_FLOAT_EQ(pose.m_TDoFArray[6].z, 0.025f);
    EXPECT_EQ(pose.m_TDoFArray[6].w, 0.0f);
    EXPECT_EQ(pose.m_LookAtWeight.x, 9.0f) << "look-at untouched";

    // The pose still holds the earlier results, so these checks also show that values are
    // replaced, not added: muscle 5 goes from -0.3 to -0.6.
    GetHumanPoseStart(*clip, pose);
    EXPECT_FLOAT_EQ(pose.m_RootX.t.x, 0.4f);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[5], -0.6f);
    EXPECT_FLOAT_EQ(pose.m_TDoFArray[6].z, 0.05f);
}
} // namespace
