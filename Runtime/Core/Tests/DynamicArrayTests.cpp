/*
 * Checks how dynamic_array grows, borrows outside storage, copies and moves its elements, and
 * behaves when its allocator refuses. Each test calls memtest::StartedManager before it creates an
 * array, because array storage comes from the memory manager under the label given to the
 * constructor. Inner scopes make arrays die at a chosen point, ahead of the checks or cleanup that
 * follow.
 */
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

TEST(DynamicArray, PushBackDoublesFromOne)
{
    memtest::StartedManager();
    dynamic_array<int> a(kMemTypeTree);
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        capacities.push_back(a.capacity());
    }
    // Capacity changes only when a push finds the array full: the fifth push turns 4 into 8, the
    // ninth turns 8 into 16.
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], i);
    int* before = a.data();
    a.reserve(10);
    EXPECT_EQ(a.data(), before); // already enough room
    // The storage is charged to the instance's label (past the shared small-block buckets).
    a.reserve(200);
    EXPECT_STREQ(memtest::OwnerName(a.data()), "ALLOC_TYPETREE");
    EXPECT_EQ(a.get_memory_label(), kMemTypeTree);
    EXPECT_EQ(a[8], 8);
    a.push_back(a[0]); // an element of the array itself, across growth
    EXPECT_EQ(a.back(), 0);
}

TEST(DynamicArray, BorrowedStorageIsCopiedOutAndNeverFreed)
{
    memtest::StartedManager();
    int external[4] = {10, 11, 12, 13};
    {
        dynamic_array<int> a(kMemDefault);
        a.assign_external(external, 4);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.capacity(), 4u);
        EXPECT_EQ(a.data(), external);
        a[0] = 20;
        EXPECT_EQ(external[0], 20);
        // The borrowed block holds 4 elements, so the fifth copies them into an owned block of
        // twice that capacity.
        a.push_back(14); // full: moves into an owned block
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(a.data(), external);
        EXPECT_EQ(a.capacity(), 8u);
        EXPECT_EQ(a[0], 20);
        EXPECT_EQ(a[4], 14);
        // Writes no longer reach the caller's memory: external[1] keeps 11, whereas the earlier
        // write of 20 went through.
        a[1] = 99;
        EXPECT_EQ(external[1], 11);
    }
    {
        dynamic_array<int> b(kMemDefault);
        b.assign_external(external, 4);
        b.reserve(2); // fits: stays borrowed
        EXPECT_FALSE(b.owns_data());
    } // destroyed without freeing the caller's memory
    EXPECT_EQ(external[3], 13);
}

TEST(DynamicArray, ElementsWithOwnStorageSurviveGrowthAndCopies)
{
    memtest::StartedManager();
    dynamic_array<VelkaStr> a(kMemDefault);
    for (int i = 0; i < 40; ++i)
        a.emplace_back(VelkaStr(50, static_cast<char>('a' + i % 26)));
    dynamic_array<VelkaStr> copy(a);
    // The end is exclusive, so this removes the 'b' and 'c' strings and 'd' moves down to index 1.
    // The copy must keep its own 'c' at index 2.
    a.erase(a.begin() + 1, a.begin() + 3);
    ASSERT_EQ(a.size(), 38u);
    EXPECT_EQ(a[1], VelkaStr(50, 'd'));
    EXPECT_EQ(copy.size(), 40u);
    EXPECT_EQ(copy[2], VelkaStr(50, 'c'));
    dynamic_array<VelkaStr> moved(std::move(copy));
    EXPECT_EQ(copy.size(), 0u);
    // Element 39 was filled with 'a' + 39 % 26, which is 'a' + 13, or 'n'.
    EXPECT_EQ(moved[39], VelkaStr(50, 'n'));
    a.resize_initialized(2);
    EXPECT_EQ(a.size(), 2u);
    a.clear();
    EXPECT_TRUE(a.empty());
}

TEST(DynamicArray, FailedGrowthLeavesTheArrayIntact)
{
    MemoryManager& mm = memtest::StartedManager();
    memtest::RefusingAllocator refusing;
    MemLabelId label = mm.AddCustomAllocator(&refusing);
    {
        ConsoleCapture quiet;
        LogCapture log;
        dynamic_array<int> a(label);
        // reserve reports the refusal through its result. push_back has none to give, so the
        // element is dropped and size and capacity stay 0.
        EXPECT_FALSE(a.reserve(4));
        a.push_back(1);
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(a.capacity(), 0u);
    }
    // The label is removed only after the array that uses it has been destroyed.
    mm.RemoveCustomAllocator(label);
}
