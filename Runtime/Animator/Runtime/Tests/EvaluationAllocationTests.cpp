#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Counts the calls of one custom memory label.
struct CountingAllocator : BaseAllocator
{
    int allocations = 0;
    int deallocations = 0;
    CountingAllocator() : BaseAllocator("COUNTING") {}
    void* Allocate(size_t size, int alignment) override
    {
        ++allocations;
        return std::aligned_alloc(size_t(alignment), (size + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment));
    }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void* p) override
    {
        ++deallocations;
        std::free(p);
    }
    bool TryDeallocate(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

// Allocations alive in every allocator of the memory manager.
int LiveAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    int live = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        live += manager.GetRegisteredAllocator(i)->GetNumberOfAllocations();
    return live;
}
} // namespace

TEST(RuntimeEvaluation, OnlyCreatingAllocates)
{
    MemoryManager& manager = GetMemoryManager();
    // Labels reach their allocators once the manager runs.
    if (!manager.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        manager.ThreadInitialize(0);
    }
    CountingAllocator counting;
    const MemLabelId label = manager.AddCustomAllocator(&counting);
    {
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
            ValueArrayMaskFill(*unwritten, true);
            ValueArrayBlend(*defaults, *source, *mask, 0.4f, false, *out, *unwritten);
            ValueArrayMaskFill(*unwritten, false);
            ValueArrayWeightedAdd(*out, *weights, *unwritten, *source, *mask, 0.25f);
            ValueArrayWeightedAddFinish(*out, *mask, *weights, defaults);
            ValueArrayAddDelta(*source, *defaults, *out, 0.5f, *mask);
        }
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
        EXPECT_EQ(counting.deallocations, counting.allocations);
    }
    manager.RemoveCustomAllocator(label);
}
