/*
 * Exercises a stack-style temp allocator together with the overflow allocator handed to it, and
 * then the thread-local wrapper that the memory manager sets up. Blocks are piled into one block
 * of memory whose space comes back only from the top, and a request that does not fit goes to the
 * overflow allocator. Frame maintenance on an idle stack later turns that overflow into a larger
 * block. The StackAllocator tests build their own pair of allocators, while the TLS test works on
 * a shared manager and has to restore it.
 */
#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(StackAllocator, OutOfOrderFreesAreReclaimedWhenTheTopGoes)
{
    TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
    // The stack is given a pointer to overflow, so overflow is declared first: locals are
    // destroyed in reverse order and it outlives the stack.
    StackAllocator stack(64 * memtest::kKB, "TEST_STACK", &overflow);
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    ASSERT_TRUE(a && b && c);
    // Allocated size counts the bytes asked for, without padding; bookkeeping is reported apart
    // and comes to 8 bytes for each of the three blocks.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 24u);
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetLastAllocation(), c);
    // a and b leave the count at once, before their space can be reclaimed.
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1);
    // The space of a and b is not reused while c is live.
    void* d = stack.Allocate(16, 16);
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetLastAllocation(), nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    // The peak keeps the high mark of 100 + 200 + 300; c and d together held only 316 later.
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.Allocate(100, 16), a); // the stack is empty again
}

TEST(StackAllocator, AlignmentAndHeaders)
{
    TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
    StackAllocator stack(64 * memtest::kKB, "TEST_STACK", &overflow);
    for (int alignment : {16, 32, 64, 256})
    {
        void* p = stack.Allocate(40, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        // 40 is not a multiple of any alignment tried, so padding is needed between blocks, yet
        // the reported size stays at what was asked for.
        EXPECT_EQ(stack.GetPtrSize(p), 40u);
        EXPECT_TRUE(stack.Contains(p));
    }
}

TEST(StackAllocator, ReallocateInPlaceOrMoves)
{
    TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
    StackAllocator stack(64 * memtest::kKB, "TEST_STACK", &overflow);
    auto* a = static_cast<char*>(stack.Allocate(100, 16));
    memset(a, 1, 100);
    EXPECT_EQ(stack.Reallocate(a, 1000, 16), a); // the newest block grows in place
    auto* b = static_cast<char*>(stack.Allocate(50, 16));
    EXPECT_EQ(stack.Reallocate(a, 500, 16), a); // a shrinks in place below b
    // With b placed above it, a has no room for 2000 bytes, so the contents go to a new block.
    auto* moved = static_cast<char*>(stack.Reallocate(a, 2000, 16));
    EXPECT_NE(moved, a);
    // Only the first 100 bytes were ever written; they must survive the growth, the shrink and the
    // move.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], 1);
    // 2000 for the moved block plus 50 for b; the old copy of a no longer counts.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 2050u);
    stack.Deallocate(b);
    stack.Deallocate(moved);
    EXPECT_EQ(stack.GetLastAllocation(), nullptr);
}

TEST(StackAllocator, OverflowGrowsTheBlockAtIdleMaintenance)
{
    struct Case
    {
        size_t block;
        size_t request;
        size_t grownTo;
    };
    // The new size has to cover the old block plus the overflow peak. 64 + 100 = 164 KB goes 64,
    // 128, 256; 64 + 1536 = 1600 KB doubles up to 1 MB and then takes one step to 2 MB; 512 + 600
    // = 1112 KB ends at 2 MB the same way.
    const Case cases[] = {
        {64 * memtest::kKB, 100 * memtest::kKB, 256 * memtest::kKB}, // 64 KB + 100 KB, doubling
        {64 * memtest::kKB, 1536 * memtest::kKB, 2 * memtest::kMB},  // 1 MB steps past 1 MB
        {512 * memtest::kKB, 600 * memtest::kKB, 2 * memtest::kMB},
    };
    for (const Case& c : cases)
    {
        TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
        StackAllocator stack(c.block, "TEST_STACK", &overflow);
        // This small block sits in the stack itself, so the overflow can be emptied while the
        // stack is still in use and the two conditions for growing are tested apart.
        void* live = stack.Allocate(16, 16);
        auto* big = static_cast<char*>(stack.Allocate(c.request, 16));
        ASSERT_NE(big, nullptr);
        memset(big, 2, c.request);
        // Contains also answers for blocks that went to the overflow allocator.
        EXPECT_TRUE(stack.Contains(big));
        EXPECT_EQ(stack.GetOverflowBytesInUse(), c.request);
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), c.block) << "not while blocks are live";
        stack.Deallocate(big);
        EXPECT_EQ(stack.GetOverflowBytesInUse(), 0u);
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), c.block) << "not while the stack holds a block";
        stack.Deallocate(live);
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), c.grownTo) << c.request;
        EXPECT_EQ(stack.GetReservedMemorySize(), c.grownTo);
        // Growing spends the recorded peak, so the same overflow is not counted a second time.
        EXPECT_EQ(stack.GetOverflowPeak(), 0u);
        void* fits = stack.Allocate(c.request, 16);
        EXPECT_EQ(stack.GetOverflowBytesInUse(), 0u);
        stack.Deallocate(fits);
    }
}

TEST(StackAllocator, ForeignBlocksAreRefused)
{
    TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
    StackAllocator stack(64 * memtest::kKB, "TEST_STACK", &overflow);
    void* mine = stack.Allocate(10, 16);
    // The alignment and the offset of 16 make the pointer look like a plausible block, with bytes
    // of the array in front of it where a header would be.
    alignas(16) char elsewhere[64];
    EXPECT_FALSE(stack.Contains(elsewhere + 16));
    EXPECT_FALSE(stack.TryDeallocate(elsewhere + 16));
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1);
    stack.Deallocate(mine);
}

TEST(StackAllocator, ResizeOnlyWhileEmpty)
{
    TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
    StackAllocator stack(64 * memtest::kKB, "TEST_STACK", &overflow);
    void* p = stack.Allocate(10, 16);
    EXPECT_FALSE(stack.Resize(256 * memtest::kKB));
    stack.Deallocate(p);
    EXPECT_TRUE(stack.Resize(256 * memtest::kKB));
    EXPECT_EQ(stack.GetBlockSize(), 256 * memtest::kKB);
    // 200 KB could not fit in the first 64 KB block, so the absence of overflow shows that the new
    // size is really in use.
    void* big = stack.Allocate(200 * memtest::kKB, 16);
    EXPECT_EQ(stack.GetOverflowBytesInUse(), 0u);
    stack.Deallocate(big);
}

TEST(StackAllocatorTLS, ThroughTheManager)
{
    MemoryManager& mm = memtest::StartedManager();
    TLSAllocator* tls = mm.GetTempAllocator();
    ASSERT_TRUE(tls->IsAssigned());
    // The shared manager may already hold temp blocks, so the test checks for a return to this
    // figure and not to zero.
    size_t before = tls->GetAllocatedMemorySize();
    // Temp reallocation that outgrows the stack and the job allocator moves
    // under the default label and keeps the contents.
    auto* p = static_cast<char*>(malloc_internal(64, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    memset(p, 8, 64);
    auto* q = static_cast<char*>(realloc_internal(p, 2 * memtest::kMB, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], 8);
    EXPECT_TRUE(tls->Contains(q));
    free_alloc_internal(q, kMemTempAlloc);
    EXPECT_EQ(tls->GetAllocatedMemorySize(), before);
    // The overflow left a peak that the next frame maintenance would turn into
    // a larger main-thread stack for every later test: spend it here and put
    // the stack back to its start-up size.
    mm.ThreadTempAllocFrameMaintenance();
    mm.SetTempAllocatorSize(MemoryManager::kMainThreadStackSize);
    ASSERT_EQ(tls->GetCurrentAllocator()->GetBlockSize(), MemoryManager::kMainThreadStackSize);

    {
        LogCapture log;
        // The capture has to be open before this constructor runs, because the constructor is what
        // logs the error.
        TLSAllocator second("SECOND_TLS");
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(log.Entries()[0].text.rfind("Only one instance of the TLS allocator is allowed because of TLS implementation", 0), 0u);
        EXPECT_TRUE(second.IsAssigned()); // same slot
    }
}

#if VELKA_MEMORY_POISONING
TEST(StackAllocatorPoisoning, FreedBlocksArePoisoned)
{
    TempJobAllocator overflow(memtest::kMB, 4, "TEST_JOB");
    StackAllocator stack(64 * memtest::kKB, "TEST_STACK", &overflow);
    auto* a = static_cast<char*>(stack.Allocate(100, 16));
    auto* b = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_FALSE(__asan_region_is_poisoned(a, 100));
    // The first byte past b is off limits even though it lies inside the stack's own memory, so a
    // small overrun is caught.
    EXPECT_TRUE(__asan_address_is_poisoned(b + 100));
    stack.Deallocate(a);
    // a is still buried under b and cannot be reclaimed yet, but touching it is already an error.
    EXPECT_TRUE(__asan_address_is_poisoned(a));
    stack.Deallocate(b);
    EXPECT_TRUE(__asan_address_is_poisoned(b));
}
#endif
