/*
 * Gives each allocator an identifier counted up from 1, and builds TryDeallocate from the
 * subclass's Contains and Deallocate.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"

namespace
{
std::atomic<uint32_t> s_AllocatorIdentifiers{0};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_AllocatorIdentifiers.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}
