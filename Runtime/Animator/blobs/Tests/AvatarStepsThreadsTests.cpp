/*
 * Runs the same 200-frame avatar simulation for eight animators, first one after another and then
 * on eight threads at once, and requires both passes to give identical numbers. The animators
 * share one AvatarConstant, while input, memory, workspace and output are created inside each
 * RunFrames call. The seed varies the motion between animators. A run is reduced to a StepResult,
 * which the test compares field by field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/blobs/AvatarSteps.h"

namespace
{
struct StepResult
{
    math::xform avatarX;
    math::float4 pivot;
    float pivotWeight = 0;
    math::xform leftFoot;
    math::xform skeletonNode;
};

// Frames of root motion and foot steps on one animator's own blobs over the shared constant.
StepResult RunFrames(const AvatarConstant& constant, int seed)
{
    // The allocator is local too, so concurrent calls have just the constant in common among the
    // objects created or passed in here.
    RuntimeAllocator allocator;
    AvatarInput* input = CreateAvatarInput(allocator);
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(constant, allocator);
    AvatarOutput* output = CreateAvatarOutput(constant, true, true, allocator);
    input->m_StabilizeFeet = true;
    for (int frame = 0; frame < 200; ++frame)
    {
        // Every tenth frame is paused.
        const float dt = frame % 10 == 9 ? 0.0f : 1.0f / 30.0f;
        // Frames 9, 19, up to 199 get a zero delta, so 20 of the 200 frames exercise the steps
        // without time advancing.
        input->m_DeltaTime = dt;
        MotionOutput& motion = *output->m_MotionOutput;
        motion.m_DeltaTime = dt;
        // Seed 0 moves at 0.5 along x and seed 7 at 1.2, which is what makes the final avatarX
        // values differ.
        motion.m_Velocity = math::float4(0.5f + 0.1f * float(seed), 0, 1, 0);
        motion.m_AngularVelocity = math::float4(0, 0.2f, 0, 0);
        motion.m_PivotWeight = 0.7f;
        motion.m_LeftFootSpeedT = 0.3f * float(frame % 3);
        motion.m_LeftFootX.t = math::float4(-0.1f, 0, 0.01f * float(frame), 0);
        motion.m_RightFootX.t = math::float4(0.1f, 0, 0.01f * float(frame + seed), 0);
        output->m_HumanPose->m_GoalArray[0].m_X.t = math::float4(-0.1f, 0, 0.012f * float(frame), 0);
        output->m_HumanPose->m_GoalArray[1].m_X.t = math::float4(0.1f, 0, 0.011f * float(frame), 0);
        AvatarApplyRootMotion(constant, *input, *output, *memory, *workspace);
        AvatarFeetPivot(constant, *input, *memory, *workspace, *output);
        AvatarFootGoal(true, constant, *input, *memory, *workspace, *output);
        AvatarFootGoal(false, constant, *input, *memory, *workspace, *output);
        AvatarSolveIK(constant, *input, *output, *memory, *workspace, frame == 0);
        AvatarHumanToSkeletonPose(constant, *input, *output, *memory, *workspace);
        // Memory persists across frames, so from frame 1 on the steps see this flag as false.
        memory->m_FirstEval = false;
    }
    // The index is used below without a check, so the fixture must map human entry 0 to a skeleton
    // node.
    const SInt32 humanRoot = constant.m_HumanSkeletonIndexArray.Get()[0];
    // Results are copied out by value here because the blobs they come from are destroyed next.
    StepResult result{memory->m_AvatarX, memory->m_Pivot, memory->m_PivotWeight, memory->m_LeftFootX,
                      output->m_SkeletonPose->m_X.Get()[humanRoot]};
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
    return result;
}
} // namespace

TEST(AvatarStepsThreads, EightAnimatorsOnEightWorkersMatchTheSerialRun)
{
    RuntimeAllocator allocator;
    AvatarFixture human = MakeFixtureHumanAvatar(true, allocator);
    constexpr int kAnimators = 8;
    std::vector<StepResult> serial(kAnimators), parallel(kAnimators);
    for (int i = 0; i < kAnimators; ++i)
        serial[i] = RunFrames(*human.constant, i);
    // The result vector already has its full size, so a worker writes its own element and needs no
    // lock.
    std::vector<std::thread> workers;
    for (int i = 0; i < kAnimators; ++i)
        workers.emplace_back([&, i] { parallel[i] = RunFrames(*human.constant, i); });
    // Joining comes before the comparisons and before the shared avatar is destroyed, as workers
    // use both until they end.
    for (std::thread& worker : workers)
        worker.join();
    for (int i = 0; i < kAnimators; ++i)
    {
        SCOPED_TRACE(i);
        // Equality is exact, with no tolerance: the same operations on the same inputs have to
        // produce the same floats.
        EXPECT_EQ(parallel[i].avatarX.t.x, serial[i].avatarX.t.x);
        EXPECT_EQ(parallel[i].avatarX.q.y, serial[i].avatarX.q.y);
        EXPECT_EQ(parallel[i].pivot.z, serial[i].pivot.z);
        EXPECT_EQ(parallel[i].pivotWeight, serial[i].pivotWeight);
        EXPECT_EQ(parallel[i].leftFoot.t.z, serial[i].leftFoot.t.z);
        EXPECT_EQ(parallel[i].skeletonNode.t.x, serial[i].skeletonNode.t.x);
        EXPECT_EQ(parallel[i].skeletonNode.q.w, serial[i].skeletonNode.q.w);
        // NaN would already fail the equality checks, but two equal infinities would pass them, so
        // finiteness is tested separately.
        EXPECT_TRUE(std::isfinite(serial[i].skeletonNode.t.x) && std::isfinite(serial[i].skeletonNode.q.w));
        EXPECT_TRUE(std::isfinite(serial[i].pivot.z));
    }
    // The animators differ, so equal results are not a constant.
    EXPECT_NE(serial[0].avatarX.t.x, serial[7].avatarX.t.x);
    DestroyFixtureAvatar(human, allocator);
}
