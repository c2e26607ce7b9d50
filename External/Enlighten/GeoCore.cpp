// The runtime's allocator and its observer; see GeoCore.h.
#include "External/Enlighten/GeoCore.h"

#include <atomic>

namespace Geo
{
namespace
{
// Both pointers are stored with release and loaded with acquire, so a thread that sees a new one
// also sees what was written before it was set.
std::atomic<AnsiAllocator::NameObserver> s_NameObserver{nullptr};
std::atomic<AnsiAllocator*> s_Allocator{nullptr};

AnsiAllocator& FallbackAllocator()
{
    static AnsiAllocator allocator(kMemGI);
    return allocator;
}
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char* name)
{
    // Loaded once, so clearing the observer meanwhile cannot turn the call into one through null.
    // It is told the requested size and alignment, before the adjustment below.
    if (AnsiAllocator::NameObserver observer = s_NameObserver.load(std::memory_order_acquire))
        observer(name, size, alignment);
    // A request of size 0 and alignment 4 goes out as 1 byte aligned to 16.
    return malloc_internal(size == 0 ? 1 : size, alignment < 16 ? 16 : alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                           __LINE__);
}

void AnsiAllocator::Free(void* block, const char*)
{
    if (block != nullptr)
        free_alloc_internal(block, m_Label);
}

void AnsiAllocator::SetNameObserver(NameObserver observer) { s_NameObserver.store(observer, std::memory_order_release); }

void SetMemoryAllocator(AnsiAllocator* allocator) { s_Allocator.store(allocator, std::memory_order_release); }

AnsiAllocator* GetMemoryAllocator()
{
    AnsiAllocator* allocator = s_Allocator.load(std::memory_order_acquire);
    return allocator != nullptr ? allocator : &FallbackAllocator();
}

void* GeoAlignedMalloc(size_t size, size_t alignment, const char* name) { return GetMemoryAllocator()->Allocate(size, alignment, name); }

// The allocator is looked up at the time of the free, so one installed between the two calls would
// be handed a block it did not make.
void GeoAlignedFree(void* block, const char* name) { GetMemoryAllocator()->Free(block, name); }
} // namespace Geo
