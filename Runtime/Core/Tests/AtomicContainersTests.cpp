/*
 * Checks the atomic stack and queue, first on one thread for order, tags and node ownership, then
 * under contention for lost or duplicated nodes. The stack links the caller's own nodes and hands
 * the same ones back, so its tests may use local variables and a vector. The queue keeps one node
 * as a dummy and returns another than the one enqueued, so its nodes are heap blocks and are told
 * apart by the value they carry.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// Queue nodes change hands (the caller gets the old dummy back), so they are
// blocks the queue may free.
AtomicNode* NewQueueNode(uintptr_t value)
{
    // No constructor runs on this storage, so the link and the three data words are set by hand.
    // The number travels in data[0], stored as a pointer.
    AtomicNode* node = static_cast<AtomicNode*>(VELKA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->_next = nullptr;
    node->data[0] = reinterpret_cast<void*>(value);
    node->data[1] = node->data[2] = nullptr;
    return node;
}

uintptr_t ValueOf(const AtomicNode* node) { return reinterpret_cast<uintptr_t>(node->data[0]); }
}

TEST(AtomicStack, PopsInReverseOrderAndPushAllKeepsChainOrder)
{
    AtomicStack stack;
    AtomicNode a{}, b{}, c{};
    stack.Push(&a);
    stack.Push(&b);
    stack.Push(&c);
    EXPECT_EQ(stack.Pop(), &c);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);

    // PushAll takes a chain that is already linked, by its first and last node. The first becomes
    // the top, so a comes out first, the reverse of three single pushes.
    a._next = &b;
    b._next = &c;
    stack.PushAll(&a, &c);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &c);
}

TEST(AtomicStack, EmptyPopKeepsTagAndChangesBumpIt)
{
    AtomicStack stack;
    AtomicNode a{}, b{};
    EXPECT_TRUE(stack.IsEmpty());
    const uint64_t tag = stack.GetTag();
    EXPECT_EQ(stack.Pop(), nullptr);
    // The tag counts changes of the stack, so that a compare-and-swap can notice a head that was
    // popped and pushed back meanwhile. A pop that finds nothing changes nothing.
    EXPECT_EQ(stack.GetTag(), tag);

    stack.Push(&a);
    stack.Push(&b);
    EXPECT_EQ(stack.GetTag(), tag + 2);
    AtomicNode* all = stack.PopAll();
    // PopAll hands over the whole chain still linked, newest first, and counts as one change
    // however many nodes it takes.
    EXPECT_EQ(all, &b);
    EXPECT_EQ(all->_next, &a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetTag(), tag + 3);
}

TEST(AtomicStack, HeapFormIsAlignedForTheWideCompareAndSwap)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, ConcurrentPushPopLosesAndDuplicatesNothing)
{
    constexpr int kThreads = 4, kNodes = 256, kRounds = 2000;
    // The vector never grows after this, so node addresses stay valid and n - nodes.data() gives a
    // node's index.
    std::vector<AtomicNode> nodes(kThreads * kNodes);
    AtomicStack stack;
    for (auto& n : nodes)
        stack.Push(&n);
    // Every thread pops a node and pushes it back, over and over: the case
    // where a stale head comes back under another thread's compare-and-swap.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // 2000 * 256 / 16 makes 32000 rounds for each thread. A thread holds at most one node
            // at a time, so the 1024 nodes never run out.
            for (int i = 0; i < kRounds * kNodes / 16; ++i)
                if (AtomicNode* n = stack.Pop())
                    stack.Push(n);
        });
    for (auto& t : threads)
        t.join();
    std::vector<int> seen(nodes.size(), 0);
    while (AtomicNode* n = stack.Pop())
        ++seen[static_cast<size_t>(n - nodes.data())];
    // 0 would be a lost node, 2 one that was linked in twice.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], 1) << i;
}

TEST(AtomicQueue, DequeueReturnsValuesInOrderOnChangingNodes)
{
    AtomicQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Dequeue(), nullptr);
    AtomicNode* x = NewQueueNode(1);
    AtomicNode* y = NewQueueNode(2);
    queue.Enqueue(x);
    queue.Enqueue(y);
    AtomicNode* first = queue.Dequeue();
    AtomicNode* second = queue.Dequeue();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The value moves, not the node: the first dummy comes back carrying 1, then x carrying 2.
    EXPECT_EQ(ValueOf(first), 1u);
    EXPECT_EQ(ValueOf(second), 2u);
    // The returned node is the previous dummy; y stays behind as the new one.
    EXPECT_NE(first, x);
    EXPECT_EQ(second, x);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_TRUE(queue.IsEmpty());
    // y isn't freed here, because the queue still uses it as its dummy.
    VELKA_FREE(kMemThread, first);
    VELKA_FREE(kMemThread, second);
}

TEST(AtomicQueue, EnqueueAllAppendsTheChainInOrder)
{
    AtomicQueue* queue = CreateAtomicQueue();
    AtomicNode* a = NewQueueNode(10);
    AtomicNode* b = NewQueueNode(11);
    AtomicNode* c = NewQueueNode(12);
    queue->Enqueue(a);
    b->_next = c;
    queue->EnqueueAll(b, c);
    for (uintptr_t expected : {10u, 11u, 12u})
    {
        AtomicNode* n = queue->Dequeue();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(ValueOf(n), expected);
        VELKA_FREE(kMemThread, n);
    }
    EXPECT_EQ(queue->Dequeue(), nullptr);
    DestroyAtomicQueue(queue);
}

TEST(AtomicQueue, ManyProducersAndConsumersKeepEachProducersOrder)
{
    constexpr int kProducers = 4, kConsumers = 3, kPerProducer = 5000;
    AtomicQueue queue;
    std::atomic<int> received{0};
    std::atomic<bool> orderBroken{false};
    // A separate row for each consumer lets the threads count without sharing an element; the rows
    // are added up after the joins.
    std::vector<std::vector<int>> counts(kConsumers, std::vector<int>(kProducers * kPerProducer, 0));
    // A racing consumer may still read a node another one dequeued, so nodes
    // are freed only after every consumer stopped (the engine recycles them).
    std::vector<std::vector<AtomicNode*>> done(kConsumers);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                queue.Enqueue(NewQueueNode(static_cast<uintptr_t>(p * kPerProducer + i)));
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&, c] {
            // Starting at -1 lets index 0 pass the order check.
            std::vector<int> last(kProducers, -1);
            // If a value got lost, received would never reach 20000; the deadline turns that into
            // a failed count below instead of a hang.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (received.load() < kProducers * kPerProducer && std::chrono::steady_clock::now() < deadline)
            {
                AtomicNode* n = queue.Dequeue();
                if (n == nullptr)
                {
                    std::this_thread::yield();
                    continue;
                }
                const int value = static_cast<int>(ValueOf(n));
                // Undoes the producer's p * kPerProducer + i: 10007 is index 7 of producer 2.
                const int producer = value / kPerProducer, index = value % kPerProducer;
                // One consumer sees each producer's values in increasing order.
                if (index <= last[producer])
                    orderBroken = true;
                last[producer] = index;
                ++counts[c][value];
                ++received;
                done[c].push_back(n);
            }
        });
    for (auto& t : threads)
        t.join();
    for (auto& nodes : done)
        for (AtomicNode* n : nodes)
            VELKA_FREE(kMemThread, n);
    EXPECT_FALSE(orderBroken);
    for (int v = 0; v < kProducers * kPerProducer; ++v)
    {
        int total = 0;
        for (int c = 0; c < kConsumers; ++c)
            total += counts[c][v];
        ASSERT_EQ(total, 1) << v;
    }
    EXPECT_EQ(queue.Dequeue(), nullptr);
}
