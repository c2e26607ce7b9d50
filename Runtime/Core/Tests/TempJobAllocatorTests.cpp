/*
 * Tests the allocator through its counters and by reading the three header words in front of the
 * returned pointers. The single-threaded tests pin down the arithmetic of block fill, the overflow
 * path and the reuse of emptied blocks. The two multi-threaded ones fill each allocation with a
 * pattern and check it before the free, so that memory handed out twice shows up as wrong bytes.
 * Their counters are read after all threads have joined. Tests whose requests can overflow the
 * blocks call memtest::StartedManager() first.
 */
#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <latch>
#include <thread>
#include <vector>

namespace
{
// Steps back three 32-bit words from the user pointer: word 0 is the requested size, word 1 the
// placement and word 2 the guard, directly before the data.
const uint32_t* Header(const void* p) { return static_cast<const uint32_t*>(p) - 3; }
}

TEST(TempJobAllocator, HeaderWordsAndGuard)
{
    TempJobAllocator jobs(4096, 2, "TEST_JOB");
    // Takes 1 + 15 + 12 = 28 raw bytes, so p does not begin at the block's start, and keeps the
    // block in use while p is freed.
    void* first = jobs.Allocate(1, 16);
    void* p = jobs.Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    const uint32_t* h = Header(p);
    EXPECT_EQ(h[0], 100u);
    // The placement word packs three values: bit 0 marks an overflow allocation, bits 1 to 8 hold
    // the block index, and the bits from 9 up hold the distance from the raw start to the data. A
    // distance of 36 in block 0 would read 36 << 9 = 18432.
    EXPECT_EQ(h[1] & 1, 0u);
    EXPECT_EQ((h[1] >> 1) & 0xFF, 0u);
    EXPECT_GE(h[1] >> 9, 12u); // at least the header past the raw start
    EXPECT_EQ(h[2], TempJobAllocator::kGuardLive);
    EXPECT_EQ(jobs.GetPtrSize(p), 100u);
    EXPECT_TRUE(jobs.Contains(p));
    jobs.Deallocate(p);
    // The header can still be read after the free, because the block's memory stays with the
    // allocator.
    EXPECT_EQ(h[2], TempJobAllocator::kGuardFreed);
    jobs.Deallocate(first);
}

TEST(TempJobAllocator, LargeRequestsOverflow)
{
    memtest::StartedManager();
    TempJobAllocator jobs(4096, 2, "TEST_JOB");
    // 4070 is below the block size, but with 31 bytes for alignment and 12 for the header it needs
    // 4113, more than the 4096 of an empty block.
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
    // A request that no block could hold is not charged to the current block. A request that
    // merely finds the block too full is, as the next test shows.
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
    // Three allocations fill 3081 bytes. A fourth would end at 4108, past 4096, so the first one
    // of the next loop fails here and moves on to block 1.
    EXPECT_EQ(jobs.GetCurrentBlock(), 0);
    EXPECT_EQ(jobs.GetBlockFill(0), 3u * 1027u);
    for (int i = 0; i < 3; ++i)
        block1.push_back(jobs.Allocate(1000, 16));
    EXPECT_EQ(jobs.GetCurrentBlock(), 1);
    EXPECT_EQ(jobs.GetBlockCount(), 2);
    EXPECT_EQ(jobs.GetAllocatedMemorySize(), 6u * 1027u + 1027u); // block 0 stays charged with the failed try
    EXPECT_EQ(jobs.GetReservedMemorySize(), 8192u);

    void* spilled = jobs.Allocate(1000, 16); // both blocks busy: overflow
    // Both blocks hold live allocations, so neither can be reset. -1 says that there is no current
    // block, and requests overflow until one empties.
    EXPECT_EQ(jobs.GetCurrentBlock(), -1);
    EXPECT_EQ(Header(spilled)[1] & 1, 1u);

    for (void* p : block0)
        jobs.Deallocate(p);
    // The last free in block 0 takes its fill back to 0 and makes it current again, which is why
    // the next equal request gets the address of the very first one.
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
    // All 100 bytes must come over, although the pointer was shrunk to 50 in between: the shrink
    // that kept the address must not lose the tail.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], 6);
    jobs.Deallocate(q);
}

TEST(TempJobAllocator, ConcurrentUse)
{
    memtest::StartedManager();
    // Four threads with up to 16 allocations of up to 3000 bytes can outgrow the 64 KB of the
    // blocks, so overflow allocations can be mixed in.
    TempJobAllocator jobs(16 * 1024, 4, "TEST_JOB");
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int i = 0; i < 5000; ++i)
            {
                // Three steps in four allocate and the fourth frees the oldest, so the number held
                // climbs to 16 and then stays close to it.
                if (live.size() < 16 && i % 4 != 3)
                {
                    size_t size = 1 + static_cast<size_t>((i * 37 + t) % 3000);
                    auto* p = static_cast<unsigned char*>(jobs.Allocate(size, 16));
                    memset(p, t + 1, size);
                    live.push_back({p, size});
                }
                else if (!live.empty())
                {
                    // Copies the pair, since the next line erases the element it comes from.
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

namespace
{
// Byte k of an allocation made by thread t as its n-th: distinct for every
// live allocation, so two claims on the same bytes cannot both read back.
unsigned char PatternByte(int thread, int serial, size_t k)
{
    // The factor is odd, so different serials of one thread cannot give the same tag modulo 2^32.
    // Adding k / 4 changes the pattern every four bytes, which also exposes data shifted by a
    // whole word: for thread 0 and serial 0 the bytes run 0 0 0 0 1 1 1 1 2.
    uint32_t tag = (static_cast<uint32_t>(thread) << 24) ^ static_cast<uint32_t>(serial) * 2654435761u;
    return static_cast<unsigned char>((tag >> (8 * (k % 4))) + k / 4);
}

// The hook is static and shared by all allocators, so it is removed when the scope ends, also on
// an early return. Without VELKA_ASSERTS the argument is ignored and the test runs without the
// widened window.
struct RecycleHookScope
{
#if VELKA_ASSERTS
    explicit RecycleHookScope(TempJobAllocator::RecycleHook hook) { TempJobAllocator::SetRecycleHookForTests(hook); }
    ~RecycleHookScope() { TempJobAllocator::SetRecycleHookForTests(nullptr); }
#else
    explicit RecycleHookScope(void (*)()) {}
#endif
};
}

// Many threads on a few small blocks, so blocks are recycled all the time
// while other threads still hold the index they read before. Every byte is
// checked before its free; an allocation whose header was overwritten is
// counted and leaked rather than freed through a wild placement word.
TEST(TempJobAllocator, RecycledBlocksAreNeverHandedOutTwice)
{
    memtest::StartedManager();
    // Widens the window between a block's "unused" check and its reset.
    RecycleHookScope hook([] { std::this_thread::sleep_for(std::chrono::microseconds(50)); });
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    constexpr int kSteps = 3000;
    int corruptRounds = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        TempJobAllocator jobs(4096, 4, "TEST_JOB");
        std::atomic<int> badBytes{0};
        std::atomic<int> badHeaders{0};
        // Holds the threads back until the last one is running, so that they reach the allocator
        // together.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                struct Live
                {
                    unsigned char* p;
                    size_t size;
                    int serial;
                };
                std::deque<Live> live;
                auto release = [&](const Live& l) {
                    for (size_t k = 0; k < l.size; ++k)
                        if (l.p[k] != PatternByte(t, l.serial, k))
                        {
                            // Counts damaged allocations, not bytes, because the loop stops at the
                            // first mismatch.
                            ++badBytes;
                            break;
                        }
                    const uint32_t* h = Header(l.p);
                    if (h[0] != l.size || h[2] != TempJobAllocator::kGuardLive)
                    {
                        ++badHeaders;
                        return;
                    }
                    jobs.Deallocate(l.p);
                };
                start.arrive_and_wait();
                for (int serial = 0; serial < kSteps; ++serial)
                {
                    if (live.size() < 6 && serial % 5 != 4)
                    {
                        // Sizes run from 16 to 515, at most 542 raw bytes, so a block takes at
                        // least seven. Eight threads holding six each can need more than the four
                        // blocks offer.
                        size_t size = 16 + static_cast<size_t>((serial * 131 + t * 17) % 500);
                        auto* p = static_cast<unsigned char*>(jobs.Allocate(size, 16));
                        for (size_t k = 0; k < size; ++k)
                            p[k] = PatternByte(t, serial, k);
                        live.push_back({p, size, serial});
                    }
                    else if (!live.empty())
                    {
                        release(live.front());
                        live.pop_front();
                    }
                }
                for (const Live& l : live)
                    release(l);
            });
        }
        for (std::thread& t : threads)
            t.join();
        // An allocation leaked for a bad header also keeps its overflow or live count above 0, so
        // the checks below can fail along with this one.
        EXPECT_EQ(badHeaders.load(), 0) << "round " << round;
        EXPECT_EQ(jobs.GetOverflowCount(), 0) << "round " << round;
        for (int i = 0; i < jobs.GetBlockCount(); ++i)
            EXPECT_EQ(jobs.GetBlockLiveCount(i), 0) << "round " << round << " block " << i;
        if (badBytes.load() != 0 || badHeaders.load() != 0)
            ++corruptRounds;
    }
    EXPECT_EQ(corruptRounds, 0) << "of " << kRounds << " rounds";
}
