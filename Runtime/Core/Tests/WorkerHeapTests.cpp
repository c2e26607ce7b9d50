/*
 * Checks that worker threads allocate from heaps of their own, that blocks freed by another thread
 * wait for the owning thread, and that a heap outlives its thread and is used again. The threads
 * take turns through an atomic phase counter: plain variables are written before a phase change
 * and read after it, which orders the accesses. Totals and heap counts are compared with earlier
 * readings because the allocator is shared between tests.
 */
#include "Runtime/Core/Allocator/DualThreadAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <thread>

namespace
{
DualThreadAllocator* Default() { return static_cast<DualThreadAllocator*>(memtest::StartedManager().GetAllocator(kMemDefault)); }

void* AllocDefault(size_t size) { return malloc_internal(size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__); }

// Waits for at least the value, so a waiter that looks late still passes; phases must only rise.
void WaitForPhase(const std::atomic<int>& phase, int value)
{
    while (phase.load() < value)
        std::this_thread::yield();
}
}

TEST(WorkerHeaps, EachThreadAllocatesFromItsOwnHeap)
{
    DualThreadAllocator* def = Default();
    DynamicHeapAllocator* shared = def->GetThreadHeap();
    const size_t sharedBefore = shared->GetAllocatedMemorySize();
    const size_t totalBefore = def->GetAllocatedMemorySize();
    DynamicHeapAllocator* heaps[2] = {};
    void* blocks[2] = {};
    std::atomic<int> phase{0};
    auto body = [&](int i) {
        blocks[i] = AllocDefault(3000);
        heaps[i] = def->GetWorkerHeap();
        // Publishes blocks[i] and heaps[i]: the main thread reads them once both increments have
        // brought the phase to 2, while this thread holds its block until 3.
        ++phase;
        WaitForPhase(phase, 3);
        free_alloc_internal(blocks[i], kMemDefault);
    };
    auto first = [&] { body(0); };
    auto second = [&] { body(1); };
    pthread_t a = memtest::StartThread(first);
    pthread_t b = memtest::StartThread(second);
    WaitForPhase(phase, 2);
    ASSERT_NE(heaps[0], nullptr);
    ASSERT_NE(heaps[1], nullptr);
    EXPECT_NE(heaps[0], heaps[1]);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(heaps[i]->Contains(blocks[i]));
        EXPECT_FALSE(heaps[1 - i]->Contains(blocks[i]));
        EXPECT_STREQ(memtest::OwnerName(blocks[i]), "ALLOC_DEFAULT");
        EXPECT_GE(def->GetPtrSize(blocks[i]), 3000u);
    }
    EXPECT_EQ(shared->GetAllocatedMemorySize(), sharedBefore);
    // The dual allocator's figures include the threads' heaps.
    EXPECT_GE(def->GetAllocatedMemorySize(), totalBefore + 6000);
    // Lets both threads free their blocks and end; only after the joins can the total be back at
    // its start.
    ++phase;
    pthread_join(a, nullptr);
    pthread_join(b, nullptr);
    EXPECT_EQ(def->GetAllocatedMemorySize(), totalBefore);
    // Both threads are gone, yet their heaps still count.
    EXPECT_GE(def->GetWorkerHeapCount(), 2);
}

TEST(WorkerHeaps, ForeignFreesAreQueuedForTheOwnerAndDrainedByIt)
{
    DualThreadAllocator* def = Default();
    std::atomic<int> phase{0};
    void* blocks[2] = {};
    DynamicHeapAllocator* heap = nullptr;
    size_t withBlocks = 0, afterRemoteFrees = 0, afterDrain = 0;
    auto owner = [&] {
        blocks[0] = AllocDefault(2000);
        blocks[1] = AllocDefault(5000);
        heap = def->GetWorkerHeap();
        withBlocks = heap->GetAllocatedMemorySize();
        phase = 1;
        WaitForPhase(phase, 2);
        // Freed elsewhere, still counted here until this thread drains its queue.
        afterRemoteFrees = heap->GetAllocatedMemorySize();
        // Allocating drains the queue: some 7000 bytes go and 2000 come, so the count falls below
        // withBlocks.
        void* p = AllocDefault(2000);
        afterDrain = heap->GetAllocatedMemorySize();
        free_alloc_internal(p, kMemDefault);
        phase = 3;
    };
    pthread_t t = memtest::StartThread(owner);
    WaitForPhase(phase, 1);
    // One block freed by the main thread, one by another worker.
    free_alloc_internal(blocks[0], kMemDefault);
    // The label differs from the one used to allocate; the block must still reach its owner's
    // heap.
    auto other = [&] { free_alloc_internal(blocks[1], kMemString); };
    pthread_join(memtest::StartThread(other), nullptr);
    // Raised only after both frees are done, so the owner's next reading covers blocks that are
    // queued but not yet taken off.
    phase = 2;
    WaitForPhase(phase, 3);
    pthread_join(t, nullptr);
    EXPECT_EQ(afterRemoteFrees, withBlocks);
    EXPECT_LT(afterDrain, withBlocks);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(heap->CheckIntegrity());
}

TEST(WorkerHeaps, AHeapGivenUpAtExitTakesFreesDirectlyAndServesTheNextThread)
{
    DualThreadAllocator* def = Default();
    for (bool explicitCleanup : {true, false})
    {
        SCOPED_TRACE(explicitCleanup ? "ThreadCleanup" : "thread exit");
        void* left = nullptr;
        DynamicHeapAllocator* heap = nullptr;
        auto first = [&] {
            left = AllocDefault(4000);
            heap = def->GetWorkerHeap();
            if (explicitCleanup)
            {
                // Gives the heap up while the thread still runs; the other pass leaves that to the
                // thread's exit.
                GetMemoryManager().ThreadCleanup();
                EXPECT_EQ(def->GetWorkerHeap(), nullptr);
            }
        };
        pthread_join(memtest::StartThread(first), nullptr);
        ASSERT_NE(heap, nullptr);
        size_t before = heap->GetAllocatedMemorySize();
        free_alloc_internal(left, kMemDefault); // no owner to drain: freed at once
        EXPECT_LT(heap->GetAllocatedMemorySize(), before);
        // An equal count afterwards shows that the second thread took over an existing heap
        // instead of adding one. It may be a different one from the first thread's, so the two are
        // not compared.
        int heapsBefore = def->GetWorkerHeapCount();
        DynamicHeapAllocator* next = nullptr;
        auto second = [&] {
            void* p = AllocDefault(4000);
            next = def->GetWorkerHeap();
            free_alloc_internal(p, kMemDefault);
        };
        pthread_join(memtest::StartThread(second), nullptr);
        EXPECT_NE(next, nullptr);
        EXPECT_EQ(def->GetWorkerHeapCount(), heapsBefore);
    }
}
