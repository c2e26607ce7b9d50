/*
 * Checks the reference hash, the pool that hands out one node per reference, and the queue that
 * orders nodes by total. Pool and queue both need Init before use and are tested apart, the queue
 * with nodes taken from plain vectors. The queue works on pointers to the caller's nodes, so these
 * must stay in place while queued.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Core/NavNodePool.h"

TEST(NavNodePool, ReferenceHashFollowsItsSixSteps)
{
    const PolyRef refs[] = {0, 1, 0x0001000000300007ull, 0xffffffffffffffffull, 0x12340abcdef18000ull, 0x8000000000000000ull};
    for (PolyRef ref : refs)
    {
        // For reference 0 the steps give 0xffffffffffffffff, 0xfffffffe00000000,
        // 0xffffffd600000000, 0xffe00029fac00000 and 0xf7e00aa8aac00000; the last step leaves
        // 0x2aeaa2ab in the low half.
        uint64_t k = ref;
        k = ~k + (k << 18);
        k ^= k >> 31;
        k *= 21;
        k ^= k >> 11;
        k += k << 6;
        k ^= k >> 22;
        EXPECT_EQ(NavHashRef(ref), uint32_t(k & 0xffffffffu)) << std::hex << ref;
    }
    // Fixed values worked out apart from the code, so a change of the mixing
    // shows even if the steps above were edited alike.
    EXPECT_EQ(NavHashRef(0), 0x2aeaa2abu);
    EXPECT_EQ(NavHashRef(0x0001000000300007ull), 0x7047d6b5u);
}

TEST(NavNodePool, FullPoolsStillFindTheirNodesAndClearForgetsThem)
{
    NavNodePool pool;
    ASSERT_EQ(pool.Init(3, 2), kNavSuccess);
    NavNode* a = pool.GetNode(10);
    NavNode* b = pool.GetNode(20);
    NavNode* c = pool.GetNode(30);
    ASSERT_TRUE(a && b && c);
    // Indices follow the order of creation and start at 1, which leaves 0 free to mean no node.
    EXPECT_EQ(pool.GetNodeIndex(a), 1u);
    EXPECT_EQ(pool.GetNodeIndex(c), 3u);
    EXPECT_EQ(pool.GetNodeAtIndex(2), b);
    EXPECT_EQ(pool.GetNodeAtIndex(0), nullptr);
    a->pos[0] = 5.0f;
    a->cost = 2.0f;
    a->state = kNavNodeClosed | 2;
    // An unknown reference needs a new node, so it fails at capacity, while references already
    // held still resolve.
    EXPECT_EQ(pool.GetNode(40), nullptr) << "full";
    EXPECT_EQ(pool.GetNode(10), a);
    EXPECT_EQ(pool.FindNode(20), b);
    EXPECT_EQ(pool.FindNode(40), nullptr);

    pool.Clear();
    EXPECT_EQ(pool.FindNode(10), nullptr);
    EXPECT_EQ(pool.GetNodeCount(), 0);
    // A fresh node resets cost, total and state but keeps its old position.
    NavNode* again = pool.GetNode(50);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->id, 50u);
    EXPECT_EQ(again->cost, 0.0f);
    EXPECT_EQ(again->state, 0u);
    EXPECT_EQ(again->pos[0], 5.0f);
}

TEST(NavNodePool, InitRefusesWhatSixteenBitIndicesCannotHold)
{
    NavNodePool pool;
    // Indices 1 to 65535 fit in sixteen bits, so 65535 nodes is the limit. The refused 24 is the
    // one second argument here that is not a power of two.
    EXPECT_EQ(pool.Init(65536, 1024), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(pool.Init(100, 24), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(pool.Init(65535, 16384), kNavSuccess);
}

TEST(NavNodeQueue, PopsByTotalAndTiesByInsertionAlone)
{
    struct Case
    {
        std::vector<float> totals;
        // In the last case node 3 pops before node 2 although it was pushed later, so equal totals
        // do not leave in push order.
        std::vector<int> order; // indices into totals, in pop order
    } cases[] = {
        {{3, 1, 2}, {1, 2, 0}},
        {{5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}},
        // Equal totals: the heap's own moves decide, nothing else.
        {{1, 1}, {0, 1}},
        {{1, 1, 1}, {0, 1, 2}},
        {{2, 1, 1, 1}, {1, 3, 2, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<NavNode> nodes(c.totals.size());
        NavNodeQueue queue;
        ASSERT_EQ(queue.Init(int(nodes.size())), kNavSuccess);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i].total = c.totals[i];
            queue.Push(&nodes[i]);
        }
        std::vector<int> order;
        while (!queue.Empty())
            order.push_back(int(queue.Pop() - nodes.data()));
        EXPECT_EQ(order, c.order) << c.totals.size() << " nodes";
    }
}

TEST(NavNodeQueue, ModifyMovesALoweredNodeUp)
{
    std::vector<NavNode> nodes(4);
    const float totals[] = {1, 2, 3, 4};
    NavNodeQueue queue;
    ASSERT_EQ(queue.Init(4), kNavSuccess);
    for (int i = 0; i < 4; ++i)
    {
        nodes[size_t(i)].total = totals[i];
        queue.Push(&nodes[size_t(i)]);
    }
    // The total is written first and Modify called after it, since the queue cannot notice the
    // write by itself.
    nodes[3].total = 0.5f;
    queue.Modify(&nodes[3]);
    EXPECT_EQ(queue.Top(), &nodes[3]);
    NavNode stranger = {};
    // A node that was never pushed is ignored and not taken in.
    queue.Modify(&stranger);
    EXPECT_EQ(queue.GetSize(), 4);
}
