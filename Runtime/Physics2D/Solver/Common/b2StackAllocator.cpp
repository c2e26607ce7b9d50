#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{
// Blocks from the spare start on 16 bytes, as heap blocks do.
int32_t HeapStep(int32_t size) { return (size + 15) & ~15; }
}

b2StackAllocator::b2StackAllocator()
    : m_index(0)
    , m_allocation(0)
    , m_maxAllocation(0)
    , m_entries()
    , m_entryCount(0)
    , m_spare(nullptr)
    , m_spareSize(0)
    , m_spareIndex(0)
    , m_heapAllocation(0)
    , m_heapPeak(0)
{
}

b2StackAllocator::~b2StackAllocator()
{
    // Blocks still live belong to a caller that broke the LIFO contract; give
    // heap ones back rather than leak them.
    while (m_entryCount > 0)
    {
        b2StackEntry& e = m_entries[--m_entryCount];
        if (e.usedMalloc && !e.inSpare)
            b2Free(e.data);
    }
    b2Free(m_spare);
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
    entry->inSpare = false;
    if (m_index + size > b2_stackSize)
    {
        const int32_t step = HeapStep(size);
        if (m_spareIndex + step <= m_spareSize)
        {
            entry->data = m_spare + m_spareIndex;
            entry->inSpare = true;
            m_spareIndex += step;
        }
        else
            entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedMalloc = true;
        m_heapAllocation += step;
        if (m_heapAllocation > m_heapPeak)
            m_heapPeak = m_heapAllocation;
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
    {
        const int32_t step = HeapStep(entry->size);
        if (entry->inSpare)
            m_spareIndex -= step;
        else
            b2Free(p);
        m_heapAllocation -= step;
    }
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
    if (m_entryCount != 0)
        return;
    if (m_heapPeak > m_spareSize)
    {
        // Half again the peak, so that a scene whose contacts grow a little
        // each step does not replace its spare each step.
        const int32_t grown = HeapStep(int32_t(std::min<int64_t>(int64_t(m_heapPeak) * 3 / 2, INT32_MAX - 15)));
        b2Free(m_spare);
        m_spare = static_cast<char*>(b2Alloc(grown));
        m_spareSize = m_spare != nullptr ? grown : 0;
    }
    m_heapPeak = 0;
}
