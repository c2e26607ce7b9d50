#pragma once
// An allocator that counts its calls, for tests that install it under a
// custom memory label and check which operations allocate; and the number of
// allocations alive in every allocator of the memory manager.
#include <cstdlib>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

struct CountingAllocator : BaseAllocator
{
    int allocations = 0;
    int deallocations = 0;
    CountingAllocator() : BaseAllocator("COUNTING") {}
    void* Allocate(size_t size, int alignment) override
    {
        ++allocations;
        return std::aligned_alloc(size_t(alignment), (size + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment));
    }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void* p) override
    {
        ++deallocations;
        std::free(p);
    }
    bool TryDeallocate(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

inline int LiveAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    int live = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        live += manager.GetRegisteredAllocator(i)->GetNumberOfAllocations();
    return live;
}
