// Looking ahead in the integration queue: what Peek shows is what Front
// later gives, across the queue's blocks, and never past what was pushed;
// also with the writer on another thread (run under the thread sanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Files/Loading/ObjectIntegrationQueue.h"

namespace
{
constexpr int kPerBlock = int(ObjectIntegrationQueue::kBlockSize / sizeof(int));
} // namespace

TEST(ObjectIntegrationQueuePeek, ShowsWhatFrontGivesLaterAcrossBlocks)
{
    ObjectIntegrationQueue queue;
    int seen = 0;
    EXPECT_FALSE(queue.Peek(0, seen));
    const int count = 2 * kPerBlock + 5;
    for (int i = 0; i < count; ++i)
        queue.Push(2 * i + 2);
    ASSERT_EQ(queue.GetBlockCount(), 3u);

    // Offsets that end in the first block, on its last slot, and in the
    // blocks after it; then the same from fronts inside later blocks.
    for (int front = 0; front < count; ++front)
    {
        for (int offset : {0, 1, kPerBlock - 1 - front % kPerBlock, kPerBlock - front % kPerBlock, kPerBlock, count - 1 - front})
        {
            if (offset < 0 || offset > count - 1 - front)
                continue;
            SCOPED_TRACE(testing::Message() << "front " << front << " offset " << offset);
            ASSERT_TRUE(queue.Peek(size_t(offset), seen));
            EXPECT_EQ(seen, 2 * (front + offset) + 2);
        }
        EXPECT_FALSE(queue.Peek(size_t(count - front), seen));
        ASSERT_EQ(queue.Front(), 2 * front + 2);
        queue.Pop();
    }
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.Peek(0, seen));

    // Refilled after the blocks were freed.
    queue.FreeBlocks();
    queue.Push(40);
    ASSERT_TRUE(queue.Peek(0, seen));
    EXPECT_EQ(seen, 40);
    EXPECT_FALSE(queue.Peek(1, seen));
}

TEST(IntegrationQueueStress, PeekAheadWhileTheWriterFillsNewBlocks)
{
    ObjectIntegrationQueue queue;
    const int count = 20 * kPerBlock + 17;
    std::thread writer([&] {
        for (int i = 0; i < count; ++i)
            queue.Push(i);
    });
    int mismatches = 0, peeked = 0;
    for (int next = 0; next < count;)
    {
        if (queue.Empty())
        {
            std::this_thread::yield();
            continue;
        }
        // Looks as far ahead as the writer got; block ends included.
        const size_t ahead = queue.Size() - 1;
        int seen = -1;
        if (!queue.Peek(ahead, seen) || seen != next + int(ahead))
            ++mismatches;
        ++peeked;
        if (queue.Front() != next)
            ++mismatches;
        queue.Pop();
        ++next;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(peeked, count);
    EXPECT_TRUE(queue.Empty());
}
