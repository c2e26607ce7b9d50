// Small-block, temporary and pool allocation through the engine, with glibc's
// malloc, jemalloc and mimalloc on the same patterns as references.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Length of the size and slot tables. Being a power of two, it divides the range of unsigned, so
// an index that wraps past 2^32 continues the sequence without a jump.
constexpr int kSizeCount = 4096;
constexpr int kLiveSlots = 64;

// The seed is fixed, so every heap gets the same sequence of requests. Both bounds are inclusive.
std::vector<size_t> MakeSizes(size_t low, size_t high)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> dist(low, high);
    std::vector<size_t> v(kSizeCount);
    for (size_t& s : v)
        s = dist(rng);
    return v;
}

const std::vector<size_t>& RandomSizes()
{
    static const std::vector<size_t> sizes = MakeSizes(16, 256);
    return sizes;
}

// Above the small-block range: the heaps behind the label.
const std::vector<size_t>& RandomMediumSizes()
{
    static const std::vector<size_t> sizes = MakeSizes(600, 4096);
    return sizes;
}

// Runs once per process, and threads that arrive meanwhile wait until it is done. The thread that
// gets here first is recorded as the main thread.
void StartEngineMemory()
{
    static bool started = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        GetMemoryManager().ThreadInitialize(0);
        return true;
    }();
    (void)started;
}

#if defined(VELKA_JEMALLOC_PATH) || defined(VELKA_MIMALLOC_PATH)
// jemalloc and mimalloc use initial-exec TLS, which a library opened with
// dlopen only gets from glibc's optional static TLS reserve: restart once
// with a larger one.
__attribute__((constructor)) void ReserveStaticTlsForReferences()
{
    // This check ends the restart: the new process inherits the variable set below and returns
    // here. Without it the program would restart itself forever.
    const char* tunables = getenv("GLIBC_TUNABLES");
    if (tunables && strstr(tunables, "optional_static_tls"))
        return;
    // The constructor takes no parameters, so the arguments are read back from the kernel, which
    // stores them one after another, each ended by a NUL.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    // Steps from one argument to the next: "prog" and "--x" start at offsets 0 and 5. The pointers
    // lead into cmdline, which must not change before execv.
    for (size_t i = 0; i < cmdline.size(); i += strlen(&cmdline[i]) + 1)
        argv.push_back(&cmdline[i]);
    // execv finds the end of the list by this null.
    argv.push_back(nullptr);
    // Replaces any existing value of the variable. It has to precede execv, which passes on the
    // current environment.
    setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=65536", 1);
    // Does not return on success. If it fails, startup simply goes on with the default reserve.
    execv("/proc/self/exe", argv.data());
}
#endif

// A reference malloc opened with local scope: the process's malloc stays glibc's.
struct ReferenceLibrary
{
    // Both pointers stay null when there is no path or the library cannot be opened, and
    // Available() tests for that.
    void* (*malloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;

    explicit ReferenceLibrary(const char* path)
    {
        if (path == nullptr)
            return;
        // The handle is never closed, because the function pointers are valid only while the
        // library stays loaded. RTLD_NOW resolves its symbols here and not during a timed call.
        if (void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL))
        {
            malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "malloc"));
            free = reinterpret_cast<void (*)(void*)>(dlsym(lib, "free"));
        }
    }
};

const ReferenceLibrary& GetJemalloc()
{
#ifdef VELKA_JEMALLOC_PATH
    static const ReferenceLibrary lib(VELKA_JEMALLOC_PATH);
#else
    // Without a configured path the library counts as absent, and its benchmarks report an error
    // instead of failing the build.
    static const ReferenceLibrary lib(nullptr);
#endif
    return lib;
}

const ReferenceLibrary& GetMimalloc()
{
#ifdef VELKA_MIMALLOC_PATH
    static const ReferenceLibrary lib(VELKA_MIMALLOC_PATH);
#else
    static const ReferenceLibrary lib(nullptr);
#endif
    return lib;
}

// The heap types share one static interface, Alloc and Free, so the benchmark templates can take
// them as a parameter with no virtual call in the timed loop.
struct EngineHeap
{
    static void* Alloc(size_t n) { return malloc_internal(n, 16, kMemDefault, kAllocateOptionNone, "", 0); }
    static void Free(void* p) { free_alloc_internal(p, kMemDefault); }
};
struct GlibcHeap
{
    // These are the process's own malloc and free, not the members of ReferenceLibrary.
    static void* Alloc(size_t n) { return malloc(n); }
    static void Free(void* p) { free(p); }
};
struct JemallocHeap
{
    // Calls through a pointer that may be null, so Available<JemallocHeap>() must have returned
    // true first. The accessor and the indirect call are part of the measured time.
    static void* Alloc(size_t n) { return GetJemalloc().malloc(n); }
    static void Free(void* p) { GetJemalloc().free(p); }
};
struct MimallocHeap
{
    static void* Alloc(size_t n) { return GetMimalloc().malloc(n); }
    static void Free(void* p) { GetMimalloc().free(p); }
};
// Differs from EngineHeap only in the label, which has to be the same in Alloc and Free.
struct EngineTemp
{
    static void* Alloc(size_t n) { return malloc_internal(n, 16, kMemTempAlloc, kAllocateOptionNone, "", 0); }
    static void Free(void* p) { free_alloc_internal(p, kMemTempAlloc); }
};

// Only the two loaded libraries can be absent. The choice is made at compile time, and for the
// engine and glibc heaps the answer is always true.
template<class Heap>
bool Available()
{
    if constexpr (std::is_same_v<Heap, JemallocHeap>)
        return GetJemalloc().malloc != nullptr;
    if constexpr (std::is_same_v<Heap, MimallocHeap>)
        return GetMimalloc().malloc != nullptr;
    return true;
}

// Steady churn: a ring of live blocks, each step frees the oldest and
// allocates a new block of a random 16..256-byte size.
template<class Heap>
void BM_SmallBlocks(benchmark::State& state)
{
    StartEngineMemory();
    if (!Available<Heap>())
    {
        // Returning here keeps the code below from calling a null function pointer.
        state.SkipWithError("reference library not found");
        return;
    }
    const std::vector<size_t>& sizes = RandomSizes();
    void* live[kLiveSlots];
    // Starts each thread at a different place in the size table, so they do not request the same
    // sizes in step: thread 7 begins at 679.
    int offset = static_cast<int>(state.thread_index()) * 97;
    for (int i = 0; i < kLiveSlots; ++i)
        live[i] = Heap::Alloc(sizes[(offset + i) % kSizeCount]);
    unsigned i = 0;
    for (auto _ : state)
    {
        // The slots were filled in order and are replaced in order, so this one always holds the
        // oldest block.
        unsigned slot = i % kLiveSlots;
        Heap::Free(live[slot]);
        void* p = Heap::Alloc(sizes[(offset + i) % kSizeCount]);
        benchmark::DoNotOptimize(p);
        *static_cast<char*>(p) = 1;
        live[slot] = p;
        ++i;
    }
    // The loop leaves every slot filled, so all 64 blocks are released here, outside the timing.
    for (void* p : live)
        Heap::Free(p);
    state.SetItemsProcessed(state.iterations());
}

constexpr int kPairLiveSlots = 1024;

// Slot order of the pair benchmark: which live block each step replaces.
const std::vector<uint16_t>& RandomSlots()
{
    // Slot numbers run from 0 to 1023 and fit in 16 bits, which keeps the table at 8 KB.
    static const std::vector<uint16_t> slots = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> dist(0, kPairLiveSlots - 1);
        std::vector<uint16_t> v(kSizeCount);
        for (uint16_t& s : v)
            s = static_cast<uint16_t>(dist(rng));
        return v;
    }();
    return slots;
}

// Random alloc+free pairs (16..256 bytes, or 600..4096 bytes for Medium) over at most 1,024 live blocks, each
// block written at both ends, so the heap's own bookkeeping next to a block
// is touched as a real caller touches it.
template<class Heap, bool Medium = false>
void BM_RandomPairs(benchmark::State& state)
{
    StartEngineMemory();
    if (!Available<Heap>())
    {
        state.SkipWithError("reference library not found");
        return;
    }
    const std::vector<size_t>& sizes = Medium ? RandomMediumSizes() : RandomSizes();
    const std::vector<uint16_t>& slots = RandomSlots();
    // Local to the call, so each thread frees only blocks it allocated itself.
    std::vector<void*> live(kPairLiveSlots, nullptr);
    unsigned i = static_cast<unsigned>(state.thread_index()) * 131;
    for (auto _ : state)
    {
        // One index picks both the slot and the size, so the whole pattern repeats every 4,096
        // steps.
        unsigned k = i % kSizeCount;
        void*& slot = live[slots[k]];
        // Slots start out null, so the first visit to each one passes a null pointer, which each
        // heap's Free has to accept.
        Heap::Free(slot);
        size_t n = sizes[k];
        auto* p = static_cast<char*>(Heap::Alloc(n));
        p[0] = 1;
        // Sizes are at least 16, so this is a different byte from p[0] and the last one inside the
        // block.
        p[n - 1] = 2;
        benchmark::DoNotOptimize(p);
        slot = p;
        ++i;
    }
    // Slots that were never picked are still null here.
    for (void* p : live)
        Heap::Free(p);
    state.SetItemsProcessed(state.iterations());
}

// Scope-lived scratch memory: eight blocks allocated, then freed newest first.
template<class Heap>
void BM_ScopedScratch(benchmark::State& state)
{
    StartEngineMemory();
    if (!Available<Heap>())
    {
        state.SkipWithError("reference library not found");
        return;
    }
    const std::vector<size_t>& sizes = RandomSizes();
    unsigned i = 0;
    for (auto _ : state)
    {
        void* blocks[8];
        for (void*& p : blocks)
        {
            // The index keeps running across iterations, so each takes the next eight sizes and
            // the sequence repeats after 512 iterations.
            p = Heap::Alloc(sizes[i++ % kSizeCount]);
            benchmark::DoNotOptimize(p);
        }
        // Freeing in reverse order is what nested scopes do, and it suits a stack-like temporary
        // allocator.
        for (int k = 7; k >= 0; --k)
            Heap::Free(blocks[k]);
    }
    // Counts blocks, not iterations, so the rate compares with the other benchmarks.
    state.SetItemsProcessed(state.iterations() * 8);
}

// Every request is 48 bytes, the block size of the pool in BM_FixedBlocks_MemoryPool, and both use
// the same slot order, so the two can be compared.
template<class Heap>
void BM_FixedBlocks(benchmark::State& state)
{
    StartEngineMemory();
    if (!Available<Heap>())
    {
        state.SkipWithError("reference library not found");
        return;
    }
    void* live[kLiveSlots];
    for (void*& p : live)
        p = Heap::Alloc(48);
    unsigned i = 0;
    for (auto _ : state)
    {
        // 7 and 64 share no factor, so 64 steps visit every slot once but not in address order of
        // the array: 0, 7, 14, and at step 10 slot 6.
        unsigned slot = (i * 7) % kLiveSlots;
        Heap::Free(live[slot]);
        live[slot] = Heap::Alloc(48);
        benchmark::DoNotOptimize(live[slot]);
        ++i;
    }
    for (void* p : live)
        Heap::Free(p);
    state.SetItemsProcessed(state.iterations());
}

void BM_FixedBlocks_MemoryPool(benchmark::State& state)
{
    StartEngineMemory();
    // The block size must cover the 48 bytes used by the reference heaps. The pool is created
    // before the timed loop, so its construction is not measured.
    MemoryPool pool(false, "bench", 48, 32 * 1024);
    void* live[kLiveSlots];
    for (void*& p : live)
        p = pool.Allocate();
    unsigned i = 0;
    for (auto _ : state)
    {
        unsigned slot = (i * 7) % kLiveSlots;
        pool.Deallocate(live[slot]);
        live[slot] = pool.Allocate();
        benchmark::DoNotOptimize(live[slot]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK_TEMPLATE(BM_SmallBlocks, EngineHeap)->Name("SmallBlocks/MainThread/engine");
BENCHMARK_TEMPLATE(BM_SmallBlocks, GlibcHeap)->Name("SmallBlocks/MainThread/glibc");
BENCHMARK_TEMPLATE(BM_SmallBlocks, JemallocHeap)->Name("SmallBlocks/MainThread/jemalloc");
// With several threads the rate is based on wall-clock time, so time spent waiting for another
// thread counts too.
BENCHMARK_TEMPLATE(BM_SmallBlocks, EngineHeap)->Name("SmallBlocks/8Threads/engine")->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SmallBlocks, GlibcHeap)->Name("SmallBlocks/8Threads/glibc")->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SmallBlocks, JemallocHeap)->Name("SmallBlocks/8Threads/jemalloc")->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, EngineHeap)->Name("RandomPairs/MainThread/engine");
BENCHMARK_TEMPLATE(BM_RandomPairs, GlibcHeap)->Name("RandomPairs/MainThread/glibc");
BENCHMARK_TEMPLATE(BM_RandomPairs, JemallocHeap)->Name("RandomPairs/MainThread/jemalloc");
BENCHMARK_TEMPLATE(BM_RandomPairs, MimallocHeap)->Name("RandomPairs/MainThread/mimalloc");
// ThreadRange doubles from the lower bound, so this runs with 4 and with 8 threads.
BENCHMARK_TEMPLATE(BM_RandomPairs, EngineHeap)->Name("RandomPairs/engine")->ThreadRange(4, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, GlibcHeap)->Name("RandomPairs/glibc")->ThreadRange(4, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, JemallocHeap)->Name("RandomPairs/jemalloc")->ThreadRange(4, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, MimallocHeap)->Name("RandomPairs/mimalloc")->ThreadRange(4, 8)->UseRealTime();
// The true argument selects the 600..4096-byte sizes. The range gives runs with 1, 2 and 4
// threads.
BENCHMARK_TEMPLATE(BM_RandomPairs, EngineHeap, true)->Name("MediumPairs/engine")->ThreadRange(1, 4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, GlibcHeap, true)->Name("MediumPairs/glibc")->ThreadRange(1, 4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, JemallocHeap, true)->Name("MediumPairs/jemalloc")->ThreadRange(1, 4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomPairs, MimallocHeap, true)->Name("MediumPairs/mimalloc")->ThreadRange(1, 4)->UseRealTime();
// The temporary label is used only with this pattern, where blocks die newest first.
BENCHMARK_TEMPLATE(BM_ScopedScratch, EngineTemp)->Name("Scratch/engine-temp");
BENCHMARK_TEMPLATE(BM_ScopedScratch, GlibcHeap)->Name("Scratch/glibc");
BENCHMARK_TEMPLATE(BM_ScopedScratch, JemallocHeap)->Name("Scratch/jemalloc");
BENCHMARK_TEMPLATE(BM_ScopedScratch, MimallocHeap)->Name("Scratch/mimalloc");
// The shared prefix before the slash lets one filter run the pool together with its references.
BENCHMARK(BM_FixedBlocks_MemoryPool)->Name("FixedBlocks48/engine-pool");
BENCHMARK_TEMPLATE(BM_FixedBlocks, GlibcHeap)->Name("FixedBlocks48/glibc");
BENCHMARK_TEMPLATE(BM_FixedBlocks, JemallocHeap)->Name("FixedBlocks48/jemalloc");
