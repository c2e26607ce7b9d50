#pragma once
// Every allocation of the navigation core goes through these five hooks. By
// default they allocate under kMemAI (kMemTempAlloc for the temporary pair),
// aligned to 16. SetNavAllocators replaces all five at once; call it only
// while no navigation object is alive, on the main thread. A hook may fail by
// returning null; the core then refuses the operation and keeps its state.
#include <cstddef>

typedef void* (*NavAllocFunction)(size_t size);
typedef void (*NavFreeFunction)(void* pointer);
typedef void* (*NavReallocFunction)(void* pointer, size_t size);

struct NavAllocators
{
    NavAllocFunction alloc;
    NavFreeFunction free;
    NavAllocFunction allocTemp;
    NavFreeFunction freeTemp;
    NavReallocFunction realloc;
};

// Installs the given hooks; null restores the defaults.
void SetNavAllocators(const NavAllocators* allocators);

void* NavAlloc(size_t size);
void NavFree(void* pointer);
void* NavAllocTemp(size_t size);
void NavFreeTemp(void* pointer);
void* NavRealloc(void* pointer, size_t size);
