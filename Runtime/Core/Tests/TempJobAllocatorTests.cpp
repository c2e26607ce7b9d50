#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
const uint32_t* Header(const void* p)
{
    return static_cast<const uint32_t*>(p) - 3;
}
}

TEST(TempJobAllocator, HeaderWordsAndGuard)
{
    TempJobAllocator jobs(4096, 2, "TEST_JOB");
    void* first = jobs.Allocate(1, 16);
    void* p = jobs.Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    const uint32_t* h = Header(p);
    EXPECT_EQ(h[0], 100u);
    EXPECT_EQ(h[1] & 1, 0u);
    EXPECT_EQ((h[1] >> 1) & 0xFF, 0u);
    EXPECT_GE(h[1] >> 9, 12u); // at least the header past the raw start
    EXPECT_EQ(h[2], TempJobAllocator::kGuardLive);
    EXPECT_EQ(jobs.GetPtrSize(p), 100u);
    EXPECT_TRUE(jobs.Contains(p));
    jobs.Deallocate(p);
    EXPECT_EQ(h[2], TempJobAllocator::kGuardFreed);
    jobs.Deallocate(first);
}

TEST(TempJobAllocator, LargeRequestsOverflow)
{
    memtest::StartedManager();
    TempJobAllocator jobs(4096, 2, "TEST_JOB");
    for (size_t size : {size_t(4096), size_t(4070), size_t(100000)})
    {
        auto* p = static_cast<char*>(jobs.Allocate(size, 32));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        EXPECT_EQ(Header(p)[1] & 1, 1u) << size;
        EXPECT_EQ(jobs.GetOverflowCount(), 1);
        EXPECT_TRUE(jobs.Contains(p));
        memset(p, 1, size);
        jobs.Deallocate(p);
        EXPECT_EQ(jobs.GetOverflowCount(), 0);
    }
    EXPECT_EQ(jobs.GetBlockFill(0), 0u);
}

TEST(TempJobAllocator, BlocksAreReusedWhenTheirLastAllocationGoes)
{
    memtest::StartedManager();
    // 1000 bytes at alignment 16 take 1027 raw bytes: three per 4 KB block.
    TempJobAllocator jobs(4096, 2, "TEST_JOB");
    std::vector<void*> block0, block1;
    for (int i = 0; i < 3; ++i)
        block0.push_back(jobs.Allocate(1000, 16));
    EXPECT_EQ(jobs.GetCurrentBlock(), 0);
    EXPECT_EQ(jobs.GetBlockFill(0), 3u * 1027u);
    for (int i = 0; i < 3; ++i)
        block1.push_back(jobs.Allocate(1000, 16));
    EXPECT_EQ(jobs.GetCurrentBlock(), 1);
    EXPECT_EQ(jobs.GetBlockCount(), 2);
    EXPECT_EQ(jobs.GetAllocatedMemorySize(), 6u * 1027u + 1027u); // block 0 stays charged with the failed try
    EXPECT_EQ(jobs.GetReservedMemorySize(), 8192u);

    void* spilled = jobs.Allocate(1000, 16); // both blocks busy: overflow
    EXPECT_EQ(jobs.GetCurrentBlock(), -1);
    EXPECT_EQ(Header(spilled)[1] & 1, 1u);

    for (void* p : block0)
        jobs.Deallocate(p);
    EXPECT_EQ(jobs.GetCurrentBlock(), 0);
    EXPECT_EQ(jobs.GetBlockFill(0), 0u);
    EXPECT_EQ(jobs.Allocate(1000, 16), block0[0]);

    jobs.Deallocate(spilled);
    for (void* p : block1)
        jobs.Deallocate(p);
    EXPECT_EQ(jobs.GetBlockLiveCount(1), 0);
}

TEST(TempJobAllocator, ReallocateKeepsOrMoves)
{
    TempJobAllocator jobs(64 * 1024, 2, "TEST_JOB");
    auto* p = static_cast<char*>(jobs.Allocate(100, 16));
    memset(p, 6, 100);
    EXPECT_EQ(jobs.Reallocate(p, 50, 16), p);
    auto* q = static_cast<char*>(jobs.Reallocate(p, 500, 16));
    EXPECT_NE(q, p);
    EXPECT_EQ(Header(p)[2], TempJobAllocator::kGuardFreed);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], 6);
    jobs.Deallocate(q);
}

TEST(TempJobAllocator, ConcurrentUse)
{
    memtest::StartedManager();
    TempJobAllocator jobs(16 * 1024, 4, "TEST_JOB");
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int i = 0; i < 5000; ++i)
            {
                if (live.size() < 16 && i % 4 != 3)
                {
                    size_t size = 1 + static_cast<size_t>((i * 37 + t) % 3000);
                    auto* p = static_cast<unsigned char*>(jobs.Allocate(size, 16));
                    memset(p, t + 1, size);
                    live.push_back({p, size});
                }
                else if (!live.empty())
                {
                    auto [p, size] = live.front();
                    live.erase(live.begin());
                    for (size_t k = 0; k < size; ++k)
                        if (p[k] != t + 1)
                        {
                            ++corrupt;
                            break;
                        }
                    jobs.Deallocate(p);
                }
            }
            for (auto& l : live)
                jobs.Deallocate(l.first);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(jobs.GetOverflowCount(), 0);
    for (int i = 0; i < jobs.GetBlockCount(); ++i)
        EXPECT_EQ(jobs.GetBlockLiveCount(i), 0);
}
