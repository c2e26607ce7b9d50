/*
 * Sends each navigation allocation through one global table of hooks, which starts out as a copy
 * of the defaults and is overwritten whole by SetNavAllocators. The caller's struct is therefore
 * not referenced afterwards, and memory has to be freed under the same hooks that allocated it.
 */
#include "Runtime/Navigation/Core/NavMeshAlloc.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
void* DefaultAlloc(size_t size) { return VELKA_MALLOC_NULL(kMemAI, size); }
void DefaultFree(void* pointer) { VELKA_FREE(kMemAI, pointer); }
void* DefaultAllocTemp(size_t size) { return VELKA_MALLOC_NULL(kMemTempAlloc, size); }
void DefaultFreeTemp(void* pointer) { VELKA_FREE(kMemTempAlloc, pointer); }
void* DefaultRealloc(void* pointer, size_t size)
{
    return realloc_internal(pointer, size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

const NavAllocators kDefaults = {&DefaultAlloc, &DefaultFree, &DefaultAllocTemp, &DefaultFreeTemp, &DefaultRealloc};
NavAllocators g_Allocators = kDefaults;
} // namespace

void SetNavAllocators(const NavAllocators* allocators) { g_Allocators = allocators != nullptr ? *allocators : kDefaults; }

void* NavAlloc(size_t size) { return g_Allocators.alloc(size); }
void NavFree(void* pointer)
{
    // A replacement free hook gets no null from here; NavRealloc, in contrast, passes its pointer
    // on unchecked.
    if (pointer != nullptr)
        g_Allocators.free(pointer);
}
void* NavAllocTemp(size_t size) { return g_Allocators.allocTemp(size); }
void NavFreeTemp(void* pointer)
{
    if (pointer != nullptr)
        g_Allocators.freeTemp(pointer);
}
void* NavRealloc(void* pointer, size_t size) { return g_Allocators.realloc(pointer, size); }
