// Lock-free containers and semaphores against lock-based references built
// from the standard library, measured in the same run.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/EventQueueRing.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---- stack push/pop -------------------------------------------------------

AtomicStack g_Stack;
// Room for eight threads with starting nodes 16 apart: thread 0 takes node 0 and thread 7 node
// 112. More than eight threads would index past the end.
std::vector<AtomicNode> g_StackNodes(8 * 16);

void BM_AtomicStackPushPop(benchmark::State& state)
{
    AtomicNode* mine = &g_StackNodes[static_cast<size_t>(state.thread_index()) * 16];
    for (auto _ : state)
    {
        // Each thread pushes before it pops, so there is a node for every pop even with all
        // threads running. The one it gets may be another thread's, and it becomes the next to
        // push.
        g_Stack.Push(mine);
        AtomicNode* n = g_Stack.Pop();
        benchmark::DoNotOptimize(n);
        mine = n; // any node will do next time
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomicStackPushPop)->Threads(1)->Threads(8)->UseRealTime();

std::mutex g_RefStackMutex;
std::vector<void*> g_RefStack;

void BM_RefMutexVectorPushPop(benchmark::State& state)
{
    // The reference only passes this address around as a value and doesn't read the node behind
    // it.
    void* mine = &g_StackNodes[static_cast<size_t>(state.thread_index()) * 16];
    // At most one element per thread is present, so 64 slots rule out a reallocation inside the
    // timed loop. The library holds all threads at the loop's start until each arrives, so the
    // others don't touch the vector yet.
    if (state.thread_index() == 0)
        g_RefStack.reserve(64);
    for (auto _ : state)
    {
        {
            // The inner scope releases the lock between push and pop, so other threads can get in
            // between, as they can with the two separate stack operations.
            std::lock_guard<std::mutex> lock(g_RefStackMutex);
            g_RefStack.push_back(mine);
        }
        std::lock_guard<std::mutex> lock(g_RefStackMutex);
        mine = g_RefStack.back();
        g_RefStack.pop_back();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefMutexVectorPushPop)->Threads(1)->Threads(8)->UseRealTime();

// ---- queue enqueue/dequeue -----------------------------------------------

AtomicQueue* g_Queue = nullptr;

void BM_AtomicQueueEnqueueDequeue(benchmark::State& state)
{
    // Other threads use g_Queue only inside the loop, which they enter after thread 0 has arrived
    // there too, so the pointer is set by then.
    if (state.thread_index() == 0)
        g_Queue = CreateAtomicQueue();
    // The node a thread holds changes with every dequeue.
    AtomicNode* mine = static_cast<AtomicNode*>(VELKA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    for (auto _ : state)
    {
        g_Queue->Enqueue(mine);
        AtomicNode* n;
        // A null result doesn't end the attempt: this thread has already enqueued one node for the
        // one it wants, so it retries until one becomes visible.
        while ((n = g_Queue->Dequeue()) == nullptr)
        {
        } // an element still on its way
        mine = n;
    }
    state.SetItemsProcessed(state.iterations());
    // Freed once every thread is past its loop (the benchmark's barrier).
    static std::mutex s_Lock;
    // After the loop each thread may hold a node that another one allocated. Every thread hands in
    // what it holds, and thread 0 frees the lot.
    static std::vector<AtomicNode*> s_Held;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        s_Held.push_back(mine);
    }
    if (state.thread_index() == 0)
    {
        // The lock is taken anew on each pass so that the remaining threads can add theirs. Once
        // the count equals the thread count nobody appends any more, and the list can be read
        // without the lock.
        while (true)
        {
            std::lock_guard<std::mutex> lock(s_Lock);
            if (s_Held.size() == static_cast<size_t>(state.threads()))
                break;
        }
        for (AtomicNode* n : s_Held)
            VELKA_FREE(kMemThread, n);
        // The list is static and outlives this run; leftovers would upset the count when the
        // benchmark runs again with other thread numbers.
        s_Held.clear();
        DestroyAtomicQueue(g_Queue);
        g_Queue = nullptr;
    }
}
BENCHMARK(BM_AtomicQueueEnqueueDequeue)->Threads(1)->Threads(8)->UseRealTime();

std::mutex g_RefQueueMutex;
std::deque<void*> g_RefQueue;

void BM_RefMutexDequeEnqueueDequeue(benchmark::State& state)
{
    void* mine = &g_StackNodes[static_cast<size_t>(state.thread_index()) * 16];
    for (auto _ : state)
    {
        {
            std::lock_guard<std::mutex> lock(g_RefQueueMutex);
            g_RefQueue.push_back(mine);
        }
        std::lock_guard<std::mutex> lock(g_RefQueueMutex);
        // Taking the oldest entry means that, with several threads, a thread often gets back a
        // pointer pushed by another.
        mine = g_RefQueue.front();
        g_RefQueue.pop_front();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefMutexDequeEnqueueDequeue)->Threads(1)->Threads(8)->UseRealTime();

// ---- semaphore ping-pong --------------------------------------------------

template<class Sem, void (*SignalFn)(Sem&), void (*WaitFn)(Sem&)>
void PingPong(benchmark::State& state)
{
    // Both semaphores start empty, so each side blocks until the other signals. One iteration is a
    // full round trip, with two handoffs between the threads.
    Sem ping{0}, pong{0};
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;)
        {
            WaitFn(ping);
            if (stop.load(std::memory_order_relaxed))
                return;
            SignalFn(pong);
        }
    });
    for (auto _ : state)
    {
        SignalFn(ping);
        WaitFn(pong);
    }
    // stop has to be set before the last signal. The other way round, the partner could wake, see
    // false, answer and wait again, and join would not return.
    stop = true;
    SignalFn(ping);
    partner.join();
    state.SetItemsProcessed(state.iterations());
}

struct UncappedLightweightSemaphore : LightweightSemaphore
{
    // The count is ignored and the base is default-constructed; the parameter exists so that
    // PingPong can write Sem ping{0} for each type.
    explicit UncappedLightweightSemaphore(int) {}
};
void LwSignal(UncappedLightweightSemaphore& s) { s.Signal(); }
void LwWait(UncappedLightweightSemaphore& s) { s.WaitForSignal(); }
struct PlatformSemaphore : Semaphore
{
    explicit PlatformSemaphore(int) {}
};
void PlSignal(PlatformSemaphore& s) { s.Signal(); }
void PlWait(PlatformSemaphore& s) { s.WaitForSignal(); }
// These give release and acquire the same shape as the other wrappers, as the template takes the
// two functions as arguments.
void StdSignal(std::counting_semaphore<>& s) { s.release(); }
void StdWait(std::counting_semaphore<>& s) { s.acquire(); }

void BM_LightweightSemaphorePingPong(benchmark::State& state) { PingPong<UncappedLightweightSemaphore, LwSignal, LwWait>(state); }
void BM_SemaphorePingPong(benchmark::State& state) { PingPong<PlatformSemaphore, PlSignal, PlWait>(state); }
void BM_RefStdSemaphorePingPong(benchmark::State& state) { PingPong<std::counting_semaphore<>, StdSignal, StdWait>(state); }
BENCHMARK(BM_LightweightSemaphorePingPong)->UseRealTime();
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();
BENCHMARK(BM_RefStdSemaphorePingPong)->UseRealTime();

// ---- event ring throughput ------------------------------------------------

EventQueueRing* g_Ring = nullptr;
// Both throughput benchmarks share this flag and the reader thread, so each clears the flag before
// starting its reader.
std::atomic<bool> g_RingStop{false};
std::thread g_RingReader;

// Writers reserve, fill and commit records of range(0) bytes; one reader
// drains them.
void BM_EventQueueRingThroughput(benchmark::State& state)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    if (state.thread_index() == 0)
    {
        g_Ring = new EventQueueRing(1 << 20);
        g_RingStop = false;
        g_RingReader = std::thread([] {
            // Large enough for the 16 and 256 byte records registered below; a bigger size would
            // need this buffer and the payload checked.
            alignas(16) char buffer[4096];
            while (true)
            {
                if (g_Ring->Read(buffer))
                    continue;
                if (g_RingStop.load())
                {
                    // A record may arrive between the failed read and the load of the flag, so the
                    // ring is drained once more before the reader returns.
                    while (g_Ring->Read(buffer))
                    {
                    }
                    return;
                }
                std::this_thread::yield();
            }
        });
    }
    char payload[4096];
    std::memset(payload, 0x5A, sizeof(payload));
    for (auto _ : state)
    {
        void* record;
        // A null record means the ring has no room at the moment. Yielding gives the reader a
        // chance to free some, and the wait counts towards the measured time.
        while ((record = g_Ring->Reserve(size)) == nullptr)
            std::this_thread::yield(); // full: let the reader run
        g_Ring->Commit(record, payload, 0, size);
    }
    state.SetBytesProcessed(state.iterations() * size);
    if (state.thread_index() == 0)
    {
        // Only after the join is the reader done with g_Ring, so the flag, the join and the delete
        // must keep this order.
        g_RingStop = true;
        g_RingReader.join();
        delete g_Ring;
        g_Ring = nullptr;
    }
}
BENCHMARK(BM_EventQueueRingThroughput)->Arg(16)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();

std::mutex g_RefRingMutex;
std::deque<std::string> g_RefRing;

void BM_RefMutexDequeRecordThroughput(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    if (state.thread_index() == 0)
    {
        g_RingStop = false;
        g_RingReader = std::thread([] {
            while (true)
            {
                std::string record;
                {
                    std::lock_guard<std::mutex> lock(g_RefRingMutex);
                    // The flag is looked at only when the deque is empty, and under the same lock,
                    // so everything queued is taken before the reader returns.
                    if (!g_RefRing.empty())
                    {
                        record = std::move(g_RefRing.front());
                        g_RefRing.pop_front();
                    }
                    else if (g_RingStop.load())
                        return;
                }
                // Payloads hold at least 16 characters, so an empty string here means nothing was
                // taken. The lock is already released when the thread yields.
                if (record.empty())
                    std::this_thread::yield();
                benchmark::DoNotOptimize(record.data());
            }
        });
    }
    std::string payload(size, 'Z');
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(g_RefRingMutex);
        // The copy of the payload, with any allocation it needs, happens under the lock. The deque
        // has no size limit, so writers don't wait for space as they do with the ring.
        g_RefRing.push_back(payload);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    if (state.thread_index() == 0)
    {
        g_RingStop = true;
        g_RingReader.join();
        g_RefRing.clear();
    }
}
BENCHMARK(BM_RefMutexDequeRecordThroughput)->Arg(16)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();
}
