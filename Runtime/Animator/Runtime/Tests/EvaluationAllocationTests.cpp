/*
 * Checks that animation evaluation makes no allocations once its objects exist. The create calls
 * take their memory from a counting allocator registered under its own label, then 200 rounds of
 * pose, muscle and value-array work run on those same buffers. Two numbers taken before the loop,
 * the allocator's own count and LiveAllocations, must be unchanged after it. The allocator has to
 * be registered before the first object is made and removed only after the last one is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/CountingAllocator.h"

TEST(RuntimeEvaluation, OnlyCreatingAllocates)
{
    MemoryManager& manager = GetMemoryManager();
    // Labels reach their allocators once the manager runs.
    if (!manager.IsInitialized())
    {
        // The id is recorded first, so it is already in place while ThreadInitialize runs.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        manager.ThreadInitialize(0);
    }
    CountingAllocator counting;
    const MemLabelId label = manager.AddCustomAllocator(&counting);
    {
        // The inner scope ends this allocator's life before its label is removed from the manager.
        RuntimeAllocator allocator(label);
        Skeleton* skeleton = MakeFixtureSkeleton(50, allocator);
        SkeletonPose* local = MakeFixturePose(*skeleton, allocator);
        SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
        ValueArrayConstant* constant = MakeFixtureValueArrayConstant(allocator);
        ValueArray* defaults = CreateValueArray(*constant, allocator);
        ValueArray* source = CreateValueArray(*constant, allocator);
        ValueArray* out = CreateValueArray(*constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
        ValueArrayMask* unwritten = CreateValueArrayMask(*constant, allocator);
        ValueArrayWeight* weights = CreateValueArrayWeight(*constant, allocator);
        // Taken after the last create call, so a higher count later can only come from evaluation.
        const int created = counting.allocations;
        EXPECT_GT(created, 10);

        const int live = LiveAllocations();
        ValueArrayMaskFill(*mask, true);
        for (int step = 0; step < 200; ++step)
        {
            SkeletonPoseComputeGlobal(*skeleton, *local, *global);
            SkeletonPoseComputeLocal(*skeleton, *global, *local);
            for (SInt32 node = 0; node < 50; node += 3)
                MusclesToNodeRotation(*skeleton, *local, NodeRotationToMuscles(*skeleton, *local, node), node);
            // One mask serves both calls with opposite starting values, so it is refilled in place
            // before each.
            ValueArrayMaskFill(*unwritten, true);
            ValueArrayBlend(*defaults, *source, *mask, 0.4f, false, *out, *unwritten);
            ValueArrayMaskFill(*unwritten, false);
            ValueArrayWeightedAdd(*out, *weights, *unwritten, *source, *mask, 0.25f);
            ValueArrayWeightedAddFinish(*out, *mask, *weights, defaults);
            ValueArrayAddDelta(*source, *defaults, *out, 0.5f, *mask);
        }
        // A buffer allocated and freed within one step still shows here, though it would leave the
        // live count as it was.
        EXPECT_EQ(counting.allocations, created);
        EXPECT_EQ(LiveAllocations(), live);

        DestroyValueArrayMask(weights, allocator);
        DestroyValueArrayMask(unwritten, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(out, allocator);
        DestroyValueArray(source, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
        // Equal totals mean that nothing made through the label is left when it is removed.
        EXPECT_EQ(counting.deallocations, counting.allocations);
    }
    manager.RemoveCustomAllocator(label);
}
