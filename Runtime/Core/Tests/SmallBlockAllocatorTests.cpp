/*
 * Tests the small block allocator mostly through the engine's ordinary allocation calls: size
 * classes, routing by label, per-thread lists, statistics, overlap and refused system memory.
 * Freed blocks first go to the freeing thread's own lists, and surplus batches move to shared
 * stacks where other threads find them. Many checks compare process-wide totals before and after,
 * so unrelated small allocations in between would spoil them. For that reason the bookkeeping
 * containers use malloc and many helper threads are started through pthreads.
 */
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pthread.h>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Starts the manager on first use, so a test has to call this before it allocates. The manager
// keeps ownership.
SmallBlockAllocator& Small() { return *memtest::StartedManager().GetBucketAllocator(); }

// The recorded file and line are those of this helper, not of the test that calls it.
void* Alloc(size_t size, MemLabelId label = kMemDefault, size_t alignment = 16)
{
    return malloc_internal(size, alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
}

// Bookkeeping of the tests themselves stays outside the allocator under test.
template<class T>
struct SystemHeapAllocator
{
    using value_type = T;
    // Has to be spelled out, because declaring the converting constructor below suppresses the
    // implicit one.
    SystemHeapAllocator() = default;
    // Containers convert the allocator to their internal types; std::map, for example, allocates
    // tree nodes rather than pairs.
    template<class U>
    SystemHeapAllocator(const SystemHeapAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(malloc(n * sizeof(T))); }
    void deallocate(T* p, size_t) { free(p); }
    // Instances hold no state and share one heap, so memory from one can be freed by another.
    friend bool operator==(const SystemHeapAllocator&, const SystemHeapAllocator&) { return true; }
};
template<class T>
using SystemVector = std::vector<T, SystemHeapAllocator<T>>;

// On a thread made without the engine's heap.
template<class Fn>
void OnThreadOutsideHeap(Fn fn)
{
    // The thread receives the address of the parameter fn, so the join must happen before this
    // function returns. It also means that the thread's exit work is done when the caller
    // continues.
    pthread_join(memtest::StartThread(fn), nullptr);
}

bool Contains(const SystemVector<void*>& blocks, void* p) { return std::find(blocks.begin(), blocks.end(), p) != blocks.end(); }
}

TEST(SmallBlockAllocator, SizeClassesLabelsAndRefusals)
{
    SmallBlockAllocator& small = Small();
    struct Case
    {
        size_t size;
        size_t alignment;
        MemLabelId label;
        // Zero marks a request that must be served by some other allocator.
        size_t blockSize;
    };
    // A size is rounded up to the next class: 128 fits exactly, while 129 moves to 160 and 257 to
    // 320. A request for zero bytes still gets a real block of 16.
    const Case cases[] = {
        {0, 16, kMemDefault, 16},
        {1, 8, kMemDefault, 16},
        {16, 16, kMemDefault, 16},
        {17, 16, kMemString, 32},
        {128, 16, kMemDefault, 128},
        {129, 16, kMemDefault, 160},
        {200, 16, kMemTexture, 224},
        {256, 16, kMemFile, 256},
        {257, 16, kMemDefault, 320},
        {500, 16, kMemNewDelete, 512},
        {512, 16, kMemDefault, 512},
        // Not small blocks: too large, too aligned, or a label that is not routed here.
        {513, 16, kMemDefault, 0},
        {64, 32, kMemDefault, 0},
        {64, 16, kMemThread, 0},
        {64, 16, kMemTempAlloc, 0},
        // The overflow label's allocator is the default dual allocator, small blocks included.
        {64, 16, kMemTempOverflow, 64},
    };
    for (const Case& c : cases)
    {
        void* p = Alloc(c.size, c.label, c.alignment);
        ASSERT_NE(p, nullptr);
        // Checked for the row that asks for 8 as well: 16 is the least alignment expected.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(small.Contains(p), c.blockSize != 0) << c.size << " " << GetMemLabelName(c.label);
        if (c.blockSize != 0)
        {
            EXPECT_EQ(small.GetPtrSize(p), c.blockSize) << c.size;
            // The first dual allocator answers for every small block.
            EXPECT_STREQ(memtest::OwnerName(p), "ALLOC_DEFAULT");
        }
        // Uses the full requested size, including for blocks that came from another heap.
        memset(p, 0x11, c.size);
        free_alloc_internal(p, c.label);
    }
    // A stack address lies in no chunk, and both queries must answer for such a pointer instead of
    // assuming it is theirs.
    int outside = 0;
    EXPECT_FALSE(small.Contains(&outside));
    EXPECT_EQ(small.GetPtrSize(&outside), 0u);
}

TEST(SmallBlockAllocator, BlocksFreedUnderAnyLabelOrThroughTheManagerReachTheAllocator)
{
    SmallBlockAllocator& small = Small();
    // Blocks from start-up or earlier tests may still be live, so only differences are compared.
    int before = small.GetNumberOfAllocations();
    void* a = Alloc(40, kMemTexture);
    void* b = Alloc(300, kMemDefault);
    void* c = ::operator new(24);
    EXPECT_EQ(small.GetNumberOfAllocations(), before + 3);
    // The labels given here differ from those used to allocate, so the block's owner has to be
    // found from its address.
    free_alloc_internal(a, kMemTempAlloc);
    GetMemoryManager().Deallocate(b, kMemTempJobAlloc);
    GetMemoryManager().DeallocateWithOwner(c);
    EXPECT_EQ(small.GetNumberOfAllocations(), before);
    // Growing past the largest class moves the block to the label's heap.
    auto* p = static_cast<char*>(Alloc(100));
    memset(p, 3, 100);
    // The block for 100 bytes has room for 112, so growth within it keeps the same pointer.
    EXPECT_EQ(realloc_internal(p, 112, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), p);
    auto* q = static_cast<char*>(realloc_internal(p, 2000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    EXPECT_FALSE(small.Contains(q));
    // Only the first 100 bytes were written, so only those can be compared after the move.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], 3);
    free_alloc_internal(q, kMemDefault);
    EXPECT_EQ(small.GetNumberOfAllocations(), before);
}

TEST(SmallBlockAllocator, BlockFreedOnAnotherThreadComesBackToItsOwner)
{
    SmallBlockAllocator& small = Small();
    constexpr size_t kSize = 448;
    const int cls = small_block::ClassOfSize(kSize);
    // Four batches are more than the two a thread may keep, so freeing them elsewhere must push
    // some to the shared stacks.
    const int count = 4 * SmallBlockAllocator::BatchSize(cls);
    const int before = small.GetNumberOfAllocations();
    SystemVector<void*> blocks;
    // Steps the two threads through the test: 1 means the owner has filled blocks, 2 means they
    // have been freed. The atomic store also makes the vector's contents visible to the other
    // side.
    std::atomic<int> phase{0};
    // A plain bool is enough, since the main thread reads it after joining the owner.
    bool allReturned = false;
    auto ownerBody = [&] {
        for (int i = 0; i < count; ++i)
            blocks.push_back(Alloc(kSize));
        // Refills come in batches, so spare blocks may remain in this thread's list; they are
        // handed out before any returned ones.
        int leftover = small.GetThreadCachedBlockCount(cls);
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        // The other thread's frees come back here: after this thread's own
        // spare blocks, every block it gave away is handed out again.
        SystemVector<void*> again;
        // Covers the spare blocks, the returned ones and one more batch, as a refill may mix
        // returned blocks with others.
        for (int i = 0; i < leftover + count + SmallBlockAllocator::BatchSize(cls); ++i)
            again.push_back(Alloc(kSize));
        allReturned = std::all_of(blocks.begin(), blocks.end(), [&](void* p) { return Contains(again, p); });
        for (void* p : again)
            free_alloc_internal(p, kMemDefault);
    };
    pthread_t owner = memtest::StartThread(ownerBody);
    while (phase.load() != 1)
        std::this_thread::yield();
    EXPECT_EQ(small.GetNumberOfAllocations(), before + count);
    OnThreadOutsideHeap([&] {
        for (void* p : blocks)
            free_alloc_internal(p, kMemDefault);
        // The freeing thread keeps at most two batches; the rest went back at once.
        EXPECT_GT(small.GetThreadCachedBlockCount(cls), 0);
        EXPECT_LE(small.GetThreadCachedBlockCount(cls), 2 * SmallBlockAllocator::BatchSize(cls));
        // A block in a thread's list counts as free, so the total is already back although some
        // have not reached the shared stacks.
        EXPECT_EQ(small.GetNumberOfAllocations(), before);
    });
    // The freeing thread has ended by now and its exit gave back the blocks it still kept. Moving
    // on earlier would let the owner miss those.
    phase = 2;
    pthread_join(owner, nullptr);
    EXPECT_TRUE(allReturned);
    EXPECT_EQ(small.GetNumberOfAllocations(), before);
}

TEST(SmallBlockAllocator, ThreadCleanupOrExitReturnsTheThreadsLists)
{
    SmallBlockAllocator& small = Small();
    constexpr size_t kSize = 384;
    const int cls = small_block::ClassOfSize(kSize);
    // The first pass cleans up by an explicit call, the second relies on the thread's exit alone;
    // both must give the same result.
    for (bool explicitCleanup : {true, false})
    {
        SCOPED_TRACE(explicitCleanup ? "ThreadCleanup" : "thread exit");
        const size_t before = small.GetAllocatedMemorySize();
        SystemVector<void*> freed;
        OnThreadOutsideHeap([&] {
            for (int i = 0; i < 40; ++i)
                freed.push_back(Alloc(kSize));
            // Statistics count whole blocks, so this sum is right only because kSize is itself a
            // class size: 40 × 384 = 15360 bytes.
            EXPECT_EQ(small.GetAllocatedMemorySize(), before + 40 * kSize);
            for (void* p : freed)
                free_alloc_internal(p, kMemDefault);
            EXPECT_GT(small.GetThreadCachedBlockCount(cls), 0);
            EXPECT_EQ(small.GetAllocatedMemorySize(), before);
            if (explicitCleanup)
            {
                GetMemoryManager().ThreadCleanup();
                EXPECT_EQ(small.GetThreadCachedBlockCount(cls), 0);
                // Later requests of this thread use the shared stacks.
                void* p = Alloc(kSize);
                EXPECT_TRUE(small.Contains(p));
                free_alloc_internal(p, kMemDefault);
                // After cleanup a freed block bypasses the thread's list; if it were kept there,
                // nothing would be left to return it at exit.
                EXPECT_EQ(small.GetThreadCachedBlockCount(cls), 0);
            }
        });
        EXPECT_EQ(small.GetAllocatedMemorySize(), before);
        // The thread's blocks are the next ones another thread gets.
        SystemVector<void*> next;
        OnThreadOutsideHeap([&] {
            // Batches are whole: a few more than were freed cover the split.
            for (size_t i = 0; i < freed.size() + 2 * SmallBlockAllocator::BatchSize(cls); ++i)
                next.push_back(Alloc(kSize));
            for (void* p : next)
                free_alloc_internal(p, kMemDefault);
        });
        // The old pointers are only compared, not read, as their blocks were freed long ago.
        size_t reused = static_cast<size_t>(std::count_if(freed.begin(), freed.end(), [&](void* p) { return Contains(next, p); }));
        EXPECT_EQ(reused, freed.size());
    }
}

TEST(SmallBlockAllocator, StatisticsEqualTheThreadsCountsAfterAStress)
{
    SmallBlockAllocator& small = Small();
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Done before the totals are taken: the vector's buffer comes from the heap under test, and
    // growing it later would shift the numbers.
    threads.reserve(kThreads);
    const size_t bytesBefore = small.GetAllocatedMemorySize();
    const int countBefore = small.GetNumberOfAllocations();
    // A thread writes only its own entry, and the main thread reads it after the thread has paused
    // or ended, so the fields need no atomics.
    struct Tally
    {
        size_t bytes = 0;
        int blocks = 0;
        int corrupt = 0;
    };
    Tally tallies[kThreads];
    std::atomic<int> paused{0};
    std::atomic<bool> start{false}, resume{false};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            while (!start.load())
                std::this_thread::yield();
            struct Live
            {
                unsigned char* p;
                size_t size;
            };
            SystemVector<Live> live;
            // A fixed seed per thread repeats the same requests on each run, though the threads
            // still interleave differently.
            std::mt19937 rng(1234u + static_cast<unsigned>(t));
            // Goes beyond 512 on purpose, so small blocks and blocks of other heaps are mixed.
            std::uniform_int_distribution<size_t> sizeDist(0, 700);
            // Values 1 to 8, one per thread, so a write by another thread into a live block shows
            // up.
            const unsigned char mark = static_cast<unsigned char>(t + 1);
            // Checks the whole block before freeing it, then fills the gap with the last entry,
            // which avoids shifting the vector. The entry is copied first because its slot is
            // overwritten.
            auto release = [&](size_t k) {
                Live l = live[k];
                for (size_t i = 0; i < l.size; ++i)
                    if (l.p[i] != mark)
                    {
                        ++tallies[t].corrupt;
                        break;
                    }
                free_alloc_internal(l.p, kMemDefault);
                live[k] = live.back();
                live.pop_back();
            };
            for (int i = 0; i < 30000; ++i)
            {
                // Two rounds in three allocate until 500 blocks are live; at that limit the round
                // releases one instead.
                if (live.size() < 500 && (rng() % 3) != 0)
                {
                    size_t size = sizeDist(rng);
                    auto* p = static_cast<unsigned char*>(Alloc(size));
                    memset(p, mark, size);
                    live.push_back({p, size});
                }
                else if (!live.empty())
                {
                    release(rng() % live.size());
                }
            }
            for (const Live& l : live)
            {
                if (small.Contains(l.p))
                {
                    // The totals count class sizes, not requested ones: a live request of 130
                    // bytes adds 160.
                    tallies[t].bytes += small_block::kClassSize[small_block::ClassOfSize(l.size)];
                    ++tallies[t].blocks;
                }
            }
            ++paused;
            // Keeps the thread and its lists alive while the main thread compares the totals.
            while (!resume.load())
                std::this_thread::yield();
            while (!live.empty())
                release(live.size() - 1);
        });
    }
    // The threads' start-up state is the main thread's until they end.
    const size_t bytesStarted = small.GetAllocatedMemorySize();
    const int countStarted = small.GetNumberOfAllocations();
    // Released only after the second baseline is read, so no worker allocation can slip into it.
    start = true;
    while (paused.load() != kThreads)
        std::this_thread::yield();
    // Every thread is alive with its lists: the totals fold them in.
    size_t bytes = 0;
    int blocks = 0;
    for (const Tally& t : tallies)
    {
        bytes += t.bytes;
        blocks += t.blocks;
    }
    EXPECT_GT(blocks, 0);
    // Measured from the later baseline, which leaves out the memory used to start the threads.
    EXPECT_EQ(small.GetAllocatedMemorySize() - bytesStarted, bytes);
    EXPECT_EQ(small.GetNumberOfAllocations() - countStarted, blocks);
    EXPECT_GE(small.GetPeakAllocatedMemorySize(), small.GetAllocatedMemorySize());
    resume = true;
    for (std::thread& t : threads)
        t.join();
    for (const Tally& t : tallies)
        EXPECT_EQ(t.corrupt, 0);
    // The start-up blocks are gone after the joins, so the totals return to the first baseline.
    EXPECT_EQ(small.GetAllocatedMemorySize(), bytesBefore);
    EXPECT_EQ(small.GetNumberOfAllocations(), countBefore);
}

TEST(SmallBlockAllocator, RangeNeverHandsOutABlockTwice)
{
    SmallBlockAllocator& small = Small();
    // Live blocks by start address: a new block overlapping one of them is
    // a block handed out twice.
    std::map<uintptr_t, size_t, std::less<>, SystemHeapAllocator<std::pair<const uintptr_t, size_t>>> live;
    std::mt19937 rng(99);
    std::uniform_int_distribution<size_t> sizeDist(0, 512);
    int overlaps = 0;
    // A failed ASSERT in here leaves only the lambda; the test itself carries on.
    auto allocate = [&] {
        size_t size = sizeDist(rng);
        void* p = Alloc(size);
        ASSERT_TRUE(small.Contains(p));
        size_t span = small.GetPtrSize(p);
        ASSERT_GE(span, size);
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        // The first live block at or above the new address, so a block handed out again at the
        // same address is found here.
        auto next = live.lower_bound(a);
        // Live ranges do not overlap, so checking the two neighbours is enough. A new block at 64
        // with span 32 ends at 96: a neighbour at 80 overlaps, one at 96 only touches.
        if (next != live.end() && next->first < a + span)
            ++overlaps;
        if (next != live.begin() && std::prev(next)->first + std::prev(next)->second > a)
            ++overlaps;
        live[a] = span;
    };
    for (int round = 0; round < 40000; ++round)
    {
        // Three rounds in five allocate, a gain of about one block in five rounds, so the limit of
        // 3000 is reached well before the 40000 rounds end.
        if (live.size() < 3000 && (rng() % 5) < 3)
        {
            allocate();
        }
        else if (!live.empty())
        {
            auto it = live.begin();
            // Map iterators move one step at a time, so the choice is kept to the 64 lowest
            // addresses.
            std::advance(it, static_cast<long>(rng() % std::min<size_t>(live.size(), 64)));
            // Some frees happen on another thread, so blocks also come back
            // through the shared stacks.
            void* p = reinterpret_cast<void*>(it->first);
            if ((rng() % 8) == 0)
                OnThreadOutsideHeap([p] { free_alloc_internal(p, kMemDefault); });
            else
                free_alloc_internal(p, kMemDefault);
            live.erase(it);
        }
    }
    EXPECT_EQ(overlaps, 0);
    for (auto& [a, span] : live)
        free_alloc_internal(reinterpret_cast<void*>(a), kMemDefault);
}

TEST(SmallBlockAllocator, RefusedChunksMakeAllocateAnswerNullUntilTheSystemGivesAgain)
{
    SmallBlockAllocator& small = Small();
    OnThreadOutsideHeap([&] {
        SystemVector<void*> blocks;
        const size_t reserved = small.GetReservedMemorySize();
        bool refused = false;
        {
            // Requests below the chunk size still succeed; the rule is lifted at the closing
            // brace, before the recovery check.
            memtest::SystemAllocFailureScope failing(SmallBlockAllocator::kChunkSize);
            // Only the committed chunks can serve now; they run out.
            size_t bound = reserved / 512 + 1000;
            for (size_t i = 0; i < bound && !refused; ++i)
            {
                // Asks the allocator directly, so its own null answer is what the test sees.
                void* p = small.Allocate(512, 16);
                refused = p == nullptr;
                if (p)
                    blocks.push_back(p);
            }
            EXPECT_EQ(small.GetReservedMemorySize(), reserved);
        }
        EXPECT_TRUE(refused);
        void* p = small.Allocate(512, 16);
        EXPECT_NE(p, nullptr);
        // The old chunks were used up, so this block can only come from a newly reserved one.
        EXPECT_GT(small.GetReservedMemorySize(), reserved);
        small.Deallocate(p);
        for (void* b : blocks)
            small.Deallocate(b);
    });
}

#if VELKA_MEMORY_POISONING
TEST(SmallBlockAllocator, FreeAndSlackBytesArePoisoned)
{
    // Called only to have the manager running.
    Small();
    // None of these is a class size, so at least one unused byte follows inside the block: 100
    // bytes sit in 112, and 500 in 512.
    for (size_t size : {1u, 100u, 200u, 500u})
    {
        auto* p = static_cast<char*>(Alloc(size));
        EXPECT_FALSE(__asan_region_is_poisoned(p, size)) << size;
        EXPECT_TRUE(__asan_address_is_poisoned(p + size)) << "slack after " << size;
        free_alloc_internal(p, kMemDefault);
        if (size > 16)
        {
            // Looks at the middle of the block, so the result does not depend on how its first
            // bytes are treated once it is free.
            EXPECT_TRUE(__asan_address_is_poisoned(p + size / 2)) << "freed block of " << size;
        }
    }
}
#endif
