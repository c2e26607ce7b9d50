/*
 * Drives the TLSF pool, the dynamic heap and the dual-thread allocator through allocating,
 * resizing and freeing, and compares their counters with exact byte numbers. The tests build small
 * allocators of their own, so pool counts and reserved sizes start from zero. The random tests
 * fill blocks with a known byte and look at it again later, which shows up overlapping blocks.
 * Other tests make system requests fail on purpose and check that the allocator shrinks its pool,
 * falls back or returns null. The poisoning test is built only with VELKA_MEMORY_POISONING.
 */
#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/BucketAllocator.h"
#include "Runtime/Core/Allocator/DualThreadAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/TLSF.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"
#include "TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Record of one block a random test holds. size counts the bytes the test wrote, which may be
// fewer than the block has; while the record is in a live list, those bytes must keep the value
// fill.
struct Live
{
    unsigned char* p;
    size_t size;
    unsigned char fill;
};

bool Intact(const Live& l)
{
    // Stops at the first byte that changed. A change means that another block overlaps this one or
    // that the allocator wrote into memory it had handed out.
    for (size_t i = 0; i < l.size; ++i)
        if (l.p[i] != l.fill)
            return false;
    return true;
}
}

TEST(AllocatorTLSF, RandomOperationsKeepThePoolConsistent)
{
    // The 64 spare bytes pay for rounding base up to a multiple of 16, which skips at most 15, so
    // the 512 KB pool still ends inside the vector.
    std::vector<unsigned char> memory(512 * memtest::kKB + 64);
    void* base = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
    tlsf::Control* pool = tlsf::Create(base, 512 * memtest::kKB);
    ASSERT_NE(pool, nullptr);
    // The pool made above already lives at base, so this refused call must leave the memory
    // untouched for the steps below.
    EXPECT_EQ(tlsf::Create(base, tlsf::MinimumPoolSize() - 16), nullptr);

    // A fixed seed makes the same build replay the same operations, so the step number in a
    // failure message can be reproduced.
    std::mt19937 rng(1234);
    std::vector<Live> live;
    // 16 stands three times among the six entries, so about half of the requests use it and the
    // rest ask for stricter alignment.
    const size_t alignments[] = {16, 16, 16, 32, 64, 256};
    for (int step = 0; step < 4000; ++step)
    {
        int op = static_cast<int>(rng() % 3);
        // An empty list forces an allocation: the other two branches pick a block with rng() %
        // live.size(), which would divide by zero.
        if (op == 0 || live.empty())
        {
            // About one request in eight draws from 1 to 20000 bytes, the others from 1 to 300, so
            // small blocks end up between large gaps.
            size_t size = 1 + rng() % (rng() % 8 == 0 ? 20000 : 300);
            size_t align = alignments[rng() % 6];
            auto* p = static_cast<unsigned char*>(tlsf::AllocateAligned(pool, size, align));
            // A full pool is a normal outcome here, not a failure; the step ends without a record.
            if (p == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            ASSERT_GE(tlsf::BlockSize(p), size);
            unsigned char fill = static_cast<unsigned char>(rng());
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else if (op == 1)
        {
            size_t i = rng() % live.size();
            ASSERT_TRUE(Intact(live[i]));
            tlsf::Free(pool, live[i].p);
            live.erase(live.begin() + static_cast<ptrdiff_t>(i));
        }
        else
        {
            Live& l = live[rng() % live.size()];
            size_t size = 1 + rng() % 600;
            // A refusal leaves the record as it was, so later Intact calls also prove that the
            // refused resize didn't touch the block.
            if (tlsf::ReallocateInPlace(pool, l.p, size))
            {
                // Only the smaller of the two sizes has known contents. Growing from 100 to 400
                // checks the first 100 bytes, then fills all 400 and records the new size;
                // shrinking to 40 checks just 40.
                l.size = std::min(l.size, size);
                ASSERT_TRUE(Intact(l));
                ASSERT_GE(tlsf::BlockSize(l.p), size);
                memset(l.p, l.fill, size);
                l.size = size;
            }
        }
        // Checking after the step, not once at the end, names the operation that broke the pool's
        // structure.
        ASSERT_TRUE(tlsf::Check(pool)) << "step " << step;
    }
    for (const Live& l : live)
    {
        ASSERT_TRUE(Intact(l));
        tlsf::Free(pool, l.p);
    }
    ASSERT_TRUE(tlsf::Check(pool));
    // Everything merged back into one free block.
    int blocks = 0;
    // A used block adds 100 and a free one adds 1, so a total of 1 can only mean a single free
    // block. One leaked block beside one free block would give 101. The total travels through the
    // void pointer because the lambda captures nothing.
    tlsf::WalkPool(
        pool, [](void*, size_t, bool used, void* n) { *static_cast<int*>(n) += used ? 100 : 1; }, &blocks);
    EXPECT_EQ(blocks, 1);
}

TEST(AllocatorHeap, PoolListsBySizeThreshold)
{
    DynamicHeapAllocator heap(memtest::kMB, 1024, true, nullptr, "TEST_HEAP");
    // 200 bytes lie below the threshold of 1024 and 2000 above it. The two sizes use separate pool
    // lists, so the second request reserves another 1 MB although the first pool is nearly empty.
    void* small = heap.Allocate(200, 16);
    EXPECT_EQ(heap.GetPoolCount(true), 1);
    EXPECT_EQ(heap.GetPoolCount(false), 0);
    void* large = heap.Allocate(2000, 16);
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * memtest::kMB);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(small);
    heap.Deallocate(large);
    // Empty pools go back to the system at once.
    EXPECT_EQ(heap.GetPoolCount(true) + heap.GetPoolCount(false), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

TEST(AllocatorHeap, UnlockedHeapReusesFreedSmallBlocksWithExactStatistics)
{
    // Test thread as main thread: the unlocked heap is its own.
    memtest::StartedManager();
    DynamicHeapAllocator heap(memtest::kMB, 1024, false, nullptr, "TEST_MAIN_HEAP");
    void* keep = heap.Allocate(1000, 16); // holds the pool while small blocks churn
    std::vector<void*> blocks;
    // 200 is there twice, so that blocks[1] can be freed while a neighbour of the same size stays
    // in use.
    for (size_t size : {200, 200, 144, 256, 16, 100})
        blocks.push_back(heap.Allocate(size, 16));
    const size_t before = heap.GetAllocatedMemorySize();
    const int count = heap.GetNumberOfAllocations();
    heap.Deallocate(blocks[1]);
    // Statistics count whole blocks, not requests: 200 bytes occupy 208.
    EXPECT_EQ(heap.GetAllocatedMemorySize(), before - 208);
    EXPECT_EQ(heap.GetNumberOfAllocations(), count - 1);
    // A freed block comes back for the next request of its block size only.
    void* other = heap.Allocate(150, 16);
    EXPECT_NE(other, blocks[1]);
    void* again = heap.Allocate(195, 16);
    // 195 bytes round up to 208 as well, so this request fits the freed block exactly, while the
    // 150 bytes before it had to go elsewhere.
    EXPECT_EQ(again, blocks[1]);
    EXPECT_EQ(heap.GetPtrSize(again), 208u);
    // The 208 bytes given back and taken again cancel out, which leaves only the extra block as
    // the difference.
    EXPECT_EQ(heap.GetAllocatedMemorySize(), before + heap.GetPtrSize(other));
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(other);
    // again has the address of blocks[1], so this loop frees it too; a separate Deallocate(again)
    // would free it twice.
    for (void* p : blocks)
        heap.Deallocate(p);
    // What remains is keep, whose 1000 bytes occupy 1008.
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 1008u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    EXPECT_TRUE(heap.CheckIntegrity());
    // The last real block goes: the kept ones are released with the pool.
    heap.Deallocate(keep);
    EXPECT_EQ(heap.GetPoolCount(true) + heap.GetPoolCount(false), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    // And the heap starts afresh afterwards.
    void* p = heap.Allocate(200, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(AllocatorHeap, SizeClassesAreAtMostOneThirtySecondApart)
{
    DynamicHeapAllocator heap(4 * memtest::kMB, 0, false, nullptr, "TEST_HEAP");
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t blockSize;
    };
    // The expected sizes follow steps of 1/32 of the power of two below the request, but at least
    // 16. For 5000 that power is 4096 and the step 128, so 40 steps give 5120; for 100000 it is
    // 65536 and 2048, so 49 steps give 100352.
    const Case cases[] = {{20, 16, 32}, {1000, 16, 1008}, {3000, 16, 3008}, {5000, 16, 5120}, {5000, 64, 5120}, {100000, 16, 100352}};
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, static_cast<int>(c.alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap.GetPtrSize(p), c.blockSize) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        // The block of the previous case is already freed, so the total is this block alone.
        EXPECT_EQ(heap.GetAllocatedMemorySize(), c.blockSize);
        heap.Deallocate(p);
    }
}

TEST(AllocatorHeap, LargeAllocationsKeepTheirExactSize)
{
    DynamicHeapAllocator heap(memtest::kMB, 0, true, nullptr, "TEST_HEAP");
    for (int alignment : {16, 64, 4096})
    {
        // 300 KB is too much for the pools of this heap. The odd 5 bytes show that a large block
        // reports the requested size, where a pool block would report a rounded one.
        size_t size = 300 * memtest::kKB + 5;
        auto* p = static_cast<char*>(heap.Allocate(size, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_EQ(heap.GetPoolCount(false), 0); // skipped the pools
        EXPECT_EQ(heap.GetLargeAllocationCount(), 1u);
        EXPECT_EQ(heap.GetPtrSize(p), size);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), size);
        EXPECT_TRUE(heap.Contains(p));
        // Contains covers a half-open range: the last requested byte belongs to the block, the one
        // after it doesn't.
        EXPECT_TRUE(heap.Contains(p + size - 1));
        EXPECT_FALSE(heap.Contains(p + size));
        memset(p, 1, size);
        heap.Deallocate(p);
        EXPECT_EQ(heap.GetLargeAllocationCount(), 0u);
        // The heap is reused for the next alignment, so nothing of this block, not even its
        // book-keeping, may stay behind.
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetBookKeepingMemorySize(), 0u);
    }
}

TEST(AllocatorHeap, LargeAllocationProbesThenGivesUp)
{
    DynamicHeapAllocator heap(memtest::kMB, 0, true, nullptr, "TEST_HEAP");
    // System requests of 512 KB or more fail while this object lives, which hits the 600 KB
    // request below on each try.
    memtest::SystemAllocFailureScope failing(512 * memtest::kKB);
    std::string console;
    {
        ConsoleCapture capture;
        EXPECT_EQ(heap.Allocate(600 * memtest::kKB, 16), nullptr);
        console = capture.Finish();
    }
    // 600 * 1024 is 614400. Four failed probes are reported before the final message, and only
    // then does Allocate return null.
    EXPECT_EQ(console, "DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 614400.\n"
                       "DynamicHeapAllocator allocation probe 2 failed - Could not get memory for large allocation 614400.\n"
                       "DynamicHeapAllocator allocation probe 3 failed - Could not get memory for large allocation 614400.\n"
                       "DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 614400.\n"
                       "DynamicHeapAllocator out of memory - Could not get memory for large allocation 614400!\n");
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST(AllocatorHeap, PoolSizeHalvesWhenTheSystemRefuses)
{
    DynamicHeapAllocator heap(4 * memtest::kMB, 0, true, nullptr, "TEST_HEAP");
    // The limit is one byte above 1 MB, so pools of 4 MB and 2 MB are refused and the third try,
    // with 1 MB, gets through.
    memtest::SystemAllocFailureScope failing(memtest::kMB + 1);
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), memtest::kMB);
    heap.Deallocate(p);
}

TEST(AllocatorHeap, FailedSystemCallIsRetriedWithAHalfSizedPool)
{
    DynamicHeapAllocator heap(memtest::kMB, 0, true, nullptr, "TEST_HEAP");
    SystemAllocFailure rule;
    // This rule fails by number of calls, not by size: the 1 MB request is refused, and the next
    // one, for 512 KB, succeeds.
    rule.failAfterCalls = 1;
    SetSystemAllocFailure(rule);
    void* p = heap.Allocate(1000, 16);
    // Cleared before the assertions, because a failing ASSERT_NE leaves the test at once and would
    // leave the rule set for whatever runs next.
    ClearSystemAllocFailure();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), memtest::kMB / 2);
    heap.Deallocate(p);
}

TEST(AllocatorHeap, ReallocateGrowsInPlaceOrMovesWithContents)
{
    DynamicHeapAllocator heap(memtest::kMB, 0, false, nullptr, "TEST_HEAP");
    auto* p = static_cast<char*>(heap.Allocate(1000, 16));
    memset(p, 3, 1000);
    auto* grown = static_cast<char*>(heap.Reallocate(p, 2000, 16));
    EXPECT_EQ(grown, p); // the rest of the pool was free behind it
    auto* blocker = heap.Allocate(100, 16);
    // Nothing can grow in place here, since a block of this size lives outside the pools; the
    // contents must be copied. Only the first 1000 bytes were ever written, hence the loop to 1000
    // and not 2000.
    auto* moved = static_cast<char*>(heap.Reallocate(grown, 300 * memtest::kKB, 16)); // becomes a large block
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(moved[i], 3);
    // Shrinking brings the block back into a pool and gives up the large one, so 500 bytes
    // survive.
    auto* back = static_cast<char*>(heap.Reallocate(moved, 500, 16));
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(back[i], 3);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0u);
    heap.Deallocate(back);
    heap.Deallocate(blocker);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(heap.CheckIntegrity());
    // A refused move leaves the old block alone.
    auto* kept = static_cast<char*>(heap.Allocate(100, 16));
    memset(kept, 9, 100);
    {
        // Only the move's own request fails: the capture's and the report's
        // small allocations may still need a pool of the engine's heap.
        memtest::SystemAllocFailureScope failing(memtest::kMB);
        ConsoleCapture quiet;
        EXPECT_EQ(heap.Reallocate(kept, 2 * memtest::kMB, 16), nullptr);
    }
    EXPECT_EQ(kept[99], 9);
    heap.Deallocate(kept);
}

TEST(AllocatorHeap, ThreadHeapServesManyThreads)
{
    // Four threads with up to 50 blocks of up to 5000 bytes can hold about 1 MB together, far more
    // than one 256 KB pool, so pools are added and released while other threads work.
    DynamicHeapAllocator heap(256 * memtest::kKB, 0, true, nullptr, "TEST_HEAP");
    std::vector<std::thread> threads;
    std::atomic<int> corrupt{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&heap, &corrupt, t] {
            std::mt19937 rng(t);
            std::vector<Live> live;
            for (int i = 0; i < 3000; ++i)
            {
                if (live.size() < 50 && rng() % 3 != 0)
                {
                    size_t size = 1 + rng() % 5000;
                    auto* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
                    // The sum is cut to one byte: thread 1 at step 300 gives 316, stored as 60.
                    // Blocks made close together thus mostly differ in their fill.
                    unsigned char fill = static_cast<unsigned char>(t * 16 + i);
                    memset(p, fill, size);
                    live.push_back({p, size, fill});
                }
                else if (!live.empty())
                {
                    size_t k = rng() % live.size();
                    // Workers only count damage; the expectation runs on the test thread after the
                    // joins.
                    corrupt += Intact(live[k]) ? 0 : 1;
                    heap.Deallocate(live[k].p);
                    live.erase(live.begin() + static_cast<ptrdiff_t>(k));
                }
            }
            for (const Live& l : live)
                heap.Deallocate(l.p);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST(AllocatorDual, RoutesByThreadAndSize)
{
    memtest::StartedManager(); // the test thread is the main thread
    BucketAllocator bucket("TEST_BUCKET", 16, 8, memtest::kMB, 1);
    DynamicHeapAllocator mainHeap(memtest::kMB, 0, false, nullptr, "TEST_MAIN");
    DynamicHeapAllocator threadHeap(memtest::kMB, 0, true, nullptr, "TEST_THREAD");
    // Declared last and so destroyed first, while the bucket and both heaps it points to still
    // exist.
    DualThreadAllocator dual("TEST_DUAL", &bucket, &mainHeap, &threadHeap);

    void* small = dual.Allocate(100, 16);
    EXPECT_TRUE(bucket.Contains(small));
    EXPECT_EQ(dual.GetPtrSize(small), 112u);
    void* aligned = dual.Allocate(100, 32); // too aligned for the bucket
    EXPECT_TRUE(mainHeap.Contains(aligned));
    void* onMain = dual.Allocate(1000, 16);
    EXPECT_TRUE(mainHeap.Contains(onMain));
    void* onWorker = nullptr;
    // Joining at once makes onWorker readable here without further synchronisation.
    std::thread([&] { onWorker = dual.Allocate(1000, 16); }).join();
    EXPECT_TRUE(threadHeap.Contains(onWorker));
    EXPECT_TRUE(dual.Contains(onWorker));
    // The bucket's 112 bytes for small are live but not part of this sum; the dual allocator
    // reports its two heaps only.
    EXPECT_EQ(dual.GetAllocatedMemorySize(), mainHeap.GetAllocatedMemorySize() + threadHeap.GetAllocatedMemorySize());

    // The main thread may free worker blocks directly; foreign blocks are refused there.
    EXPECT_TRUE(dual.TryDeallocate(onWorker));
    EXPECT_EQ(threadHeap.GetNumberOfAllocations(), 0);
    int outside = 0;
    EXPECT_FALSE(dual.TryDeallocate(&outside));

    // Moving a main-heap block on a worker defers the free of the old one.
    char* moved = nullptr;
    memset(onMain, 4, 1000);
    // The main heap is unlocked, so a worker must not free into it. The contents are copied to the
    // thread heap and the old block waits in a list for the main thread.
    std::thread([&] { moved = static_cast<char*>(dual.Reallocate(onMain, 3000, 16)); }).join();
    EXPECT_TRUE(threadHeap.Contains(moved));
    EXPECT_EQ(moved[999], 4);
    EXPECT_EQ(dual.GetDelayedDeletionCount(), 1u);
    // The old block still counts as allocated until FrameMaintenance, called here on the main
    // thread, works off the list.
    size_t mainBefore = mainHeap.GetAllocatedMemorySize();
    dual.FrameMaintenance(false);
    EXPECT_EQ(dual.GetDelayedDeletionCount(), 0u);
    EXPECT_LT(mainHeap.GetAllocatedMemorySize(), mainBefore);
    dual.Deallocate(moved);
    dual.Deallocate(aligned);
    dual.Deallocate(small);
    // Cleanup also drops the deferred-free list kept in the thread heap.
    dual.FrameMaintenance(true);
    EXPECT_EQ(dual.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
}

TEST(AllocatorDual, SmallRequestsFallBackToTheHeapsWhenTheBucketIsSpent)
{
    memtest::StartedManager();
    // The bucket must be constructed while system requests fail but used after they work again, so
    // it is created inside the scope and held by a pointer outside it.
    BucketAllocator* spent;
    {
        memtest::SystemAllocFailureScope failing(memtest::kMB);
        spent = new BucketAllocator("SPENT_BUCKET", 16, 8, memtest::kMB, 1);
    }
    DynamicHeapAllocator mainHeap(memtest::kMB, 0, false, nullptr, "TEST_MAIN");
    DynamicHeapAllocator threadHeap(memtest::kMB, 0, true, nullptr, "TEST_THREAD");
    DualThreadAllocator dual("TEST_DUAL", spent, &mainHeap, &threadHeap);
    void* p = dual.Allocate(100, 16);
    EXPECT_TRUE(mainHeap.Contains(p));
    // The heap also rounds 100 up to 112, as the bucket would, so the size alone doesn't tell the
    // route; Contains does.
    EXPECT_EQ(dual.GetPtrSize(p), 112u);
    dual.Deallocate(p);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 0);
    delete spent;
}

#if VELKA_MEMORY_POISONING
TEST(AllocatorPoisoning, FreeAndSlackBytesArePoisoned)
{
    DynamicHeapAllocator heap(memtest::kMB, 0, true, nullptr, "TEST_HEAP");
    BucketAllocator bucket("TEST_BUCKET", 16, 8, memtest::kMB, 1);
    struct Case
    {
        BaseAllocator* allocator;
        size_t size;
    };
    // One case for each kind of block: from a heap pool, a large one of its own, and from the
    // bucket.
    const Case cases[] = {{&heap, 1000}, {&heap, 300 * memtest::kKB}, {&bucket, 100}};
    for (const Case& c : cases)
    {
        auto* p = static_cast<char*>(c.allocator->Allocate(c.size, 16));
        // The call returns the address of the first poisoned byte, or null if there is none, so
        // false means the whole request is usable.
        EXPECT_FALSE(__asan_region_is_poisoned(p, c.size)) << c.allocator->GetName() << " " << c.size;
        EXPECT_TRUE(__asan_address_is_poisoned(p + c.size)) << "slack after the request";
        c.allocator->Deallocate(p);
        if (c.allocator == &heap && c.size < memtest::kMB)
        {
            void* keep = heap.Allocate(16, 16); // keep the pool alive so the freed block stays ours
            // p was the heap's only block, so its memory may have gone back to the system when it
            // was freed. The check therefore uses a second block, freed while keep is live.
            auto* q = static_cast<char*>(heap.Allocate(c.size, 16));
            heap.Deallocate(q);
            EXPECT_TRUE(__asan_address_is_poisoned(q + c.size / 2)) << "freed heap block";
            heap.Deallocate(keep);
        }
        else if (c.allocator == &bucket)
        {
            // The bucket keeps its memory after a free, so p itself can be tested. Offset 50 lies
            // inside the former 100 bytes.
            EXPECT_TRUE(__asan_address_is_poisoned(p + 50)) << "freed bucket block";
        }
    }
}
#endif
