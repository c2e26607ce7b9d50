// Start-up implementation of the allocation entry points over the C heap.
// The memory manager replaces this file with routing through its allocators.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
const char* const kMemLabelNames[] = {
#define VELKA_MEM_LABEL(Name) #Name,
#include "Runtime/Core/Allocator/MemLabelList.h"
#undef VELKA_MEM_LABEL
};
static_assert(sizeof(kMemLabelNames) / sizeof(kMemLabelNames[0]) == kMemLabelCount);

size_t RoundAlignment(size_t alignment) { return ((alignment - 1) | 15) + 1; }
}

const char* GetMemLabelName(MemLabelId label)
{
    return label.IsCustom() ? "Custom" : kMemLabelNames[label.identifier];
}

void* malloc_internal(size_t size, size_t alignment, MemLabelId, int, const char*, int)
{
    void* p = nullptr;
    if (posix_memalign(&p, RoundAlignment(alignment), size ? size : 1) != 0)
        return nullptr;
    return p;
}

void* calloc_internal(size_t count, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    void* p = malloc_internal(count * size, alignment, label, options, file, line);
    if (p)
        memset(p, 0, count * size);
    return p;
}

void* realloc_internal(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (ptr == nullptr)
        return malloc_internal(size, alignment, label, options, file, line);
    if (size == 0)
    {
        free(ptr);
        return nullptr;
    }
    void* p = malloc_internal(size, alignment, label, options, file, line);
    if (p)
    {
        size_t old = malloc_usable_size(ptr);
        memcpy(p, ptr, old < size ? old : size);
        free(ptr);
    }
    return p;
}

void free_alloc_internal(void* ptr, MemLabelId)
{
    free(ptr);
}

void* operator new(size_t size, MemLabelId label, bool, int alignment, const char* file, int line)
{
    return malloc_internal(size, static_cast<size_t>(alignment), label, kAllocateOptionNone, file, line);
}

void operator delete(void* ptr, MemLabelId label, bool, int, const char*, int) noexcept
{
    free_alloc_internal(ptr, label);
}
