/*
 * Runs the whole pose and IK chain on eight threads that share one Human, and checks that the
 * results match a single-threaded run bit for bit and that no frame allocates. Each worker has its
 * own skeleton poses and an input that depends only on its index. The reference poses are
 * evaluated first, then the allocation counts are noted, the threads run and join, and only then
 * are counts and poses compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/HumanIK.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/CountingAllocator.h"

namespace
{
using math::float4;

// The buffers one worker writes. Workers must not share them, and the test that creates them also
// destroys them.
struct WorkerPoses
{
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;
};

// Uses nothing but the worker index, so the reference run and the thread build identical inputs
// while different workers get different ones.
void FillWorkerPose(HumanPose& pose, int worker)
{
    HumanPoseInitialize(pose);
    for (int i = 0; i < human::kBodyDoFCount; ++i)
        pose.m_DoFArray[i] = 0.3f * std::sin(float(i + worker));
    pose.m_RootX.t = float4(0.1f * float(worker), 1, 0, 0);
    const float4 goals[4] = {float4(-0.15f, 0.1f, 0.2f, 0), float4(0.12f, 0.15f, -0.1f, 0), float4(-0.4f, 1.1f, 0.3f, 0),
                             float4(0.45f, 1.2f, 0.25f, 0)};
    for (int g = 0; g < 4; ++g)
    {
        pose.m_GoalArray[g].m_X.t = goals[g] + pose.m_RootX.t;
        // Runs from 0.5 for worker 0 to 0.85 for worker 7, so the weights stay partial.
        pose.m_GoalArray[g].m_WeightT = 0.5f + 0.05f * float(worker);
        pose.m_GoalArray[g].m_WeightR = 0.5f;
        pose.m_GoalArray[g].m_HintT = goals[g] + float4(0, 0, 1, 0);
        pose.m_GoalArray[g].m_HintWeightT = 0.5f;
    }
    pose.m_LookAtPosition = float4(1, 1.6f, 2, 0);
    pose.m_LookAtWeight = float4(0.5f, 0.3f, 0.8f, 1);
}

void EvaluateFrame(const Human& human, const HumanPose& pose, WorkerPoses& poses)
{
    HumanPose work;
    HumanPoseToSkeletonPose(human, pose, nullptr, math::xform(), work, *poses.local, *poses.global);
    HumanFixTwist(human, *poses.local, *poses.scratch);
    // The twist step works on the local pose, so the globals from the conversion are out of date
    // and must be rebuilt before the solver reads them.
    SkeletonPoseComputeGlobal(*human.m_Skeleton, *poses.local, *poses.global);
    // Takes the goals from the work pose, where the conversion put them into avatar space, and not
    // from the input pose.
    HumanSolveIK(human, work, *poses.local, *poses.global, *poses.scratch);
}

TEST(HumanoidThreads, EightWorkersPoseAndSolveWithoutAllocating)
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        manager.ThreadInitialize(0);
    }
    CountingAllocator counting;
    const MemLabelId label = manager.AddCustomAllocator(&counting);
    {
        // This inner block ends before the label is removed, so nothing that uses the allocator
        // outlives it.
        RuntimeAllocator allocator(label);
        HumanoidFixture fixture = MakeFixtureHumanoid(allocator);
        constexpr int kWorkers = 8;
        std::vector<WorkerPoses> poses(kWorkers), reference(kWorkers);
        for (int w = 0; w < kWorkers; ++w)
            for (std::vector<WorkerPoses>* set : {&poses, &reference})
                (*set)[w] = {CreateSkeletonPose(*fixture.skeleton, allocator), CreateSkeletonPose(*fixture.skeleton, allocator),
                             CreateSkeletonPose(*fixture.skeleton, allocator)};
        for (int w = 0; w < kWorkers; ++w)
        {
            HumanPose pose;
            FillWorkerPose(pose, w);
            EvaluateFrame(*fixture.human, pose, reference[w]);
        }
        // Noted after all poses exist and the reference run is done, so any later rise comes from
        // the threaded frames.
        const int created = counting.allocations;
        const int live = LiveAllocations();

        std::vector<std::thread> threads;
        // The worker index is captured by value because the loop changes it; the rest is by
        // reference and lives until the joins.
        for (int w = 0; w < kWorkers; ++w)
            threads.emplace_back([&, w] {
                HumanPose pose;
                FillWorkerPose(pose, w);
                // Twenty frames reuse the same buffers and must still equal one reference frame,
                // so no state may carry over between frames.
                for (int frame = 0; frame < 20; ++frame)
                    EvaluateFrame(*fixture.human, pose, poses[w]);
            });
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(counting.allocations, created);
        EXPECT_EQ(LiveAllocations(), live);
        for (int w = 0; w < kWorkers; ++w)
        {
            SCOPED_TRACE(w);
            // A byte comparison is stricter than a float one: even 0 and -0 would differ.
            EXPECT_EQ(
                std::memcmp(poses[w].local->m_X.Get(), reference[w].local->m_X.Get(), sizeof(math::xform) * kHumanoidFixtureNodeCount), 0);
        }
        for (std::vector<WorkerPoses>* set : {&poses, &reference})
            for (WorkerPoses& p : *set)
            {
                DestroySkeletonPose(p.scratch, allocator);
                DestroySkeletonPose(p.global, allocator);
                DestroySkeletonPose(p.local, allocator);
            }
        DestroyFixtureHumanoid(fixture, allocator);
        EXPECT_EQ(counting.deallocations, counting.allocations);
    }
    manager.RemoveCustomAllocator(label);
}
} // namespace
