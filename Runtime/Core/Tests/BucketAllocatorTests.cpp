/*
 * Tests the bucket allocator, first on one thread for block sizes, refusals and resizing, then
 * across threads with shared lists and with thread caches. The allocators here have eight buckets
 * in steps of 16 bytes, so bucket i serves blocks of (i + 1) * 16 bytes: index 2 means 48, index 6
 * means 112 and index 7 means 128. Caches are switched on before the worker threads start. Small
 * memory blocks let a test use up the allocator and count what comes back.
 */
#include "Runtime/Core/Allocator/BucketAllocator.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

TEST(BucketAllocator, SizeClassesAndRefusals)
{
    BucketAllocator bucket("TEST_BUCKET", 16, 8, memtest::kMB, 1);
    struct Case
    {
        size_t size;
        int alignment;
        size_t blockSize;
    };
    // A blockSize of 0 marks a refusal: 129 bytes exceed the largest bucket, and an alignment of
    // 32 exceeds the 16 the buckets give. A request for 0 bytes still gets a real 16-byte block.
    const Case cases[] = {{0, 16, 16},   {1, 16, 16},    {16, 16, 16}, {17, 16, 32}, {100, 16, 112},
                          {100, 8, 112}, {128, 16, 128}, {129, 16, 0}, {64, 32, 0}};
    for (const Case& c : cases)
    {
        void* p = bucket.Allocate(c.size, c.alignment);
        if (c.blockSize == 0)
        {
            EXPECT_EQ(p, nullptr) << c.size << "/" << c.alignment;
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(bucket.Contains(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(bucket.GetPtrSize(p), c.blockSize) << c.size;
        EXPECT_EQ(bucket.GetAllocatedMemorySize(), c.blockSize);
        bucket.Deallocate(p);
        EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
    }
    int outside = 0;
    EXPECT_FALSE(bucket.Contains(&outside));
    // Foreign pointers are answered with false or 0, so a caller can try the bucket first and then
    // go on to another allocator.
    EXPECT_FALSE(bucket.TryDeallocate(&outside));
    EXPECT_EQ(bucket.GetPtrSize(&outside), 0u);
    EXPECT_EQ(bucket.GetReservedMemorySize(), memtest::kMB);
}

TEST(BucketAllocator, ReallocateShrinksInPlaceAndMovesToGrow)
{
    BucketAllocator bucket("TEST_BUCKET", 16, 8, memtest::kMB, 1);
    auto* p = static_cast<char*>(bucket.Allocate(100, 16));
    memset(p, 5, 100);
    EXPECT_EQ(bucket.Reallocate(p, 40, 16), p);
    EXPECT_EQ(bucket.Reallocate(p, 112, 16), p); // still fits its 112-byte block
    auto* grown = static_cast<char*>(bucket.Reallocate(p, 120, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, p);
    EXPECT_EQ(bucket.GetPtrSize(grown), 128u);
    // The resize to 40 bytes gave up the rest, so only the first 40 are sure to survive the later
    // move.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(grown[i], 5);
    EXPECT_EQ(bucket.Reallocate(grown, 200, 16), nullptr); // beyond the largest bucket
    // The refused growth left the old block allocated; the resize to 0 below is what frees it.
    EXPECT_EQ(bucket.GetNumberOfAllocations(), 1);
    EXPECT_EQ(bucket.Reallocate(grown, 0, 16), nullptr);
    EXPECT_EQ(bucket.GetNumberOfAllocations(), 0);
}

TEST(BucketAllocator, ExhaustedBlockStopsEveryBucketThatNeedsAPage)
{
    // A 4 MB block gives 254 pages of 16 KB; 127 blocks of 128 bytes fit a page.
    BucketAllocator bucket("TEST_BUCKET", 16, 8, 4 * memtest::kMB, 1);
    // Takes one of the 254 pages for bucket 0, which leaves 253 for the 128-byte blocks.
    void* first16 = bucket.Allocate(16, 16);
    std::vector<void*> blocks;
    while (void* p = bucket.Allocate(128, 16))
        blocks.push_back(p);
    EXPECT_EQ(bucket.GetBucketPageCount(0), 1);
    EXPECT_EQ(bucket.GetBucketPageCount(7), 253);
    EXPECT_EQ(blocks.size(), 253u * 127u);
    EXPECT_FALSE(bucket.CanBucketGrow(7));
    // A bucket learns that no page is left only when it asks for one, so bucket 3 still answers
    // true until the request below fails.
    EXPECT_TRUE(bucket.CanBucketGrow(3));
    EXPECT_EQ(bucket.Allocate(64, 16), nullptr); // bucket 3 needs a page too
    EXPECT_FALSE(bucket.CanBucketGrow(3));
    EXPECT_NE(bucket.Allocate(16, 16), nullptr); // its page still has room
    // Freed blocks are reused even though the bucket cannot grow.
    bucket.Deallocate(blocks.back());
    EXPECT_EQ(bucket.Allocate(128, 16), blocks.back());
    // The peak is 32131 blocks of 128 bytes plus the two 16-byte blocks, 4112800 bytes. The
    // refused request adds nothing, and the block freed and taken again only returns to the same
    // level.
    EXPECT_EQ(bucket.GetPeakAllocatedMemorySize(), 253u * 127u * 128u + 2 * 16u);
    for (void* p : blocks)
        bucket.Deallocate(p);
    bucket.Deallocate(first16);
}

TEST(BucketAllocator, ConcurrentAllocateAndFreeKeepBlocksPrivate)
{
    for (bool cached : {false, true})
    {
        SCOPED_TRACE(cached ? "thread caches" : "shared lists only");
        BucketAllocator bucket("TEST_BUCKET", 16, 8, 4 * memtest::kMB, 1);
        if (cached)
            bucket.EnableThreadCaches();
        std::atomic<int> corrupt{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
        {
            threads.emplace_back([&, t] {
                std::vector<std::pair<unsigned char*, size_t>> live;
                for (int i = 0; i < 20000; ++i)
                {
                    // Two allocations for one free, until 64 blocks are held; from then on a full
                    // list also leads to a free.
                    if (live.size() < 64 && (i % 3) != 2)
                    {
                        // Gives 1 to 128 bytes, never more than the largest bucket: thread 1 at
                        // step 20 gets 153 % 128 + 1 = 26.
                        size_t size = 1 + static_cast<size_t>((i * 7 + t * 13) % 128);
                        auto* p = static_cast<unsigned char*>(bucket.Allocate(size, 16));
                        if (p == nullptr)
                            continue;
                        // Threads write different values, 1 to 6, so a foreign value in a block
                        // shows that two threads owned it at once.
                        memset(p, t + 1, size);
                        live.push_back({p, size});
                    }
                    else if (!live.empty())
                    {
                        auto [p, size] = live.back();
                        live.pop_back();
                        for (size_t k = 0; k < size; ++k)
                            if (p[k] != t + 1)
                            {
                                ++corrupt;
                                break;
                            }
                        bucket.Deallocate(p);
                    }
                }
                for (auto& l : live)
                    bucket.Deallocate(l.first);
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(corrupt.load(), 0);
        EXPECT_EQ(bucket.GetNumberOfAllocations(), 0);
        EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
    }
}

namespace
{
// Runs fn on a new thread (so its cache binds to the test's allocator) and
// joins it; the thread's exit returns whatever it still caches.
template<class Fn>
void OnFreshThread(Fn fn)
{
    std::thread t(fn);
    t.join();
}

// Allocates blocks of one size on a fresh thread until the allocator
// refuses, frees them and answers how many there were.
size_t CountFreeBlocks(BucketAllocator& bucket, size_t size)
{
    size_t count = 0;
    OnFreshThread([&] {
        std::vector<void*> blocks;
        while (void* p = bucket.Allocate(size, 16))
            blocks.push_back(p);
        // Counted while all blocks are still held, so no block is counted twice. The join in
        // OnFreshThread makes the result readable and lets the thread's cache drain first.
        count = blocks.size();
        for (void* p : blocks)
            bucket.Deallocate(p);
    });
    return count;
}

// Waits (bounded) until flag is set, so a fault fails instead of hanging.
bool WaitForFlag(const std::atomic<bool>& flag)
{
    // Gives false when the time runs out, so a caller that needs the flag has to check the result.
    return WaitUntil([&] { return flag.load(); }, 20);
}
}

TEST(BucketAllocator, ThreadCacheReturnsEveryBlockAtCleanupOrExit)
{
    // One 64 KB block: its pages hold a fixed number of 48-byte blocks.
    for (bool explicitCleanup : {true, false})
    {
        SCOPED_TRACE(explicitCleanup ? "ThreadCleanup" : "thread exit");
        BucketAllocator bucket("TEST_BUCKET", 16, 8, 64 * 1024, 1);
        bucket.EnableThreadCaches();
        size_t total = 0;
        OnFreshThread([&] {
            std::vector<void*> blocks;
            while (void* p = bucket.Allocate(48, 16))
                blocks.push_back(p);
            total = blocks.size();
            EXPECT_EQ(bucket.GetAllocatedMemorySize(), total * 48);
            for (void* p : blocks)
                bucket.Deallocate(p);
            // Some freed blocks stay with the thread, but at most two batches; the rest go to the
            // shared lists. The statistics below count cached blocks as free.
            EXPECT_GT(bucket.GetThreadCachedBlockCount(2), 0);
            EXPECT_LE(bucket.GetThreadCachedBlockCount(2), 2 * BucketAllocator::kThreadCacheBatch);
            EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
            EXPECT_EQ(bucket.GetNumberOfAllocations(), 0);
            if (explicitCleanup)
            {
                bucket.ThreadCleanup();
                EXPECT_EQ(bucket.GetThreadCachedBlockCount(2), 0);
                // Later frees of this thread go straight to the shared lists.
                void* p = bucket.Allocate(48, 16);
                ASSERT_NE(p, nullptr);
                bucket.Deallocate(p);
                EXPECT_EQ(bucket.GetThreadCachedBlockCount(2), 0);
            }
        });
        // With a total of 0 the comparisons that follow would hold without testing anything.
        ASSERT_GT(total, 0u);
        EXPECT_FALSE(bucket.CanBucketGrow(2));
        // Another thread gets every block back: none stayed behind in a cache.
        EXPECT_EQ(CountFreeBlocks(bucket, 48), total);
        EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
        // The second count reaches the same number of blocks, so it equals the peak but doesn't
        // raise it.
        EXPECT_EQ(bucket.GetPeakAllocatedMemorySize(), total * 48);
    }
}

TEST(BucketAllocator, StatisticsFoldCachesOfLiveThreads)
{
    // Blocks allocated on one thread and freed on another, both still
    // running with their caches: the totals read elsewhere stay exact.
    const size_t capacity = [] {
        BucketAllocator probe("TEST_BUCKET", 16, 8, 64 * 1024, 1);
        probe.EnableThreadCaches();
        return CountFreeBlocks(probe, 100);
    }();
    BucketAllocator bucket("TEST_BUCKET", 16, 8, 64 * 1024, 1);
    bucket.EnableThreadCaches();
    constexpr int kCount = 40;
    ASSERT_GT(capacity, size_t(kCount));
    std::vector<void*> blocks(kCount);
    std::atomic<bool> allocated{false}, freed{false}, done{false};
    std::thread producer([&] {
        for (void*& p : blocks)
            p = bucket.Allocate(100, 16);
        // Set after the last write to blocks, so whoever sees the flag also sees the pointers.
        allocated = true;
        // Stays alive on purpose: an exit would empty its cache and hide an error in folding the
        // figures of running threads.
        WaitForFlag(done);
    });
    ASSERT_TRUE(WaitForFlag(allocated));
    for (void* p : blocks)
        ASSERT_NE(p, nullptr);
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), kCount * 112u);
    EXPECT_EQ(bucket.GetNumberOfAllocations(), kCount);
    std::thread consumer([&] {
        for (void* p : blocks)
            bucket.Deallocate(p);
        EXPECT_GT(bucket.GetThreadCachedBlockCount(6), 0);
        freed = true;
        WaitForFlag(done);
    });
    ASSERT_TRUE(WaitForFlag(freed));
    // The producer counted 40 allocations and the consumer 40 frees; only the sum over both
    // threads gives 0.
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(bucket.GetNumberOfAllocations(), 0);
    // 40 blocks of 112 bytes make 4480, which stays as the peak after the blocks are freed.
    EXPECT_EQ(bucket.GetPeakAllocatedMemorySize(), kCount * 112u);
    done = true;
    producer.join();
    consumer.join();
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(bucket.GetPeakAllocatedMemorySize(), kCount * 112u);
    // Both threads' cached blocks went back at their exit.
    EXPECT_EQ(CountFreeBlocks(bucket, 100), capacity);
    // Using up the allocator lifts the peak from 40 blocks to its full capacity.
    EXPECT_EQ(bucket.GetPeakAllocatedMemorySize(), capacity * 112);
}

TEST(BucketAllocator, FailedFirstBlockRefusesEverything)
{
    // Must come before the bucket, whose constructor asks for the first block; 1 MB is just large
    // enough to be refused.
    memtest::SystemAllocFailureScope failing(memtest::kMB);
    BucketAllocator bucket("TEST_BUCKET", 16, 8, memtest::kMB, 1);
    EXPECT_EQ(bucket.Allocate(16, 16), nullptr);
    EXPECT_FALSE(bucket.CanBucketGrow(0));
    EXPECT_EQ(bucket.GetReservedMemorySize(), 0u);
}
