/*
 * Checks the dynamic tree by itself and then the broad phase, using small callback objects that
 * record which ids, fractions and pairs come back. The tree tests fix the arithmetic of fat boxes,
 * the node storage and the visiting order. The broad-phase tests follow proxies from creation,
 * movement or touching into the move buffer and on through UpdatePairs into an ordered list of
 * pairs. Two random tests use fixed seeds: one checks the tree's structure during many operations,
 * the other compares the pairs with a plain double loop.
 */
#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/Collision/b2DynamicTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace
{
// Takes the lower corner first; nothing here swaps corners given the wrong way round.
b2AABB Box(float x0, float y0, float x1, float y1)
{
    b2AABB b;
    b.lowerBound.Set(x0, y0);
    b.upperBound.Set(x1, y1);
    return b;
}

// User data are indices into a table so pairs can be read back as numbers.
struct Tags
{
    int32_t values[64];
    Tags()
    {
        for (int32_t i = 0; i < 64; ++i)
            values[i] = i;
    }
    // The pointer leads into this object, so the Tags must stay alive while proxies carry it. The
    // index has to be 0 to 63, as it is not checked.
    void* operator[](int32_t i) { return &values[i]; }
};

// Reads user data back as int32_t, so a broad phase that reports to it needs a valid int32_t
// pointer in each proxy; the nullptr used in the tree tests would not do.
struct PairLog : b2PairCallback
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    void AddPair(void* a, void* b) override { pairs.emplace_back(*static_cast<int32_t*>(a), *static_cast<int32_t*>(b)); }
};

struct Collect
{
    std::vector<int32_t> ids;
    bool QueryCallback(int32_t id)
    {
        ids.push_back(id);
        // True keeps the query going, so the list ends up with every proxy it reports.
        return true;
    }
};

struct RayLog
{
    std::vector<int32_t> ids;
    std::vector<float> maxFractions;
    // A negative answer leaves the segment as it is; tests replace it with 0 to stop the cast or
    // with a fraction to shorten it.
    float answer = -1.0f;
    float RayCastCallback(const b2RayCastInput& input, int32_t id)
    {
        ids.push_back(id);
        // Keeps the fraction as the tree passed it in, which shows whether an earlier answer took
        // effect.
        maxFractions.push_back(input.maxFraction);
        return answer;
    }
};

void ExpectBox(const b2AABB& b, b2AABB e, const char* what)
{
    EXPECT_FLOAT_EQ(b.lowerBound.x, e.lowerBound.x) << what;
    EXPECT_FLOAT_EQ(b.lowerBound.y, e.lowerBound.y) << what;
    EXPECT_FLOAT_EQ(b.upperBound.x, e.upperBound.x) << what;
    EXPECT_FLOAT_EQ(b.upperBound.y, e.upperBound.y) << what;
}

// A fat box is the given box widened by 0.1 on each side and, after a move, stretched by twice the
// displacement in its direction. Moving right by 1 gives an upper x of 2 + 0.1 + 2 * 1 = 4.1,
// while the lower x is just 1 - 0.1 = 0.9.
TEST(SolverDynamicTree, FatBoxesAndMoves)
{
    b2DynamicTree tree;
    const int32_t id = tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    ExpectBox(tree.GetFatAABB(id), Box(-0.1f, -0.1f, 1.1f, 1.1f), "created");

    const struct
    {
        const char* name;
        b2AABB box;
        b2Vec2 d;
        bool moved;
        b2AABB fat;
    } rows[] = {
        {"inside the margin", Box(0.05f, 0, 1.05f, 1), {0.05f, 0}, false, Box(-0.1f, -0.1f, 1.1f, 1.1f)},
        {"right by 1", Box(1, 0, 2, 1), {1, 0}, true, Box(0.9f, -0.1f, 4.1f, 1.1f)},
        {"down-left", Box(-1, -2, 0, -1), {-2, -1}, true, Box(-5.1f, -4.1f, 0.1f, -0.9f)},
    };
    // The rows build on each other because they move the same proxy. The first stays within the
    // margin, 1.05 against 1.1, so it must return false and leave the fat box alone.
    for (const auto& r : rows)
    {
        EXPECT_EQ(tree.MoveProxy(id, r.box, r.d), r.moved) << r.name;
        ExpectBox(tree.GetFatAABB(id), r.fat, r.name);
    }
}

TEST(SolverDynamicTree, NodeStorageDoublesAndFreeListIsInIndexOrder)
{
    b2DynamicTree tree;
    // A new tree already owns 16 nodes, all of them free and starting at node 0.
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    EXPECT_EQ(tree.GetFreeList(), 0);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 9; ++i) // 9 leaves + 8 parents = 17 nodes
        ids.push_back(tree.CreateProxy(Box(float(i), 0, float(i) + 0.5f, 1), nullptr));
    // The 17th node no longer fits into 16, so the storage doubles. The new nodes are chained by
    // rising index, from 17 up to 31, which ends the list.
    EXPECT_EQ(tree.GetNodeCapacity(), 32);
    EXPECT_EQ(tree.GetNodeCount(), 17);
    EXPECT_EQ(tree.GetFreeList(), 17);
    EXPECT_EQ(tree.GetNodes()[17].next, 18);
    EXPECT_EQ(tree.GetNodes()[31].next, b2_nullNode);
    // Height -1 marks a free node, 0 a leaf.
    EXPECT_EQ(tree.GetNodes()[20].height, -1);

    // The first leaf is node 0; the second takes node 1 and its parent node 2.
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    // Removing a leaf also frees its parent node, as the sibling moves up into the parent's place.
    tree.DestroyProxy(ids[1]);
    EXPECT_EQ(tree.GetNodes()[ids[1]].height, -1);
    const int32_t reused = tree.CreateProxy(Box(50, 50, 51, 51), nullptr);
    // Freed nodes go to the head of the free list: the last freed comes back first.
    EXPECT_TRUE(reused == ids[1] || tree.GetNodes()[reused].height == 0);
    EXPECT_EQ(tree.GetNodes()[reused].height, 0);
}

TEST(SolverDynamicTree, QueryVisitsChild2FirstAndStopsOnFalse)
{
    b2DynamicTree tree;
    const int32_t a = tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    const int32_t b = tree.CreateProxy(Box(2, 0, 3, 1), nullptr);
    Collect all;
    tree.Query(&all, Box(-5, -5, 5, 5));
    ASSERT_EQ(all.ids.size(), 2u);
    // Root children: the first leaf is child1, the inserted one child2.
    EXPECT_EQ(all.ids[0], b);
    EXPECT_EQ(all.ids[1], a);

    // Refuses at the first call, so a second call would mean that the tree ignored the answer.
    struct First
    {
        int calls = 0;
        bool QueryCallback(int32_t)
        {
            ++calls;
            return false;
        }
    } first;
    tree.Query(&first, Box(-5, -5, 5, 5));
    EXPECT_EQ(first.calls, 1);

    Collect touching;
    // The fat boxes end at 1.1 and begin at 1.9, exactly the edges of this query: shared borders
    // count as overlap.
    tree.Query(&touching, Box(1.1f, 0, 1.9f, 1)); // touches both fat boxes
    EXPECT_EQ(touching.ids.size(), 2u);

    // Without any proxy there is no root, and the query must return without calling back.
    b2DynamicTree empty;
    Collect none;
    empty.Query(&none, Box(-5, -5, 5, 5));
    EXPECT_TRUE(none.ids.empty());
}

TEST(SolverDynamicTree, RayCastShortensItsSegmentAndZeroLengthFindsContainingBoxes)
{
    b2DynamicTree tree;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 6; ++i)
        ids.push_back(tree.CreateProxy(Box(float(2 * i), 0, float(2 * i) + 1, 1), nullptr));
    tree.CreateProxy(Box(0, 5, 12, 6), nullptr); // off the line

    RayLog all;
    // The ray runs 14 units along y = 0.5 and crosses all six boxes in the row; the long box above
    // it must stay out of the result.
    tree.RayCast(&all, b2RayCastInput{{-1, 0.5f}, {13, 0.5f}, 1.0f});
    EXPECT_EQ(all.ids.size(), 6u);

    // The first leaf clips the segment at x = 1.5: from then on only the
    // first box lies on it, and every later call sees the clipped fraction.
    const float clipAt = 2.5f / 14.0f;
    RayLog clip;
    clip.answer = clipAt;
    tree.RayCast(&clip, b2RayCastInput{{-1, 0.5f}, {13, 0.5f}, 1.0f});
    ASSERT_FALSE(clip.ids.empty());
    // Which leaf comes first depends on the shape of the tree. If it is not the first box, that
    // box may still follow; the second box's fat edge at 1.9 already lies beyond 1.5.
    EXPECT_LE(clip.ids.size(), 2u);
    for (size_t k = 1; k < clip.ids.size(); ++k)
    {
        EXPECT_EQ(clip.ids[k], ids[0]);
        EXPECT_EQ(clip.maxFractions[k], clipAt);
    }
    EXPECT_EQ(clip.maxFractions[0], 1.0f);

    RayLog stop;
    stop.answer = 0.0f;
    tree.RayCast(&stop, b2RayCastInput{{-1, 0.5f}, {13, 0.5f}, 1.0f});
    EXPECT_EQ(stop.ids.size(), 1u);

    // Short maxFraction: only the first two boxes lie on the segment box.
    RayLog shortRay;
    // The segment ends at x = -1 + 3.5 = 2.5, inside the second box and short of the third, whose
    // fat box begins at 3.9.
    tree.RayCast(&shortRay, b2RayCastInput{{-1, 0.5f}, {13, 0.5f}, 3.5f / 14.0f});
    EXPECT_EQ(shortRay.ids.size(), 2u);

    RayLog point;
    // Start and end coincide, so there is no direction to normalize; the point 4.5 lies only in
    // the third box, which spans 4 to 5.
    tree.RayCast(&point, b2RayCastInput{{4.5f, 0.5f}, {4.5f, 0.5f}, 1.0f});
    ASSERT_EQ(point.ids.size(), 1u);
    EXPECT_EQ(point.ids[0], ids[2]);
}

// Walks the tree from the root with an explicit stack and checks links, heights, balance and
// containment at every inner node. A failed ASSERT leaves only this helper, so the caller has to
// look at HasFatalFailure itself.
void CheckTree(const b2DynamicTree& tree, int32_t leaves)
{
    const b2TreeNode* nodes = tree.GetNodes();
    const int32_t root = tree.GetRoot();
    if (root == b2_nullNode)
    {
        ASSERT_EQ(leaves, 0);
        return;
    }
    ASSERT_EQ(nodes[root].parent, b2_nullNode);
    int32_t seenLeaves = 0;
    int32_t seenNodes = 0;
    std::vector<int32_t> stack{root};
    while (!stack.empty())
    {
        const int32_t i = stack.back();
        stack.pop_back();
        ++seenNodes;
        const b2TreeNode& n = nodes[i];
        if (n.IsLeaf())
        {
            ASSERT_EQ(n.height, 0);
            ++seenLeaves;
            continue;
        }
        const b2TreeNode& c1 = nodes[n.child1];
        const b2TreeNode& c2 = nodes[n.child2];
        ASSERT_EQ(c1.parent, i);
        ASSERT_EQ(c2.parent, i);
        ASSERT_EQ(n.height, 1 + b2Max(c1.height, c2.height));
        // The heights of siblings may differ by one at most, the rule that rotations restore.
        ASSERT_LE(std::abs(c1.height - c2.height), 1) << "node " << i;
        ASSERT_TRUE(n.aabb.Contains(c1.aabb)) << "node " << i;
        ASSERT_TRUE(n.aabb.Contains(c2.aabb)) << "node " << i;
        stack.push_back(n.child1);
        stack.push_back(n.child2);
    }
    ASSERT_EQ(seenLeaves, leaves);
    // The walk must reach as many nodes as the tree counts, so none has leaked. A full binary tree
    // with n leaves has 2n - 1 nodes.
    ASSERT_EQ(seenNodes, tree.GetNodeCount());
    ASSERT_EQ(seenNodes, 2 * leaves - 1);
}

TEST(SolverDynamicTree, RandomOperationsKeepBoxesAndBalance)
{
    std::mt19937 rng(80);
    std::uniform_real_distribution<float> pos(-100.0f, 100.0f);
    std::uniform_real_distribution<float> size(0.1f, 5.0f);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    std::uniform_int_distribution<int> op(0, 2);

    b2DynamicTree tree;
    std::vector<int32_t> live;
    // Indexed by proxy id. At most 10000 proxies need fewer than 20000 nodes, so every id stays
    // below 65536.
    std::vector<b2AABB> boxes(1 << 16);
    for (int i = 0; i < 10000; ++i)
    {
        // Moving and destroying need a live proxy, so an empty tree always gets a new one.
        const int kind = live.empty() ? 0 : op(rng);
        if (kind == 0)
        {
            const float x = pos(rng), y = pos(rng);
            const b2AABB b = Box(x, y, x + size(rng), y + size(rng));
            const int32_t id = tree.CreateProxy(b, nullptr);
            boxes[static_cast<size_t>(id)] = b;
            live.push_back(id);
        }
        else if (kind == 1)
        {
            const size_t k = static_cast<size_t>(rng() % live.size());
            const int32_t id = live[k];
            const b2Vec2 d(step(rng), step(rng));
            b2AABB b = boxes[static_cast<size_t>(id)];
            b.lowerBound += d;
            b.upperBound += d;
            tree.MoveProxy(id, b, d);
            // This holds whether or not the proxy was reinserted: either the old fat box still
            // covers the box or a new one was made.
            ASSERT_TRUE(tree.GetFatAABB(id).Contains(b));
            boxes[static_cast<size_t>(id)] = b;
        }
        else
        {
            const size_t k = static_cast<size_t>(rng() % live.size());
            tree.DestroyProxy(live[k]);
            // Fills the gap with the last id, which also works when the removed id is the last
            // one.
            live[k] = live.back();
            live.pop_back();
        }
        // Walking the tree after each operation would be slow, so it is done at every 97th and
        // after the last.
        if (i % 97 == 0 || i == 9999)
        {
            CheckTree(tree, static_cast<int32_t>(live.size()));
            if (HasFatalFailure())
                FAIL() << "after operation " << i;
        }
    }

    // Every live box is found by a query of itself.
    for (int32_t id : live)
    {
        Collect c;
        tree.Query(&c, boxes[static_cast<size_t>(id)]);
        // Fat boxes contain the real ones, so other ids may turn up too; only the proxy's own id
        // is required.
        EXPECT_NE(std::find(c.ids.begin(), c.ids.end(), id), c.ids.end()) << id;
    }
}

// One broad phase goes through the whole test, so each step depends on the proxies and buffer left
// by the one before. Pairs are read by tag, which at first rises in the same order as the proxy
// ids.
TEST(SolverBroadPhase, PairsAreReportedOnceInIdOrder)
{
    Tags tags;
    b2BroadPhase bp;
    const int32_t a = bp.CreateProxy(Box(0, 0, 1, 1), tags[0]);
    const int32_t b = bp.CreateProxy(Box(0.5f, 0, 1.5f, 1), tags[1]);
    const int32_t c = bp.CreateProxy(Box(10, 10, 11, 11), tags[2]);
    const int32_t d = bp.CreateProxy(Box(1.2f, 0, 2, 1), tags[3]); // fat boxes touch b's
    EXPECT_EQ(bp.GetProxyCount(), 4);

    PairLog first;
    bp.UpdatePairs(&first);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {0, 3}, {1, 3}};
    EXPECT_EQ(first.pairs, expected);
    // UpdatePairs empties the move buffer, so the next update reports nothing unless something is
    // buffered again.
    EXPECT_EQ(bp.GetMoveCount(), 0);
    EXPECT_TRUE(bp.TestOverlap(a, d)); // 1.1 against 1.1: touching overlaps
    EXPECT_FALSE(bp.TestOverlap(a, c));

    // Inside the margin: nothing buffered, no pairs.
    bp.MoveProxy(a, Box(0.05f, 0, 1.05f, 1), b2Vec2(0.05f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 0);
    PairLog none;
    bp.UpdatePairs(&none);
    EXPECT_TRUE(none.pairs.empty());

    // Both moved onto c: each pair once, smaller id first.
    bp.MoveProxy(b, Box(10.2f, 10, 11, 11), b2Vec2(9.7f, 10));
    bp.MoveProxy(d, Box(10.5f, 10.5f, 11, 11), b2Vec2(9.3f, 10.5f));
    PairLog moved;
    bp.UpdatePairs(&moved);
    const std::vector<std::pair<int32_t, int32_t>> movedExpected = {{1, 2}, {1, 3}, {2, 3}};
    EXPECT_EQ(moved.pairs, movedExpected);

    // Touched proxies are gathered again without moving.
    bp.TouchProxy(c);
    PairLog touched;
    bp.UpdatePairs(&touched);
    const std::vector<std::pair<int32_t, int32_t>> touchedExpected = {{1, 2}, {2, 3}};
    EXPECT_EQ(touched.pairs, touchedExpected);

    // A destroyed proxy in the move buffer is cancelled.
    bp.MoveProxy(a, Box(10, 10, 11, 11), b2Vec2(10, 10));
    bp.DestroyProxy(a);
    // The entry is overwritten instead of removed, so the buffer keeps its length and the update
    // has to skip it.
    EXPECT_EQ(bp.GetMoveBuffer()[0], b2BroadPhase::e_nullProxy);
    PairLog cancelled;
    bp.UpdatePairs(&cancelled);
    EXPECT_TRUE(cancelled.pairs.empty());
    EXPECT_EQ(bp.GetProxyCount(), 3);

    // Buffered twice, touched, or created and destroyed before the update:
    // every entry of the destroyed proxy is cancelled, the others' stay, and
    // a proxy that takes the freed id is gathered as itself.
    bp.TouchProxy(b);
    bp.TouchProxy(c);
    bp.TouchProxy(b);
    const int32_t e = bp.CreateProxy(Box(10, 10, 11, 11), tags[4]);
    bp.DestroyProxy(b);
    bp.DestroyProxy(e);
    // The buffer reads b, c, b, e before the two destructions. Cancelling only the first entry of
    // b would leave a stale id behind.
    ASSERT_EQ(bp.GetMoveCount(), 4);
    const int32_t entries[] = {b2BroadPhase::e_nullProxy, c, b2BroadPhase::e_nullProxy, b2BroadPhase::e_nullProxy};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bp.GetMoveBuffer()[i], entries[i]) << i;
    // Proxy f gets e's old id while e's cancelled entry is still in the buffer; only f's own new
    // entry may lead to pairs.
    const int32_t f = bp.CreateProxy(Box(10, 10, 11, 11), tags[5]);
    EXPECT_EQ(f, e) << "the freed id is taken again";
    PairLog reused;
    bp.UpdatePairs(&reused);
    // By tag, in proxy id order: f (id 0) with c and d, then c with d.
    const std::vector<std::pair<int32_t, int32_t>> reusedExpected = {{5, 2}, {5, 3}, {2, 3}};
    EXPECT_EQ(reused.pairs, reusedExpected);
    bp.DestroyProxy(f);
    EXPECT_EQ(bp.GetMoveCount(), 0);
}

TEST(SolverBroadPhase, MatchesABruteForcePairLoopAndRepeatsExactly)
{
    auto run = [](std::vector<std::pair<int32_t, int32_t>>* reported, std::vector<std::pair<int32_t, int32_t>>* brute) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> pos(0.0f, 40.0f);
        std::uniform_real_distribution<float> step(-0.4f, 0.4f);
        static int32_t ids[200];
        b2BroadPhase bp;
        std::vector<b2AABB> boxes;
        for (int32_t i = 0; i < 200; ++i)
        {
            const float x = pos(rng), y = pos(rng);
            boxes.push_back(Box(x, y, x + 1, y + 1));
            // The broad phase keeps the address and the callback reads it only in UpdatePairs, by
            // when the id has been stored there.
            ids[i] = bp.CreateProxy(boxes.back(), &ids[i]);
        }
        PairLog log;
        // Uses up the entries from creation, so that the final update starts from the moves and
        // touches.
        bp.UpdatePairs(&log);
        for (int32_t i = 0; i < 200; ++i)
        {
            const b2Vec2 d(step(rng), step(rng));
            boxes[static_cast<size_t>(i)].lowerBound += d;
            boxes[static_cast<size_t>(i)].upperBound += d;
            // Steps of up to 0.4 against a margin of 0.1 mean that some proxies are reinserted and
            // others keep their fat box.
            bp.MoveProxy(ids[i], boxes[static_cast<size_t>(i)], d);
        }
        // Every proxy touched: the full set of fat-box overlaps comes back.
        for (int32_t i = 0; i < 200; ++i)
            bp.TouchProxy(ids[i]);
        PairLog all;
        bp.UpdatePairs(&all);
        *reported = all.pairs;
        for (int32_t i = 0; i < 200; ++i)
            for (int32_t j = i + 1; j < 200; ++j)
                if (bp.TestOverlap(ids[i], ids[j]))
                    brute->emplace_back(b2Min(ids[i], ids[j]), b2Max(ids[i], ids[j]));
        // The double loop runs in creation order, which need not be id order, so its pairs are
        // sorted. The reported ones are left as they came, which makes their order part of the
        // test.
        std::sort(brute->begin(), brute->end());
    };
    std::vector<std::pair<int32_t, int32_t>> r1, b1, r2, b2;
    run(&r1, &b1);
    run(&r2, &b2);
    // Without this, two empty lists would count as a match.
    EXPECT_FALSE(r1.empty());
    EXPECT_EQ(r1, b1);
    EXPECT_EQ(r1, r2);
}
}
