// Runs a fixed number of random 16..256-byte alloc+free pairs (at most 1,024
// live blocks, each written at both ends) through one heap, for instruction
// counts: run it under callgrind with two pair counts and divide the
// difference. With "scratch" the pairs are the scratch pattern instead: eight
// blocks allocated, then freed newest first (the engine under kMemTempAlloc).
// References that use initial-exec TLS need
// GLIBC_TUNABLES=glibc.rtld.optional_static_tls=65536 in the environment.
//   VelkaMemoryPairsDriver engine|glibc|jemalloc|mimalloc <pairs> [scratch]
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <vector>

namespace
{
using MallocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);

void* EngineMalloc(size_t n) { return malloc_internal(n, 16, kMemDefault, kAllocateOptionNone, "", 0); }
void EngineFree(void* p) { free_alloc_internal(p, kMemDefault); }
void* EngineTempMalloc(size_t n) { return malloc_internal(n, 16, kMemTempAlloc, kAllocateOptionNone, "", 0); }
void EngineTempFree(void* p) { free_alloc_internal(p, kMemTempAlloc); }

bool OpenReference(const char* path, MallocFn& m, FreeFn& f)
{
    void* lib = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (lib == nullptr)
        return false;
    m = reinterpret_cast<MallocFn>(dlsym(lib, "malloc"));
    f = reinterpret_cast<FreeFn>(dlsym(lib, "free"));
    return m && f;
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s engine|glibc|jemalloc|mimalloc <pairs>\n", argv[0]);
        return 2;
    }
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetMemoryManager().ThreadInitialize(0);

    MallocFn heapMalloc = &EngineMalloc;
    FreeFn heapFree = &EngineFree;
    const char* which = argv[1];
    const char* path = nullptr;
    if (strcmp(which, "glibc") == 0)
    {
        heapMalloc = &malloc;
        heapFree = &free;
    }
    else if (strcmp(which, "jemalloc") == 0 || strcmp(which, "mimalloc") == 0)
    {
#ifdef VELKA_JEMALLOC_PATH
        if (which[0] == 'j')
            path = VELKA_JEMALLOC_PATH;
#endif
#ifdef VELKA_MIMALLOC_PATH
        if (which[0] == 'm')
            path = VELKA_MIMALLOC_PATH;
#endif
        if (!OpenReference(path, heapMalloc, heapFree))
        {
            fprintf(stderr, "%s could not be opened\n", which);
            return 1;
        }
    }
    else if (strcmp(which, "engine") != 0)
    {
        fprintf(stderr, "unknown heap %s\n", which);
        return 2;
    }

    constexpr int kTable = 4096;
    constexpr int kLive = 1024;
    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> sizeDist(16, 256);
    std::uniform_int_distribution<int> slotDist(0, kLive - 1);
    std::vector<size_t> sizes(kTable);
    std::vector<int> slots(kTable);
    for (int i = 0; i < kTable; ++i)
    {
        sizes[i] = sizeDist(rng);
        slots[i] = slotDist(rng);
    }
    // Warm-up: every slot live once, so the counted pairs run in steady state.
    std::vector<void*> live(kLive);
    for (int i = 0; i < kLive; ++i)
        live[i] = heapMalloc(sizes[i % kTable]);

    long pairs = atol(argv[2]);
    unsigned sum = 0;
    if (argc > 3 && strcmp(argv[3], "scratch") == 0)
    {
        if (heapMalloc == &EngineMalloc)
        {
            heapMalloc = &EngineTempMalloc;
            heapFree = &EngineTempFree;
        }
        for (long i = 0; i < pairs / 8; ++i)
        {
            void* blocks[8];
            for (int k = 0; k < 8; ++k)
            {
                blocks[k] = heapMalloc(sizes[(i * 8 + k) % kTable]);
                sum += static_cast<unsigned>(reinterpret_cast<uintptr_t>(blocks[k]) >> 4);
            }
            for (int k = 7; k >= 0; --k)
                heapFree(blocks[k]);
        }
        for (void* p : live)
            heapFree(p);
        printf("%s %ld scratch pairs (%u)\n", which, pairs, sum & 1);
        return 0;
    }
    for (long i = 0; i < pairs; ++i)
    {
        int k = static_cast<int>(i % kTable);
        heapFree(live[slots[k]]);
        size_t n = sizes[k];
        auto* p = static_cast<char*>(heapMalloc(n));
        p[0] = 1;
        p[n - 1] = 2;
        live[slots[k]] = p;
        sum += static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) >> 4);
    }
    for (void* p : live)
        heapFree(p);
    printf("%s %ld pairs (%u)\n", which, pairs, sum & 1);
    return 0;
}
