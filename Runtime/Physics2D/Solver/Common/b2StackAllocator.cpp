#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cstdio>

b2StackAllocator::b2StackAllocator() : m_index(0), m_allocation(0), m_maxAllocation(0), m_entries(), m_entryCount(0) {}

b2StackAllocator::~b2StackAllocator()
{
    // Blocks still live belong to a caller that broke the LIFO contract; give
    // heap ones back rather than leak them.
    while (m_entryCount > 0)
    {
        b2StackEntry& e = m_entries[--m_entryCount];
        if (e.usedMalloc)
            b2Free(e.data);
    }
}

void* b2StackAllocator::Allocate(int32_t size)
{
    // A 33rd live block would be written past the entry array.
    if (m_entryCount >= b2_maxStackEntries)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "b2StackAllocator: %d live allocations already, cannot allocate %d more bytes",
                      static_cast<int>(m_entryCount), static_cast<int>(size));
        VELKA_FATAL(message);
    }
    if (size < 0)
        size = 0;

    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    if (m_index + size > b2_stackSize)
    {
        entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }

    m_allocation += size;
    if (m_allocation > m_maxAllocation)
        m_maxAllocation = m_allocation;
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    if (m_entryCount <= 0 || m_entries[m_entryCount - 1].data != p)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "b2StackAllocator: free out of order (%d live allocations, last of %d bytes)",
                      static_cast<int>(m_entryCount), m_entryCount > 0 ? static_cast<int>(m_entries[m_entryCount - 1].size) : 0);
        VELKA_FATAL(message);
    }
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    if (entry->usedMalloc)
        b2Free(p);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
