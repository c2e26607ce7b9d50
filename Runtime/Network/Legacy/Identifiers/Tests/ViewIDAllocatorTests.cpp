/*
 * Checks how ViewIDAllocator numbers batches, turns them into ID ranges and hands the IDs out in
 * order. The server side records owners with AllocateBatch and adds ranges with AddOwnBatch, while
 * a client uses AddReceivedBatch for both its ownership list and its ranges. The tests also cover
 * the request count, owner lookup and the upper limit of encodable IDs.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Identifiers/ViewIDAllocator.h"

TEST(ViewIDAllocator, ServerBatchZeroNeverHandsOutIdZero)
{
    ViewIDAllocator a;
    EXPECT_EQ(a.GetBatchSize(), 50u);
    EXPECT_EQ(a.GetMinimumAvailable(), 100u);
    EXPECT_EQ(a.GetOwnPlayer(), -1);
    EXPECT_EQ(a.GetServerPlayer(), 0);
    EXPECT_TRUE(a.AllocateViewID().IsUnassigned());

    EXPECT_EQ(a.AllocateBatch(0), 0u);
    EXPECT_EQ(a.AllocateBatch(0), 1u);
    EXPECT_EQ(a.AllocateBatch(7), 2u);
    // AllocateBatch only records an owner, so the IDs become available with these calls. Batch 0
    // gives 1 to 49 and batch 1 gives 50 to 99, which is why the loop sees one unbroken run.
    a.AddOwnBatch(0);
    a.AddOwnBatch(1);
    for (uint32_t expected = 1; expected < 100; ++expected)
        ASSERT_EQ(a.AllocateViewID(), NetworkViewID::AllocatedID(expected));
    EXPECT_TRUE(a.AllocateViewID().IsUnassigned());
    EXPECT_TRUE(a.GetAvailable().empty());
}

TEST(ViewIDAllocator, BatchesToRequestFollowsTheMinimum)
{
    struct Case
    {
        uint32_t available;
        uint32_t pending;
        uint32_t size;
        uint32_t minimum;
        uint32_t expected;
    };
    // The first row has 30 IDs and needs 100: two batches of 50 give 130, one would give 80. With
    // one request pending, 80 are already counted and a single batch is enough.
    const Case cases[] = {
        {30, 0, 50, 100, 2},  {0, 0, 50, 100, 2},  {50, 0, 50, 100, 1}, {99, 0, 50, 100, 1},
        {100, 0, 50, 100, 0}, {30, 1, 50, 100, 1}, {0, 2, 50, 100, 0},  {0, 0, 10, 1, 1},
    };
    for (const Case& c : cases)
    {
        ViewIDAllocator a;
        a.Clear(c.size, c.minimum, 0, 1);
        // Reaches the wanted count by adding one or two full batches and using up the surplus: for
        // 30, 20 IDs are taken from batch 3; for 99, batch 4 is added and one ID is taken.
        if (c.available > 0)
        {
            a.AddReceivedBatch(3);
            for (uint32_t i = c.available; i < c.size; ++i)
                a.AllocateViewID();
            if (c.available > c.size)
            {
                a.AddReceivedBatch(4);
                for (uint32_t i = c.available; i < 2 * c.size; ++i)
                    a.AllocateViewID();
            }
        }
        a.SetPendingRequests(c.pending);
        EXPECT_EQ(a.BatchesToRequest(), c.expected) << c.available << " available, " << c.pending << " pending";
    }
}

TEST(ViewIDAllocator, FindOwnerOnTheServerAndOnAClient)
{
    ViewIDAllocator server;
    server.Clear(50, 100, 0, 0);
    server.AllocateBatch(0);
    server.AllocateBatch(3);
    server.AllocateBatch(5);
    ViewIDAllocator client;
    client.Clear(50, 100, 0, 3);
    client.AddReceivedBatch(1);
    client.AddReceivedBatch(4);

    struct Case
    {
        const ViewIDAllocator* allocator;
        uint32_t id;
        uint32_t type;
        NetworkPlayer expected;
    };
    // The server divides by 50: 149 is in batch 2, owned by player 5, and 150 is in batch 3, which
    // nobody got. The client knows only its batches 1 and 4, so ID 100 in batch 2 counts as the
    // server's.
    const Case cases[] = {
        {&server, 60, 1, 0}, {&server, 10, 0, 0}, {&server, 50, 0, 3},  {&server, 149, 0, 5}, {&server, 150, 0, -1},
        {&client, 7, 1, 0},  {&client, 99, 0, 3}, {&client, 200, 0, 3}, {&client, 100, 0, 0}, {&client, 49, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allocator->FindOwner(c.id, c.type), c.expected) << (c.allocator == &server ? "server " : "client ") << c.id;

    // A client's received batch hands out its whole range in order.
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::AllocatedID(50));
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::AllocatedID(51));
}

TEST(ViewIDAllocator, NeverHandsOutAnIdTheEncodingCannotCarry)
{
    ViewIDAllocator a;
    a.Clear(1000, 100, 0, 1);
    // Batch 536870 covers 536870000..536870999: only IDs up to 536870911 can be sent.
    a.AddReceivedBatch(536870);
    a.AddReceivedBatch(536871);
    // Batch 536871 starts at 536871000, past the limit, and adds no range at all.
    ASSERT_EQ(a.GetAvailable().size(), 1u);
    EXPECT_EQ(a.GetAvailable()[0].count, 912u);
    NetworkViewID last;
    for (int i = 0; i < 912; ++i)
        last = a.AllocateViewID();
    EXPECT_EQ(last, NetworkViewID::AllocatedID(NetworkViewID::kMaxAllocatedID));
    EXPECT_TRUE(last.IsEncodable());
    EXPECT_TRUE(a.AllocateViewID().IsUnassigned());

    // A batch number whose first ID overflows 32 bits is no range at all.
    a.AddReceivedBatch(4294967);
    a.AddOwnBatch(4294967);
    EXPECT_TRUE(a.GetAvailable().empty());
}
