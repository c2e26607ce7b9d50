/*
 * Checks how a humanoid clip is split into the motion of the character and a pose relative to that
 * motion. WalkCurves supplies a simple walk whose values can be worked out by hand, and the tests
 * vary its curves and the clip's settings. HumanEvaluator runs one step: the previous transform
 * first, then a sample at the current time, then EvaluateHumanClip, which takes both and fills the
 * pose. The last test carries the pose on to a skeleton and compares a mirrored evaluation with a
 * plain one bone by bone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/Fixtures/HumanoidPoses.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/Runtime/Clip/Tests/ClipTestClips.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"

namespace
{
using math::float4;
using math::xform;

// Each goal takes seven indices, translation then rotation, following the seven of the motion and
// the seven of the root. The left foot thus has 14 to 20 and the right foot starts at 21.
constexpr int kGoal0 = 14;
constexpr int kGoal1 = 21;

// A humanoid clip: the root walks 2 along z per cycle at height 1, the
// feet stand at x = -+0.1 with the left at height 0.05 and the right at
// 0.2, the left upper arm's muscle 37 swings 0.5 -> -0.5.
std::vector<TestCurve> WalkCurves()
{
    // Tests below edit this list by position: entries 0 and 1 are the root, 3 and 5 the heights of
    // the left and right foot. Keep the order when adding curves, and append new ones at the end.
    return {
        {8, [](float) { return 1.0f; }},
        {9, [](float t) { return 2 * t; }},
        {kGoal0 + 0, [](float) { return -0.1f; }},
        {kGoal0 + 1, [](float) { return 0.05f; }},
        {kGoal1 + 0, [](float) { return 0.1f; }},
        {kGoal1 + 1, [](float) { return 0.2f; }},
        {42 + 37, [](float t) { return 0.5f - t; }},
        {42 + 3, [](float) { return 0.1f; }},
    };
}

// Owns the memory and the sampled values, while the clip stays in the caller's store. The
// constructor overwrites the clip's root start and root difference, so a test that needs other
// values there must set them afterward; other settings may be made before.
struct HumanEvaluator
{
    RuntimeAllocator allocator;
    ClipMuscleConstant* clip;
    ClipMemory* memory;
    ClipOutput* values;
    explicit HumanEvaluator(ClipMuscleConstant* c)
        : clip(c)
        , memory(CreateClipMemory(*c->m_Clip, c->m_Clip->GetCurveCount(), allocator))
        , values(CreateClipOutput(*c->m_Clip, allocator))
    {
        // Stored the way a clip compiler stores a walk: the root's start and the
        // difference between the clip's ends.
        clip->m_StartX.t = float4(0, 1, 0, 0);
        // The difference is start minus stop: z runs from 0 to 2, which gives -2, and the height
        // does not change.
        clip->m_DeltaPose.m_RootX.t = float4(0, 0, -2, 0);
    }
    ~HumanEvaluator()
    {
        DestroyClipOutput(values, allocator);
        DestroyClipMemory(memory, allocator);
    }
    MotionOutput Evaluate(const ClipInput& input, HumanPose& pose)
    {
        MotionOutput out;
        MotionOutputReset(out);
        // The previous transform has to be in out before EvaluateHumanClip runs, as that call gets
        // only the values sampled at the current time.
        EvaluateClipPrevX(*memory, *clip, input, out);
        float u, cycles;
        const float t = ComputeClipTime(input.m_Time, clip->m_StartTime, clip->m_StopTime, clip->m_CycleOffset + input.m_CycleOffset,
                                        clip->m_LoopTime, input.m_Speed, u, cycles, input.m_Time < 0);
        SampleClip(*clip->m_Clip, t, *memory, *values);
        // Muscles without a curve keep the value set here, which the mirror test relies on when it
        // expects an exact 0.
        HumanPoseInitialize(pose);
        EvaluateHumanClip(*clip, input, values->m_Values, out, pose, *memory);
        return out;
    }
};

ClipInput Step(float previous, float time)
{
    ClipInput input;
    input.m_PreviousTime = previous;
    input.m_Time = time;
    return input;
}

TEST(HumanClip, RootMotionComesFromTheRootAndThePoseIsRelativeToIt)
{
    ChainedBlobAllocator store;
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop);
        HumanEvaluator e(MakeTestClip(WalkCurves(), loop, store));
        HumanPose pose;
        // Both steps cover half a cycle. The looping one goes from 0.75 to the end and on from the
        // start to 0.25, so each must move the root by 1 along z.
        const ClipInput input = loop ? Step(0.75f, 1.25f) : Step(0.25f, 0.75f);
        const MotionOutput out = e.Evaluate(input, pose);
        EXPECT_FLOAT_EQ(out.m_DeltaTime, 0.5f);
        EXPECT_NEAR(out.m_Velocity.z * out.m_DeltaTime, 1.0f, 1e-5f);
        EXPECT_NEAR(out.m_Velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(out.m_AngularVelocity.y, 0.0f, 1e-6f);
        EXPECT_EQ(out.m_PivotWeight, 1.0f);
        // The motion carries the root over the ground; the body keeps its height.
        EXPECT_NEAR(pose.m_RootX.t.y, 1.0f, 1e-6f);
        EXPECT_NEAR(pose.m_RootX.t.z, 0.0f, 1e-6f);
        // The right foot's 0.2 is relative to the root at height 1, which gives 1.2.
        EXPECT_NEAR(pose.m_GoalArray[1].m_X.t.y, 1.2f, 1e-6f) << "goals follow the root";
        // The muscle follows 0.5 - t at the wrapped time: 0.25 when looping, as 1.25 reads clip
        // time 0.25, and -0.25 at 0.75.
        EXPECT_NEAR(pose.m_DoFArray[37], loop ? 0.25f : -0.25f, 1e-6f);
        // Feet stand still relative to the ground as the root moves over them,
        // so they have a speed.
        EXPECT_GT(out.m_LeftFootSpeedT, 0.0f);
        EXPECT_TRUE(std::isfinite(out.m_RightFootSpeedQ));
    }
}

TEST(HumanClip, LoopSettingsOnTheBodyRoot)
{
    ChainedBlobAllocator store;
    ClipMuscleConstant* clip = MakeTestClip(WalkCurves(), true, store);
    clip->m_LoopBlend = true;
    clip->m_LoopBlendPositionXZ = true;
    // The curve of muscle 3 is constant, so whatever is added to its 0.1 can come only from this
    // end difference. Halfway through the cycle that is 0.4 * 0.5 = 0.2.
    clip->m_DeltaPose.m_DoFArray[3] = 0.4f;
    HumanEvaluator e(clip);
    HumanPose pose;
    const MotionOutput out = e.Evaluate(Step(0.25f, 0.5f), pose);
    EXPECT_EQ(out.m_PivotWeight, 0.0f);
    EXPECT_EQ(out.m_Velocity.z, 0.0f) << "the horizontal motion stays in the pose";
    EXPECT_NEAR(pose.m_DoFArray[3], 0.1f + 0.4f * 0.5f, 1e-6f) << "the loop pose adds the end difference by the cycle time";
}

TEST(HumanClip, HeightFromFeetAndLevelPlaceTheMotion)
{
    ChainedBlobAllocator store;
    // The feet 0.95 and 0.8 below the root.
    std::vector<TestCurve> curves = WalkCurves();
    // Only the goal heights change; the root stays at height 1, so the lower foot is 0.05 above
    // the ground and the other 0.2.
    curves[3].value = [](float) { return -0.95f; };
    curves[5].value = [](float) { return -0.8f; };
    struct Case
    {
        const char* name;
        bool heightFromFeet, keepY;
        // The expected root height is 1 minus the reference height and the level. The reference is
        // 0 when the original height is kept, 1 for the root and 0.05 for the lower foot: 1 - 0.05
        // - 0.25 = 0.7 in the last case.
        float level, rootY;
    } cases[] = {
        {"root height, kept", false, true, 0, 1},
        {"root height, level 0.25", false, false, 0.25f, -0.25f},
        {"on the lower foot, kept", true, true, 0, 1},
        {"on the lower foot", true, false, 0, 0.95f},
        {"on the lower foot, level 0.25", true, false, 0.25f, 0.7f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanEvaluator e(MakeTestClip(curves, false, store));
        e.clip->m_HeightFromFeet = c.heightFromFeet;
        e.clip->m_KeepOriginalPositionY = c.keepY;
        e.clip->m_Level = c.level;
        // The start transforms of the feet are stored beside the curves, so they are set to the
        // same root-relative heights.
        e.clip->m_LeftFootStartX.t = float4(-0.1f, -0.95f, 0, 0);
        e.clip->m_RightFootStartX.t = float4(0.1f, -0.8f, 0, 0);
        HumanPose pose;
        const MotionOutput out = e.Evaluate(Step(0.25f, 0.5f), pose);
        EXPECT_NEAR(pose.m_RootX.t.y, c.rootY, 1e-5f);
        EXPECT_NEAR(out.m_Velocity.y, 0.0f, 1e-5f) << "a level walk";
        EXPECT_NEAR(pose.m_GoalArray[0].m_X.t.y, c.rootY - 0.95f, 1e-5f);
    }
}

TEST(HumanClip, StillPlaybackHasNoSpeeds)
{
    ChainedBlobAllocator store;
    HumanEvaluator e(MakeTestClip(WalkCurves(), true, store));
    ClipInput input = Step(0.25f, 0.5f);
    // Speed 0 leaves no time to divide by, so the foot speeds must be exactly 0 as well as the
    // root's velocity.
    input.m_Speed = 0;
    HumanPose pose;
    const MotionOutput out = e.Evaluate(input, pose);
    EXPECT_EQ(out.m_DeltaTime, 0.0f);
    EXPECT_EQ(out.m_Velocity.z, 0.0f);
    EXPECT_EQ(out.m_LeftFootSpeedT, 0.0f);
    EXPECT_EQ(out.m_RightFootSpeedQ, 0.0f);
}

TEST(HumanClip, MatchTargetGoalFollowsTheMirror)
{
    ChainedBlobAllocator store;
    // No root curves: the target is the goal alone.
    std::vector<TestCurve> curves = WalkCurves();
    curves.erase(curves.begin(), curves.begin() + 2);
    HumanEvaluator e(MakeTestClip(curves, false, store));
    // The evaluator's constructor has just stored the walk's root values; they are reset so that
    // the root adds nothing to the target.
    e.clip->m_StartX = xform();
    e.clip->m_DeltaPose.m_RootX = xform();
    struct Case
    {
        bool mirror;
        int index;
        // Index 2 targets the left foot and 3 the right. Mirroring takes the height from the other
        // foot, so index 2 gives 0.2, while x stays at -0.1 because the right foot's 0.1 is also
        // negated.
        float y;
    } cases[] = {{false, 2, 0.05f}, {true, 2, 0.2f}, {false, 3, 0.2f}, {true, 3, 0.05f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mirror " << c.mirror << " index " << c.index);
        ClipInput input = Step(0.125f, 0.25f);
        input.m_Mirror = c.mirror;
        input.m_TargetIndex = c.index;
        input.m_TargetTime = 0.5f;
        HumanPose pose;
        const MotionOutput out = e.Evaluate(input, pose);
        EXPECT_NEAR(out.m_TargetX.t.y, c.y, 1e-6f);
        EXPECT_NEAR(out.m_TargetX.t.x, c.index == 2 ? -0.1f : 0.1f, 1e-6f);
        // The mirrored pose has its arm muscle on the right side.
        EXPECT_NEAR(std::fabs(pose.m_DoFArray[c.mirror ? 46 : 37]), 0.25f, 1e-6f);
        // The muscle must move to the other side, not be copied: the side it left reads exactly 0.
        EXPECT_EQ(pose.m_DoFArray[c.mirror ? 37 : 46], 0.0f);
    }
}
// Looks a bone up in both columns, so left gives right and right gives left. A bone in no pair,
// such as the hips, is its own mirror.
int MirrorBone(int bone)
{
    using namespace human;
    const int pairs[][2] = {{kLeftUpperLeg, kRightUpperLeg}, {kLeftLowerLeg, kRightLowerLeg}, {kLeftFoot, kRightFoot},
                            {kLeftShoulder, kRightShoulder}, {kLeftUpperArm, kRightUpperArm}, {kLeftLowerArm, kRightLowerArm},
                            {kLeftHand, kRightHand},         {kLeftToes, kRightToes},         {kLeftEye, kRightEye}};
    for (const auto& pair : pairs)
    {
        if (pair[0] == bone)
            return pair[1];
        if (pair[1] == bone)
            return pair[0];
    }
    return bone;
}

TEST(HumanClip, MirroredClipsGiveMirroredSkeletonPoses)
{
    ChainedBlobAllocator store;
    // Muscles on one side and across the body.
    std::vector<TestCurve> curves = WalkCurves();
    curves.push_back({42 + 0, [](float t) { return 0.3f * t; }});
    curves.push_back({42 + 2, [](float) { return 0.4f; }});
    curves.push_back({42 + 38, [](float) { return 0.6f; }});
    curves.push_back({42 + 18, [](float) { return -0.5f; }});
    curves.push_back({42 + 21, [](float) { return 0.7f; }});
    HumanEvaluator e(MakeTestClip(curves, false, store));
    HumanoidPoses plain, mirrored;
    for (HumanoidPoses* p : {&plain, &mirrored})
    {
        ClipInput input = Step(0.25f, 0.5f);
        // Only the second skeleton is evaluated with mirroring; both use the same clip and the
        // same step, so the mirror is the only difference between them.
        input.m_Mirror = p == &mirrored;
        HumanPose pose, work;
        e.Evaluate(input, pose);
        HumanPoseToSkeletonPose(p->human(), pose, nullptr, xform(), work, *p->local, *p->global);
        p->Globals();
    }
    // Relative to the hips: the body's centre of mass takes the left lower
    // arm's point from the upper arm and the right one's from the lower arm,
    // so the placement of a mirrored body differs by a constant sideways shift.
    const float4 hipsA = mirrored.g(mirrored.node(human::kHips)).t, hipsB = plain.g(plain.node(human::kHips)).t;
    for (int bone = 0; bone < human::kLastBone; ++bone)
    {
        SCOPED_TRACE(bone);
        const float4 a = mirrored.g(mirrored.node(bone)).t - hipsA;
        // Each mirrored bone is held against the opposite bone of the plain pose. Mirroring flips
        // the sideways axis, so x must have the opposite sign while y and z agree.
        const float4 b = plain.g(plain.node(MirrorBone(bone))).t - hipsB;
        EXPECT_NEAR(a.x, -b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }
}
} // namespace
