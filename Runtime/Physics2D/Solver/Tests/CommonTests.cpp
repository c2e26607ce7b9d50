/*
 * Checks the 2D solver's shared support code one piece at a time: the global settings record, the
 * block and stack allocators, the growable stack, the timer, the log and the matrix and sweep
 * math. The tests are independent cases, but they share process-wide state. Tests that change the
 * settings must put them back, and tests that count heap allocations compare against a baseline
 * taken from the Physics2D allocator on entry. Table-driven cases stream the row's input into the
 * failure message, so a failing row can be identified.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2GrowableStack.h"
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <unistd.h>

namespace
{
// Compares floats exactly, so each literal has to round to the very float stored in the record. It
// reads the live global, so it also depends on no earlier test leaving changed settings behind.
TEST(SolverSettings, InitialRecordHoldsThePrintedValues)
{
    const b2RuntimeSettings& s = b2_runtimeSettings;
    const struct
    {
        const char* name;
        float actual;
        float expected;
    } rows[] = {
        {"polygonRadius", s.polygonRadius, 0.01f},
        {"velocityThreshold", s.velocityThreshold, 1.0f},
        {"maxLinearCorrection", s.maxLinearCorrection, 0.2f},
        {"maxAngularCorrection", s.maxAngularCorrection, 0.139626354f},
        {"maxTranslation", s.maxTranslation, 100.0f},
        {"maxRotation", s.maxRotation, 157.079636f},
        {"baumgarte", s.baumgarte, 0.2f},
        {"toiBaumgarte", s.toiBaumgarte, 0.75f},
        {"timeToSleep", s.timeToSleep, 0.5f},
        {"linearSleepTolerance", s.linearSleepTolerance, 0.01f},
        {"angularSleepTolerance", s.angularSleepTolerance, 0.0349065885f},
        {"maxTranslationSquared", s.maxTranslationSquared, 10000.0f},
        {"maxRotationSquared", s.maxRotationSquared, 24674.0117f},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.actual, r.expected) << r.name;
    // Ties the table to the record: 13 rows for 13 floats. A field added to the struct stops
    // compilation here until the table and this count are extended.
    static_assert(sizeof(b2RuntimeSettings) == 13 * sizeof(float));
}

TEST(SolverSettings, WriterSetsEachSquareFromItsBase)
{
    // The whole record is copied first because the write below changes a global that other tests
    // read.
    const b2RuntimeSettings saved = b2_runtimeSettings;
    b2RuntimeSettings v = saved;
    v.maxRotation = 6.2831855f;
    v.maxTranslation = 3.3f;
    v.maxRotationSquared = -1.0f; // ignored
    v.maxTranslationSquared = -1.0f;
    v.polygonRadius = 0.05f;
    b2WriteRuntimeSettings(v);
    EXPECT_EQ(b2_runtimeSettings.maxRotation, 6.2831855f);
    EXPECT_EQ(b2_runtimeSettings.maxRotationSquared, static_cast<float>(6.2831855 * 6.2831855));
    // The square is formed in double and rounded once to float. A product of two floats fits a
    // double exactly, so the expected value carries a single rounding.
    EXPECT_EQ(b2_runtimeSettings.maxRotationSquared, static_cast<float>(double(6.2831855f) * double(6.2831855f)));
    EXPECT_EQ(b2_runtimeSettings.maxTranslationSquared, static_cast<float>(double(3.3f) * double(3.3f)));
    EXPECT_EQ(b2_runtimeSettings.polygonRadius, 0.05f);
    // Restoring goes through the writer too, so the squares are derived again from their bases.
    // The next check shows that 157.079636 squared lands on the initial 24674.0117.
    b2WriteRuntimeSettings(saved);
    EXPECT_EQ(b2_runtimeSettings.maxRotationSquared, 24674.0117f);
}

TEST(SolverBlockAllocator, SizeClassesAndHeapRequests)
{
    // The sizes sit on both sides of class boundaries: 16 stays in the 16-byte class while 17
    // moves to 32, and 96 fits exactly while 97 jumps to 128. 640 is the largest size served from
    // a chunk.
    const struct
    {
        int32_t size;
        int32_t blockSize;
    } rows[] = {
        {1, 16}, {16, 16}, {17, 32}, {96, 96}, {97, 128}, {257, 320}, {640, 640},
    };
    b2BlockAllocator allocator;
    for (const auto& r : rows)
        EXPECT_EQ(b2BlockAllocator::GetBlockSize(b2BlockAllocator::GetSizeClass(r.size)), r.blockSize) << r.size;

    // A zero-size request yields null, and that null can be handed back with size 0. Neither opens
    // a chunk, which the zero chunk count at the end of this test relies on.
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    allocator.Free(nullptr, 0);

    // Each class opens its own chunk whose block size is the class's.
    for (const auto& r : rows)
    {
        // A new allocator per row keeps the chunk count at one and makes index 0 the chunk just
        // opened.
        b2BlockAllocator a;
        void* p = a.Allocate(r.size);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(a.GetChunkCount(), 1) << r.size;
        EXPECT_EQ(a.GetChunks()[0].blockSize, r.blockSize) << r.size;
        EXPECT_EQ(p, static_cast<void*>(a.GetChunks()[0].blocks));
        a.Free(p, r.size);
    }

    // 641 bytes skip the chunks altogether and go back to the heap on Free.
    void* big = allocator.Allocate(641);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    // Touches the last of the 641 bytes, index 640, to show that the full request is usable.
    static_cast<char*>(big)[640] = 1;
    allocator.Free(big, 641);
}

// A 16-byte class gets 1024 blocks from one chunk (16384 / 16), so the 1025th request is the first
// to need a second chunk. Addresses are checked against the first block, which proves the blocks
// are contiguous.
TEST(SolverBlockAllocator, ChunksFillInAddressOrderAndFreedBlocksComeBackFirst)
{
    b2BlockAllocator a;
    char* first = static_cast<char*>(a.Allocate(16));
    for (int i = 1; i < 1024; ++i)
        ASSERT_EQ(a.Allocate(16), first + 16 * i) << i;
    EXPECT_EQ(a.GetChunkCount(), 1);
    void* next = a.Allocate(16); // the 1025th
    EXPECT_EQ(a.GetChunkCount(), 2);
    EXPECT_EQ(next, static_cast<void*>(a.GetChunks()[1].blocks));

    a.Free(first + 32, 16);
    EXPECT_EQ(a.Allocate(16), first + 32);
    // A request for 8 bytes shares the 16-byte class. The freed block was already taken again, so
    // this one continues in the second chunk, directly after its first block.
    EXPECT_EQ(a.Allocate(8), static_cast<char*>(next) + 16);
}

// A class that has had more blocks freed than it has in use (and at least
// the minimum) hands its free blocks out again in address order; otherwise
// the last freed comes back first. Frees go in a scattered order.
TEST(SolverBlockAllocator, ATornDownClassComesBackInAddressOrder)
{
    // Whole chunks of 64-byte blocks, so that no block is left unused in them.
    constexpr int kChunk = b2_chunkSize / 64;
    // With 16384-byte chunks kChunk is 256, so the first three rows make 1024 blocks. Freeing 600
    // leaves 424 in use and gives address order; freeing 400 leaves 624 in use and gives
    // last-freed-first. The last two rows differ by a single freed block, which pins the minimum
    // itself.
    const struct
    {
        int made, freed;
        bool inAddressOrder;
    } rows[] = {
        {4 * kChunk, 4 * kChunk, true},              // everything torn down
        {4 * kChunk, 600, true},                     // more freed than left in use
        {4 * kChunk, 400, false},                    // more left in use
        {kChunk, b2_freeListSortMinimum - 1, false}, // below the minimum
        {kChunk, b2_freeListSortMinimum, true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.made << " made, " << r.freed << " freed");
        b2BlockAllocator a;
        std::vector<char*> made;
        for (int i = 0; i < r.made; ++i)
            made.push_back(static_cast<char*>(a.Allocate(48)));
        // A fixed scatter of the blocks to free.
        std::vector<char*> freed;
        // A fixed seed makes the scatter identical on every run, so a failure can be repeated.
        // Unsigned arithmetic wraps by definition, and the shift below drops the low bits, which
        // are the least random ones in such a generator.
        uint32_t seed = 99u;
        std::vector<char*> pool = made;
        for (int i = 0; i < r.freed; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The pool is never empty here, because no row frees more blocks than it made. Erasing
            // each pick ensures that no block is freed twice.
            const size_t pick = (seed >> 8) % pool.size();
            freed.push_back(pool[pick]);
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        // One block of another class freed after them.
        void* other = a.Allocate(16);
        for (char* p : freed)
            a.Free(p, 48);
        // Freed last of all, yet the 64-byte class must not be affected by it. Taking it again
        // straight away also puts it back in use before the order check.
        a.Free(other, 16);
        EXPECT_EQ(a.Allocate(16), other) << "another class keeps its own order";

        // Sorting uses std::less because the blocks come from different chunks, and a plain <
        // between unrelated arrays has no guaranteed order. The reversed list is the
        // last-freed-first case.
        std::vector<char*> expected = freed;
        if (r.inAddressOrder)
            std::sort(expected.begin(), expected.end(), std::less<char*>());
        else
            std::reverse(expected.begin(), expected.end());
        std::vector<char*> again;
        // Asks for 33 bytes although the blocks were made with 48: both fall in the 64-byte class,
        // so the same blocks must return. Exactly as many are taken as were freed, which empties
        // the free list for the next check.
        for (int i = 0; i < r.freed; ++i)
            again.push_back(static_cast<char*>(a.Allocate(33)));
        EXPECT_EQ(again, expected);
        // With the freed blocks used up, a new chunk follows.
        const int chunks = a.GetChunkCount();
        // The count before this call includes the chunk opened for the 16-byte block, so it also
        // serves as the index of the chunk opened now.
        void* next = a.Allocate(48);
        ASSERT_EQ(a.GetChunkCount(), chunks + 1);
        EXPECT_EQ(next, static_cast<void*>(a.GetChunks()[chunks].blocks));
    }
}

TEST(SolverBlockAllocator, ChunkArrayGrowsBy128AndKeepsEntries)
{
    b2BlockAllocator a;
    // 640-byte class: 16384 / 640 = 25 blocks a chunk.
    std::set<void*> seen;
    // Fills 128 chunks completely, 3200 blocks in all, so the chunk array is exactly full with no
    // free block left.
    for (int chunk = 0; chunk < 128; ++chunk)
        for (int i = 0; i < 25; ++i)
            seen.insert(a.Allocate(640));
    EXPECT_EQ(a.GetChunkCount(), 128);
    EXPECT_EQ(a.GetChunkSpace(), 128);
    // The storage address is remembered rather than a pointer into the chunk array, since growing
    // may move the array. The blocks themselves must stay put, because callers still hold pointers
    // to them.
    const b2Block* firstStorage = a.GetChunks()[0].blocks;
    // 600 bytes round up to the 640-byte class, which has nothing left, so this opens chunk 129
    // and forces the array from 128 to 256 entries.
    seen.insert(a.Allocate(600));
    EXPECT_EQ(a.GetChunkCount(), 129);
    EXPECT_EQ(a.GetChunkSpace(), 256);
    EXPECT_EQ(a.GetChunks()[0].blocks, firstStorage);
    EXPECT_EQ(a.GetChunks()[0].blockSize, 640);
    // A set drops duplicates, so 3201 entries mean that no address was handed out twice.
    EXPECT_EQ(seen.size(), 128u * 25u + 1u);
}

TEST(SolverBlockAllocator, ChargesPhysics2DAndReturnsEverythingInItsDestructor)
{
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemPhysics2D);
    ASSERT_NE(heap, nullptr);
    const int before = heap->GetNumberOfAllocations();
    {
        // The inner scope makes the destructor run before the final count. The 3000 small blocks,
        // 16 to 640 bytes each, are deliberately left unfreed, so returning them is up to the
        // destructor.
        b2BlockAllocator a;
        for (int i = 0; i < 3000; ++i)
            a.Allocate(16 + (i % 40) * 16);
        void* big = a.Allocate(5000);
        // The 5000-byte block is a heap request of its own beside the chunks, so the total must
        // exceed the chunk count alone.
        EXPECT_GT(heap->GetNumberOfAllocations(), before + a.GetChunkCount());
        a.Free(big, 5000);
    }
    EXPECT_EQ(heap->GetNumberOfAllocations(), before);
}

TEST(SolverStackAllocator, BackToBackBlocksAndHeapFallBack)
{
    auto a = std::make_unique<b2StackAllocator>();
    char* p1 = static_cast<char*>(a->Allocate(10));
    char* p2 = static_cast<char*>(a->Allocate(7));
    // Blocks in the buffer are packed without padding: 10 bytes, then 7 more directly after,
    // giving index 17.
    EXPECT_EQ(p2, p1 + 10);
    EXPECT_EQ(a->GetIndex(), 17);
    EXPECT_FALSE(a->GetEntry(1).usedMalloc);
    // Does not fit the remaining buffer: heap, index unchanged.
    void* p3 = a->Allocate(b2_stackSize - 16);
    EXPECT_TRUE(a->GetEntry(2).usedMalloc);
    EXPECT_EQ(a->GetIndex(), 17);
    EXPECT_EQ(a->GetAllocation(), 17 + b2_stackSize - 16);
    // Frees must run in the reverse of the allocation order. The current total falls back to 0
    // while the maximum keeps the peak.
    a->Free(p3);
    a->Free(p2);
    a->Free(p1);
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(a->GetAllocation(), 0);
    EXPECT_EQ(a->GetMaxAllocation(), 17 + b2_stackSize - 16);

    auto fresh = std::make_unique<b2StackAllocator>();
    // Even an empty buffer cannot hold 102401 bytes, so the first entry goes past it and the index
    // stays at 0.
    void* big = fresh->Allocate(102401);
    EXPECT_TRUE(fresh->GetEntry(0).usedMalloc);
    EXPECT_EQ(fresh->GetIndex(), 0);
    fresh->Free(big);
    EXPECT_EQ(fresh->GetAllocation(), 0);
    EXPECT_EQ(fresh->GetMaxAllocation(), 102401);
    EXPECT_EQ(fresh->GetEntryCount(), 0);
}

// Steps of one size take their scratch beyond the buffer from the spare the
// first such step left, at the same addresses and without the heap, and so
// do somewhat larger ones; a step past the spare grows it to half again its
// peak; the destructor gives everything back.
TEST(SolverStackAllocator, HeapPartIsKeptAsASpareWithRoomToGrow)
{
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemPhysics2D);
    ASSERT_NE(heap, nullptr);
    const int before = heap->GetNumberOfAllocations();
    {
        b2StackAllocator a;
        // One step: a buffer block, then three beyond it (odd sizes), freed
        // in reverse. Fixed arrays: the test itself takes nothing from the heap.
        using Sizes = std::array<int32_t, 3>;
        const auto step = [&a](const Sizes& sizes) {
            std::array<char*, 4> blocks{};
            // Leaves 100 bytes in the buffer, fewer than any of the sizes used below, so the three
            // blocks that follow must all go beyond it.
            blocks[0] = static_cast<char*>(a.Allocate(b2_stackSize - 100));
            for (size_t i = 1; i < blocks.size(); ++i)
            {
                const int32_t size = sizes[i - 1];
                char* p = static_cast<char*>(a.Allocate(size));
                // Unlike the packed buffer blocks, those beyond the buffer start on 16-byte
                // boundaries, even after an odd size such as 3001.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
                EXPECT_TRUE(a.GetEntry(a.GetEntryCount() - 1).usedMalloc);
                // Written whole: overlapping blocks would spoil an earlier one.
                std::fill(p, p + size, static_cast<char>(i));
                blocks[i] = p;
            }
            // Checked only after all three blocks are written and before any is freed, so an
            // overlap shows up as a wrong count in the earlier block.
            for (size_t i = 1; i < blocks.size(); ++i)
                EXPECT_EQ(std::count(blocks[i], blocks[i] + sizes[i - 1], static_cast<char>(i)), sizes[i - 1]) << i;
            // The index is tested and then decremented, so the body sees 3, 2, 1, 0 and the
            // unsigned counter never wraps inside it.
            for (size_t i = blocks.size(); i-- > 0;)
                a.Free(blocks[i]);
            return blocks;
        };
        const Sizes sizes = {3001, 40000, 777};
        step(sizes);
        // At most 3008 + 40000 + 784 bytes beyond the buffer, and half as much again.
        EXPECT_EQ(a.GetSpareSize(), 65696);
        EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1);
        // The first step ran before a spare existed, so the address comparison starts with the
        // second one. The returned pointers are already freed and are only compared, never read.
        const std::array<char*, 4> second = step(sizes);
        EXPECT_EQ(second, step(sizes)) << "the same step, the same scratch";
        // Needs 3008 + 60000 + 784 = 63792 bytes, which still fits the 65696-byte spare, so
        // neither its size nor the heap count changes.
        step(Sizes{3001, 60000, 777});
        EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1);
        EXPECT_EQ(a.GetSpareSize(), 65696);

        // Now 103792 bytes are needed, more than the spare holds. Half again is 155688, rounded up
        // to 155696. The heap count stays at one, so the larger spare replaces the old one instead
        // of joining it.
        step(Sizes{3001, 100000, 777});
        EXPECT_EQ(a.GetSpareSize(), 155696);
        EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1);
        step(sizes);
        EXPECT_EQ(a.GetSpareSize(), 155696) << "a smaller step keeps the spare";
        EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1);
        EXPECT_EQ(a.GetAllocation(), 0);
        EXPECT_EQ(a.GetIndex(), 0);
    }
    EXPECT_EQ(heap->GetNumberOfAllocations(), before);
}

// Each statement runs in a child process, so the abort and the redirected output do not touch the
// test run itself. EXPECT_DEATH matches its pattern against standard error only, which is why each
// child first points descriptor 1 at descriptor 2.
TEST(SolverStackAllocatorDeathTest, ThirtyThirdEntryAndOutOfOrderFreeAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dup2(2, 1); // the fatal message goes to the log on standard output
            auto a = std::make_unique<b2StackAllocator>();
            for (int i = 0; i < 33; ++i)
                a->Allocate(8);
        },
        "32 live allocations already, cannot allocate 8 more bytes");
    // The 24-byte block is still on top when the first is freed. The message reports the count and
    // the size of that top block; the parentheses are escaped because the pattern is a regular
    // expression.
    EXPECT_DEATH(
        {
            dup2(2, 1); // the fatal message goes to the log on standard output
            auto a = std::make_unique<b2StackAllocator>();
            void* first = a->Allocate(8);
            a->Allocate(24);
            a->Free(first);
        },
        "free out of order \\(2 live allocations, last of 24 bytes\\)");
    // Freeing with no live allocation is fatal as well, here with an address the allocator never
    // handed out.
    EXPECT_DEATH(
        {
            dup2(2, 1); // the fatal message goes to the log on standard output
            auto a = std::make_unique<b2StackAllocator>();
            int x = 0;
            a->Free(&x);
        },
        "free out of order \\(0 live allocations");
}

TEST(SolverGrowableStack, DoublesPastTheInlineSlotsAndKeepsOrder)
{
    b2GrowableStack stack;
    for (int32_t i = 0; i < 1000; ++i)
        stack.Push(i);
    // 1024 is the first doubling that holds 1000 entries. Popping 999 down to 0 then shows that
    // each move to larger storage kept the contents and their order.
    EXPECT_EQ(stack.GetCapacity(), 1024);
    EXPECT_EQ(stack.GetCount(), 1000);
    for (int32_t i = 999; i >= 0; --i)
        ASSERT_EQ(stack.Pop(), i);
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST(SolverTimer, CountsForwardFromReset)
{
    b2Timer t;
    const float a = t.GetMilliseconds();
    const float b = t.GetMilliseconds();
    EXPECT_GE(a, 0.0f);
    // Equality is allowed because two reads may fall within the same clock tick. The check after
    // Reset leaves a second of slack for a pause of the process.
    EXPECT_GE(b, a);
    t.Reset();
    EXPECT_LE(t.GetMilliseconds(), b + 1000.0f);
}

TEST(SolverLog, WritesFormattedTextToStandardOutput)
{
    testing::internal::CaptureStdout();
    b2Log("joint %d: %.1f %s\n", 3, 2.5, "x");
    // Standard output may be buffered, so the text is flushed before the capture is read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "joint 3: 2.5 x\n");
}

TEST(SolverMath, Mat33SolversAndInverses)
{
    // The vectors are columns, and the matrix is symmetric, as the symmetric inverse below
    // requires. Its determinant is 18, so a unique solution exists.
    const b2Mat33 m(b2Vec3(2, 1, 0), b2Vec3(1, 3, 1), b2Vec3(0, 1, 4));
    const b2Vec3 x = m.Solve33(b2Vec3(3, 5, 5));
    // m * (1, 1, 1) = (3, 5, 5)
    EXPECT_NEAR(x.x, 1.0f, 1e-6f);
    EXPECT_NEAR(x.y, 1.0f, 1e-6f);
    EXPECT_NEAR(x.z, 1.0f, 1e-6f);
    const b2Vec2 y = m.Solve22(b2Vec2(4, 7)); // [[2,1],[1,3]] (1, 2)
    EXPECT_NEAR(y.x, 1.0f, 1e-6f);
    EXPECT_NEAR(y.y, 2.0f, 1e-6f);

    b2Mat33 inv22;
    // The upper-left block [[2,1],[1,3]] has determinant 5, so its inverse is [[3,-1],[-1,2]] / 5,
    // which gives 0.6, -0.2 and 0.4. Entries outside that block come back as zero.
    m.GetInverse22(&inv22);
    EXPECT_FLOAT_EQ(inv22.ex.x, 0.6f);
    EXPECT_FLOAT_EQ(inv22.ey.x, -0.2f);
    EXPECT_FLOAT_EQ(inv22.ex.y, -0.2f);
    EXPECT_FLOAT_EQ(inv22.ey.y, 0.4f);
    EXPECT_EQ(inv22.ex.z, 0.0f);
    EXPECT_EQ(inv22.ez.z, 0.0f);

    b2Mat33 inv;
    m.GetSymInverse33(&inv);
    // Multiplying the matrix by each column of the inverse must give the matching column of the
    // identity.
    const b2Vec3 cols[3] = {b2Mul(m, inv.ex), b2Mul(m, inv.ey), b2Mul(m, inv.ez)};
    const float expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(cols[c].x, expected[c][0], 1e-6f) << c;
        EXPECT_NEAR(cols[c].y, expected[c][1], 1e-6f) << c;
        EXPECT_NEAR(cols[c].z, expected[c][2], 1e-6f) << c;
    }
    // Mirrored entries are compared exactly, with no tolerance: the result has to be symmetric to
    // the last bit.
    EXPECT_EQ(inv.ey.x, inv.ex.y);
    EXPECT_EQ(inv.ez.y, inv.ey.z);
}

TEST(SolverMath, ZeroDeterminantGivesZeros)
{
    // The second column is twice the first, so both the full determinant and that of the
    // upper-left block, 1 * 4 - 2 * 2, are exactly zero. Dividing by it would spread infinities or
    // NaNs, and the solvers return zeros instead.
    const b2Mat33 singular(b2Vec3(1, 2, 3), b2Vec3(2, 4, 6), b2Vec3(0, 1, 1));
    const b2Vec3 x = singular.Solve33(b2Vec3(1, 2, 3));
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);
    const b2Vec2 y = singular.Solve22(b2Vec2(1, 1));
    EXPECT_EQ(y.x, 0.0f);
    EXPECT_EQ(y.y, 0.0f);
    b2Mat33 inv;
    singular.GetInverse22(&inv);
    EXPECT_EQ(inv.ex.x, 0.0f);
    EXPECT_EQ(inv.ey.y, 0.0f);
    b2Mat33 sym;
    // Two equal columns make this one singular while keeping it symmetric.
    const b2Mat33 symSingular(b2Vec3(1, 1, 0), b2Vec3(1, 1, 0), b2Vec3(0, 0, 1));
    symSingular.GetSymInverse33(&sym);
    EXPECT_EQ(sym.ex.x, 0.0f);
    EXPECT_EQ(sym.ez.z, 0.0f);
}

TEST(SolverMath, SweepNormalizeAdvanceAndTransform)
{
    // Both values shift by the same multiple of 2 * pi, so their difference survives. 7 and 8 each
    // lose one turn, -1 and 0.5 each gain one. Only the first value decides the shift, so the
    // second may end above 2 * pi, as 6.78 does in the middle row.
    const struct
    {
        float a0, a, expectedA0, expectedA;
    } rows[] = {
        {7.0f, 8.0f, 0.7168145f, 1.7168145f},
        {-1.0f, 0.5f, -1.0f + 6.28318548f, 0.5f + 6.28318548f},
        {1.0f, 2.0f, 1.0f, 2.0f},
    };
    for (const auto& r : rows)
    {
        b2Sweep s{};
        s.a0 = r.a0;
        s.a = r.a;
        s.Normalize();
        EXPECT_FLOAT_EQ(s.a0, r.expectedA0) << r.a0;
        EXPECT_FLOAT_EQ(s.a, r.expectedA) << r.a0;
    }

    b2Sweep s{};
    s.localCenter = b2Vec2(1.0f, 0.0f);
    s.c0 = b2Vec2(0.0f, 0.0f);
    s.c = b2Vec2(4.0f, 0.0f);
    s.a0 = 0.0f;
    s.a = b2_pi;
    s.alpha0 = 0.0f;
    b2Transform xf;
    // Evaluated before the Advance calls, since those change the sweep's starting state. The local
    // centre (1, 0) turned by 90 degrees is (0, 1), and (2, 0) minus that gives (2, -1).
    s.GetTransform(&xf, 0.5f);
    // Half way: centre (2, 0), a quarter turn, so the origin sits at centre - (0, 1).
    EXPECT_NEAR(xf.p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(xf.p.y, -1.0f, 1e-6f);
    EXPECT_NEAR(xf.q.s, 1.0f, 1e-6f);

    s.Advance(0.5f);
    EXPECT_EQ(s.alpha0, 0.5f);
    EXPECT_FLOAT_EQ(s.c0.x, 2.0f);
    EXPECT_FLOAT_EQ(s.a0, b2_pi * 0.5f);
    // Progress is measured against the remaining interval: (0.75 - 0.5) / (1 - 0.5) = 0.5, so x
    // moves half way from 2 to 4 and reaches 3.
    s.Advance(0.75f); // half of what is left
    EXPECT_FLOAT_EQ(s.c0.x, 3.0f);
}
}
