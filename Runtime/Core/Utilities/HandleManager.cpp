/*
 * Hands out generational handles from a growing table whose free entries form a linked list inside
 * the table itself. The low 24 bits of an entry hold its own index while in use and the next free
 * index otherwise; the top 8 bits keep the generation across both states.
 */
#include "Runtime/Core/Utilities/HandleManager.h"

#include "Runtime/Core/Logging/LogAssert.h"

HandleManager::HandleManager(MemLabelId label) : m_Label(label)
{
    Grow();
    // This value differs from index 0 and from handle 0, so FreeIndex and IsValid both reject
    // them.
    m_Entries[0] = kIndexMask; // reserved, never handed out
    m_Size = 1;
    m_FreeHead = 1;
}

HandleManager::~HandleManager()
{
    VELKA_FREE(m_Label, m_Entries);
    m_Entries = nullptr;
    m_Size = m_Capacity = 0;
    m_FreeHead = -1;
}

void HandleManager::Grow()
{
    uint32_t capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    m_Entries = static_cast<uint32_t*>(VELKA_REALLOC_ALIGNED(m_Label, m_Entries, sizeof(uint32_t) * capacity, 4));
    m_Capacity = capacity;
}

uint32_t HandleManager::AllocateHandle()
{
    // A head equal to m_Size means no freed entry is left. The new entry links to the index after
    // itself, so taking it restores that state.
    if (static_cast<uint32_t>(m_FreeHead) == m_Size)
    {
        AssertMsg(m_Size < kIndexMask, "HandleManager: no more than 16777214 handles can be live");
        if (m_Size == m_Capacity)
            Grow();
        m_Entries[m_Size] = m_Size + 1;
        ++m_Size;
    }
    uint32_t index = static_cast<uint32_t>(m_FreeHead);
    uint32_t entry = m_Entries[index];
    m_FreeHead = static_cast<int>(entry & kIndexMask);
    // The first handle for index 1 is 0x01000001; after a free, the next one for it is 0x02000001.
    // Generation 255 wraps to 0.
    uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFF;
    m_Entries[index] = index | generation << kGenerationShift;
    return m_Entries[index];
}

void HandleManager::FreeIndex(uint32_t index)
{
    index &= kIndexMask;
    // An entry in use holds its own index; anything else is free (or the
    // reserved entry 0). Linking it in again would make a cycle.
    if (index >= m_Size || (m_Entries[index] & kIndexMask) != index)
    {
        AssertMsg(false, "HandleManager: freeing an index that is not in use");
        return;
    }
    // The generation bits must stay, since the next allocation counts on from them.
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | static_cast<uint32_t>(m_FreeHead);
    m_FreeHead = static_cast<int>(index);
}

bool HandleManager::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < m_Size && m_Entries[index] == handle;
}

void HandleManager::FreeAll()
{
    for (uint32_t i = 1; i < m_Size; ++i)
        if ((m_Entries[i] & kIndexMask) == i)
            FreeIndex(i);
}
