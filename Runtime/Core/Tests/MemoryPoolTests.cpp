#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

TEST(MemoryPool, BlockAndBubbleSizes)
{
    struct Case
    {
        int block;
        int bubble;
        int expectBlock;
        int expectBubble;
        int perBubble;
    };
    const Case cases[] = {
        {2, 5000, 8, 8192, 1024}, // a block holds at least the free-list link
        {24, 5000, 24, 8192, 341},
        {24, 8192, 24, 8192, 341},
        {10000, 4096, 10000, 12288, 1}, // the bubble grows to hold a block
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", c.block, c.bubble);
        EXPECT_EQ(pool.GetBlockSize(), c.expectBlock);
        EXPECT_EQ(pool.GetBubbleSize(), c.expectBubble);
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.perBubble);
        EXPECT_EQ(pool.GetAllocatedBytes(), 0);
        EXPECT_EQ(pool.GetAllocLabel(), kMemPoolAlloc);
    }
}

TEST(MemoryPool, BlocksLargerThanTheRequestedBubble)
{
    memtest::StartedManager();
    MemoryPool pool(false, "test", 10000, 4096);
    std::set<void*> seen;
    for (int i = 0; i < 3; ++i)
    {
        auto* p = static_cast<char*>(pool.Allocate());
        ASSERT_NE(p, nullptr);
        memset(p, i, 10000);
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(pool.GetBubbleCount(), 3);
    pool.PreallocateMemory(20000);
    EXPECT_EQ(pool.GetBubbleCount(), 6);
}

TEST(MemoryPool, OversizedRequestIsRefusedWithAMessage)
{
    memtest::StartedManager();
    MemoryPool pool(false, "test", 24, 8192);
    LogCapture log;
    EXPECT_NE(pool.Allocate(24), nullptr);
    EXPECT_EQ(pool.Allocate(25), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(log.Entries()[0].text.rfind("requested larger amount than block size! requested: 25, blocksize: 24", 0), 0u);
}

TEST(MemoryPool, LastFreedIsReusedFirst)
{
    memtest::StartedManager();
    MemoryPool pool(false, "test", 32, 4096);
    void* first = pool.Allocate();
    void* second = pool.Allocate();
    pool.Deallocate(first);
    pool.Deallocate(second);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), second);
    EXPECT_EQ(pool.Allocate(), first);
}

TEST(MemoryPool, AllocatedBytesGrowByWholeBubbles)
{
    memtest::StartedManager();
    MemoryPool pool(false, "test", 24, 8192);
    std::vector<void*> blocks;
    for (int i = 1; i <= 342; ++i)
    {
        blocks.push_back(pool.Allocate());
        int expected = i <= 341 ? 341 * 24 : 2 * 341 * 24;
        ASSERT_EQ(pool.GetAllocatedBytes(), expected) << "after block " << i;
    }
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetAllocatedBytes(), 0);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1);
}

TEST(MemoryPool, PreallocateAddsBubblesAhead)
{
    memtest::StartedManager();
    struct Case
    {
        int bytes;
        int bubbles;
    };
    const Case cases[] = {{0, 1}, {341 * 24 - 1, 1}, {341 * 24, 2}, {-341 * 24, 0}};
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", 24, 8192);
        pool.SetAllocateAutomatically(false);
        pool.PreallocateMemory(c.bytes);
        EXPECT_EQ(pool.GetBubbleCount(), c.bubbles) << c.bytes;
        int available = 0;
        while (pool.Allocate() != nullptr) // no automatic bubbles: stops when the preallocated ones are used
            ++available;
        EXPECT_EQ(available, c.bubbles * 341);
    }
}

TEST(MemoryPool, ResetForgetsTheFreeList)
{
    memtest::StartedManager();
    MemoryPool pool(false, "test", 64, 4096);
    pool.Allocate();
    pool.Reset();
    pool.SetAllocateAutomatically(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1);
}

TEST(MemoryPool, FailedBubbleLogsOutOfMemory)
{
    MemoryManager& mm = memtest::StartedManager();
    memtest::RefusingAllocator refusing;
    MemLabelId label = mm.AddCustomAllocator(&refusing);
    {
        MemoryPool pool(false, "test", 64, 4096, label);
        LogCapture log;
        ConsoleCapture console;
        EXPECT_EQ(pool.Allocate(), nullptr);
        std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_NE(entries[0].text.find("Could not allocate memory: System out of memory!"), std::string::npos);
        EXPECT_EQ(entries[1].text.rfind("out of memory!", 0), 0u);
        EXPECT_EQ(pool.GetBubbleCount(), 0);
    }
    mm.RemoveCustomAllocator(label);
}

TEST(MemoryPool, StaticPoolsAreDestroyedTogether)
{
    MemoryManager& mm = memtest::StartedManager();
    BaseAllocator* typeTree = mm.GetAllocator(kMemTypeTree);
    size_t before = typeTree->GetAllocatedMemorySize();
    MemoryPool::StaticInitialize(nullptr);
    for (int i = 0; i < 3; ++i)
    {
        MemoryPool* pool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, "static", 48, 4096, kMemTypeTree);
        pool->Allocate();
        MemoryPool::RegisterStaticMemoryPool(pool);
    }
    EXPECT_GT(typeTree->GetAllocatedMemorySize(), before);
    MemoryPool::StaticDestroy(nullptr);
    EXPECT_EQ(typeTree->GetAllocatedMemorySize(), before);
}

#if VELKA_MEMORY_POISONING
TEST(MemoryPoolPoisoning, FreeBlocksArePoisoned)
{
    memtest::StartedManager();
    MemoryPool pool(false, "test", 64, 4096);
    auto* p = static_cast<char*>(pool.Allocate());
    EXPECT_FALSE(__asan_region_is_poisoned(p, 64));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 64 + 8)); // the next block is free past its link
    pool.Deallocate(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p + 8));
}
#endif
