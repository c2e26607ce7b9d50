// The pooled GL buffers on the recording GL: usage hints and target classes,
// reuse by size, renaming while the GPU may still read a buffer, and the
// collection of idle buffers (with sizes whose 32-bit idle term would wrap).
#include <gtest/gtest.h>


#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// The pool starts at frame 0 and moves only when a test ticks it, so buffer ages are exact.
class BufferPoolGLES : public FakeApiGLESTest
{
protected:
    // Moves forward only: a frame already reached or passed leaves the pool as it is.
    void TickTo(uint32_t frame)
    {
        while (pool.GetFrame() < frame)
            pool.FrameTick();
    }
    BufferManagerGLES pool;
};

// Uses the fake's own format for enums, so the result can be searched for in a recorded call line.
std::string Hex(GLenum value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}
} // namespace

TEST_F(BufferPoolGLES, UsagesGiveTheirHintsAndTargetClasses)
{
    struct Row
    {
        int usage;
        GLenum hint;
        int copyTarget;   // hasCopyBuffer, not Mali
        int noCopyTarget; // no copy-buffer targets
        int maliTarget;   // Mali with copy-buffer targets
    };
    // Usages 3 and 4 are the ones that fall to class 0 without copy-buffer targets, and on Mali
    // too; usages 2 and 5 to 8 keep class 2 on Mali, while 0 and 1 drop to 1.
    const Row rows[] = {
        {0, GL_STATIC_DRAW, 2, 1, 1},  {1, GL_DYNAMIC_DRAW, 2, 1, 1}, {2, GL_STATIC_COPY, 2, 1, 2},
        {3, GL_STATIC_DRAW, 2, 0, 0},  {4, GL_DYNAMIC_DRAW, 2, 0, 0}, {5, GL_STATIC_DRAW, 2, 1, 2},
        {6, GL_DYNAMIC_DRAW, 2, 1, 2}, {7, GL_DYNAMIC_DRAW, 2, 1, 2}, {8, GL_DYNAMIC_DRAW, 2, 1, 2},
    };
    // Variant 0 has copy-buffer targets, 1 has none, and 2 has them on a Mali with its quirk on.
    for (int variant = 0; variant < 3; ++variant)
    {
        caps.hasCopyBuffer = variant != 1;
        caps.isMaliQuirk = variant == 2;
        Start();
        for (const Row& row : rows)
        {
            SCOPED_TRACE("variant " + std::to_string(variant) + " usage " + std::to_string(row.usage));
            const int expected = variant == 0 ? row.copyTarget : variant == 1 ? row.noCopyTarget : row.maliTarget;
            DataBufferGLES buffer(pool, 64, row.usage);
            EXPECT_EQ(row.hint, buffer.GetGLUsage());
            EXPECT_EQ(expected, buffer.GetTargetIndex());
            fake.ClearCalls();
            // A null source over the whole size allocates storage without sending bytes, so one
            // glBufferData line is expected.
            buffer.Upload(0, 64, nullptr);
            const std::vector<std::string> data = fake.CallsOf("glBufferData");
            ASSERT_EQ(1u, data.size());
            // The API layer picks the GL binding point for the index; the hint is ours.
            EXPECT_NE(std::string::npos, data[0].find(", 64, null, " + Hex(row.hint) + ")")) << data[0];
            EXPECT_TRUE(buffer.IsAllocated());
        }
    }
}

TEST_F(BufferPoolGLES, InvalidUsageSaysSoAndTakesDynamicDraw)
{
    Start();
    ConsoleCapture capture;
    // Valid usages run from 0 to 8, so 9 is the first one past the end.
    DataBufferGLES* buffer = pool.Get(100, 9);
    EXPECT_EQ("ERROR: Invalid DataBufferGLES usage: 9\n", capture.Finish());
    EXPECT_EQ(static_cast<GLenum>(GL_DYNAMIC_DRAW), buffer->GetGLUsage());
    // No free list takes it: it is deleted at once.
    pool.Release(buffer);
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetPendingCount());
}

TEST_F(BufferPoolGLES, FreeBuffersAreReusedOnlyBelowTwiceTheRequest)
{
    Start();
    // A buffer that was never marked used counts as last used at frame 0. At frame 5 it is past
    // the four-tick wait, so Release puts it straight on the free list.
    TickTo(5);
    struct Row
    {
        size_t freeSize;
        int freeUsage;
        bool reused;
    };
    // Against a request of 1000, sizes from 1000 to 1999 fit. 2000 is already twice the request,
    // 999 is too small, and 1500 with usage 0 sits in the list of another usage.
    const Row rows[] = {
        {1999, 1, true}, {2000, 1, false}, {1000, 1, true}, {999, 1, false}, {1500, 0, false}, // another usage's list
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.freeSize);
        // Each row gets a pool of its own, so a buffer left free by one row cannot serve the next.
        BufferManagerGLES local;
        for (int i = 0; i < 5; ++i)
            local.FrameTick();
        DataBufferGLES* free = local.Get(row.freeSize, row.freeUsage);
        local.Release(free);
        ASSERT_EQ(1u, local.GetFreeCount());
        DataBufferGLES* taken = local.Get(1000, 1);
        EXPECT_EQ(row.reused, taken == free);
        EXPECT_EQ(row.reused ? 0u : 1u, local.GetFreeCount());
        if (taken != free)
            local.Release(taken);
    }
    // The smallest fitting buffer wins.
    DataBufferGLES* large = pool.Get(1900, 1);
    // The larger buffer is released first, so taking the smaller one first shows that size decides
    // here and not age.
    DataBufferGLES* small = pool.Get(1200, 1);
    pool.Release(large);
    pool.Release(small);
    EXPECT_EQ(small, pool.Get(1000, 1));
    EXPECT_EQ(large, pool.Get(1000, 1));
    pool.Release(small);
    pool.Release(large);
}

TEST_F(BufferPoolGLES, BufferReleasedInUseComesBackFourTicksAfterItsLastUse)
{
    Start();
    TickTo(20);
    DataBufferGLES* buffer = pool.Get(256, 1);
    // Last use is now frame 20, so the buffer stays pending through frame 23 and can be taken at
    // 24.
    buffer->MarkUsed();
    pool.Release(buffer);
    EXPECT_EQ(1u, pool.GetPendingCount());
    for (uint32_t frame = 21; frame <= 24; ++frame)
    {
        SCOPED_TRACE(frame);
        const bool expectedBack = frame >= 24;
        TickTo(frame);
        DataBufferGLES* taken = pool.Get(256, 1);
        EXPECT_EQ(expectedBack, taken == buffer);
        // A substitute is deleted and not released: on the free list it would answer the next
        // request for 256 bytes and hide whether the original came back.
        if (taken != buffer)
            VELKA_DELETE(taken, kMemGfxDevice);
        else
            pool.Release(taken);
    }
}

TEST_F(BufferPoolGLES, IdleTermIsComputedIn64Bits)
{
    struct Row
    {
        uint32_t idle;
        size_t size;
        bool collected;
    };
    // Rows come in pairs around the threshold: 600000 and 300000 bytes go from 9 idle frames on,
    // 180000 from 29, and 100 from 59. The last rows push each input to an extreme: 1 << 40 would
    // be cut to zero in 32 bits, and the other row has the largest idle count.
    const Row rows[] = {
        {8, 600000, false},   {9, 600000, true},     {58, 100, false},           {59, 100, true},        {8, 300000, false},
        {9, 300000, true},    {28, 180000, false},   {29, 180000, true},         {8, 85899346, false},   {9, 85899346, true},
        {9, 100000000, true}, {8, 100000000, false}, {9, size_t(1) << 40, true}, {0xFFFFFFFFu, 1, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.collected, BufferManagerGLES::ShouldCollect(row.idle, row.size)) << row.idle << " " << row.size;
}

TEST_F(BufferPoolGLES, CollectionRunsEveryTenthTickAndDeletesTheGLName)
{
    Start();
    struct Row
    {
        size_t size;
        uint32_t lastSurvivingFrame;
    };
    // Used at frame 100: large ones go by the collection at 110, small ones
    // survive until the one at 160 (idle 60).
    const Row rows[] = {{600000, 109}, {85899346, 109}, {100000000, 109}, {100, 159}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        BufferManagerGLES local;
        // Stopping at 100 lets MarkUsed record a frame that is itself a collection tick, so later
        // collections see idle times of 10, 20 and so on.
        while (local.GetFrame() < 100)
            local.FrameTick();
        DataBufferGLES* buffer = local.Get(row.size, 5);
        buffer->Upload(0, 16, nullptr); // storage of the buffer's size
        const GLuint name = buffer->GetName();
        ASSERT_NE(0u, name);
        buffer->MarkUsed();
        local.Release(buffer);
        fake.ClearCalls();
        while (local.GetFrame() < row.lastSurvivingFrame)
            local.FrameTick();
        // By this frame the buffer has left pending for the free list, yet it is still alive. For
        // the large sizes frame 109 is already 9 frames idle, but no collection runs until 110.
        EXPECT_EQ(1u, local.GetFreeCount());
        EXPECT_EQ(0u, local.GetPendingCount());
        EXPECT_EQ(0u, fake.CountOf("glDeleteBuffers"));
        // Steps to the next multiple of ten, 110 or 160, where the collection deletes the buffer.
        while (local.GetFrame() % 10 != 0)
            local.FrameTick();
        EXPECT_EQ(0u, local.GetFreeCount());
        EXPECT_EQ(1u, fake.CountOf("glDeleteBuffers"));
    }
}

TEST_F(BufferPoolGLES, ForgetDropsNamesWithoutDeletingThem)
{
    Start();
    TickTo(10);
    for (int i = 0; i < 3; ++i)
    {
        // Sizes 64, 128 and 256 keep the three buffers distinct.
        DataBufferGLES* buffer = pool.Get(64 << i, 1);
        buffer->Upload(0, 64u << i, nullptr);
        // The first buffer is released in the frame of its use and so waits as pending; Forget has
        // to empty that list as well as the free one.
        if (i == 0)
            buffer->MarkUsed();
        pool.Release(buffer);
    }
    EXPECT_EQ(3u, fake.LiveNames("Buffers"));
    fake.ClearCalls();
    pool.Forget();
    EXPECT_EQ(0u, pool.GetFreeCount() + pool.GetPendingCount());
    EXPECT_EQ(0u, fake.CountOf("glDeleteBuffers"));
    // The second round takes back the buffer the first one released, so a single GL name exists.
    // Clear then deletes that one and none of the three forgotten names.
    for (int i = 0; i < 2; ++i)
    {
        DataBufferGLES* buffer = pool.Get(64, 1);
        buffer->Upload(0, 64, nullptr);
        pool.Release(buffer);
    }
    pool.Clear();
    EXPECT_EQ(1u, fake.CountOf("glDeleteBuffers"));
}

TEST_F(BufferPoolGLES, UploadsAndMappingsTrackTheWriteFrame)
{
    Start();
    TickTo(7);
    DataBufferGLES buffer(pool, 128, 1);
    const unsigned char bytes[32] = {};
    // A part upload first allocates the whole buffer.
    buffer.Upload(16, 32, bytes);
    ASSERT_EQ(1u, fake.CountOf("glBufferData"));
    EXPECT_NE(std::string::npos, fake.CallsOf("glBufferData")[0].find(", 128, null,"));
    EXPECT_EQ(1u, fake.CountOf("glBufferSubData"));
    EXPECT_EQ(7u, buffer.GetWriteFrame());
    // Moves to frame 8, so that a write from now on can be told from the upload at 7.
    pool.FrameTick();
    void* mapped = buffer.Map(0, 64, GL_MAP_READ_BIT);
    EXPECT_NE(nullptr, mapped);
    buffer.Unmap();
    EXPECT_EQ(7u, buffer.GetWriteFrame()); // read-only mappings write nothing
    buffer.Map(0, 64, GL_MAP_WRITE_BIT);
    buffer.Unmap();
    EXPECT_EQ(8u, buffer.GetWriteFrame());
}

TEST_F(BufferPoolGLES, EqualSizesComeBackOldestFirstAcrossTakesReleasesAndCollections)
{
    Start();
    // Far enough from frame 0 that the buffers, never marked used, go straight to the free list.
    TickTo(100);
    std::vector<DataBufferGLES*> released;
    // Nothing is free yet, so all 200 buffers are new and distinct.
    for (int i = 0; i < 200; ++i)
        released.push_back(pool.Get(4096, 1));
    for (DataBufferGLES* buffer : released)
        pool.Release(buffer);
    // Taking most of them, handing some back in between, keeps the order.
    std::vector<DataBufferGLES*> taken;
    for (int i = 0; i < 150; ++i)
    {
        taken.push_back(pool.Get(4096, 1));
        ASSERT_EQ(released[i], taken.back()) << i;
        // At i = 49, 99 and 149 buffers 0, 1 and 2 go back. They join the end of the queue, which
        // is why they are appended to the expected order too.
        if (i % 50 == 49)
        {
            pool.Release(taken[i / 50]);
            released.push_back(taken[i / 50]);
        }
    }
    // 200 - 150 taken + 3 handed back = 53.
    ASSERT_EQ(53u, pool.GetFreeCount());
    for (size_t i = 150; i < released.size(); ++i)
        ASSERT_EQ(released[i], pool.Get(4096, 1)) << i;
    EXPECT_EQ(0u, pool.GetFreeCount());
    // 150 takes in the first loop and 53 in the second; the 200 first requests reused nothing.
    EXPECT_EQ(203u, pool.GetReuseCount());
    // The collection keeps the survivors in their order: every other buffer
    // is used at frame 100 and stays, the rest have been idle since frame 0.
    const std::vector<DataBufferGLES*> all(released.begin(), released.begin() + 200);
    // Every buffer is out of the pool at this point, so marking changes ages without touching the
    // free list.
    for (size_t i = 0; i < all.size(); i += 2)
        all[i]->MarkUsed();
    // Five ticks after the marks even the used half is past its wait, hence nothing pending after
    // the releases.
    TickTo(105);
    for (DataBufferGLES* buffer : all)
        pool.Release(buffer);
    EXPECT_EQ(0u, pool.GetPendingCount());
    fake.ClearCalls();
    // At this collection the marked half is 10 frames idle and stays, while the other half is 110
    // frames idle and goes.
    TickTo(110);
    EXPECT_EQ(100u, pool.GetFreeCount());
    for (size_t i = 0; i < all.size(); i += 2)
        ASSERT_EQ(all[i], pool.Get(4096, 1)) << i;
    for (size_t i = 0; i < all.size(); i += 2)
        pool.Release(all[i]);
}

TEST_F(BufferPoolGLES, ASizeWhoseBuffersWereAllTakenIsPassedOver)
{
    Start();
    TickTo(10);
    DataBufferGLES* exact = pool.Get(1000, 1);
    DataBufferGLES* larger = pool.Get(1500, 1);
    pool.Release(exact);
    pool.Release(larger);
    EXPECT_EQ(exact, pool.Get(1000, 1));
    EXPECT_EQ(larger, pool.Get(1000, 1));
    // Both fitting buffers are out, so the emptied sizes must not yield one of them again; a new
    // buffer is the only right answer.
    DataBufferGLES* fresh = pool.Get(1000, 1);
    EXPECT_NE(exact, fresh);
    EXPECT_NE(larger, fresh);
    // Two requests to make the buffers, two that reused them and one that had to make a new one.
    EXPECT_EQ(5u, pool.GetRequestCount());
    EXPECT_EQ(2u, pool.GetReuseCount());
    pool.Release(exact);
    pool.Release(larger);
    pool.Release(fresh);
    // Past the collection the emptied size is gone and the order holds.
    TickTo(20);
    // At 20 frames idle these small buffers are too young for the collection, so all three remain.
    EXPECT_EQ(3u, pool.GetFreeCount());
    // Among the two of 1000 bytes the one released first comes first; the 1500 one is taken only
    // when they are gone.
    EXPECT_EQ(exact, pool.Get(1000, 1));
    EXPECT_EQ(fresh, pool.Get(1000, 1));
    EXPECT_EQ(larger, pool.Get(1000, 1));
    pool.Release(exact);
    pool.Release(fresh);
    pool.Release(larger);
}
