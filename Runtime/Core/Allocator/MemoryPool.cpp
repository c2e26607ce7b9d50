#include "Runtime/Core/Allocator/MemoryPool.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"

#include <cstdio>
#include <vector>

namespace
{
using StaticPoolList = std::vector<MemoryPool*, stl_allocator<MemoryPool*, MemLabelIdentifier::kMemPoolAlloc, 16>>;
StaticPoolList* s_StaticPools = nullptr;

InitAndCleanupRegistration s_MemoryPoolRegistration(ProcessStatic::MemoryPools, &MemoryPool::StaticInitialize, &MemoryPool::StaticDestroy);

inline void* NextOf(void* block) { return *static_cast<void**>(block); }
inline void SetNext(void* block, void* next) { *static_cast<void**>(block) = next; }
}

MemoryPool::MemoryPool(bool, const char*, int blockSize, int allocatorSize, MemLabelId label, int bubbleAlignment)
    : m_Bubbles(label), m_BubbleAlignment(bubbleAlignment), m_AllocLabel(label)
{
    m_BlockSize = blockSize < kMinBlockSize ? kMinBlockSize : blockSize;
    // A bubble holds at least one block, so carving never writes before it.
    int bubble = allocatorSize < m_BlockSize ? m_BlockSize : allocatorSize;
    m_BubbleSize = (bubble + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool() { DeallocateAll(); }

void* MemoryPool::Allocate() { return Allocate(static_cast<size_t>(m_BlockSize)); }

void* MemoryPool::Allocate(size_t amount)
{
    if (amount > static_cast<size_t>(m_BlockSize))
    {
        char message[160];
        snprintf(message, sizeof(message), "requested larger amount than block size! requested: %d, blocksize: %d",
                 static_cast<int>(amount), m_BlockSize);
        VELKA_ERROR_RETURN(message, nullptr);
    }
    if (m_HeadOfFreeList == nullptr)
    {
        AllocNewBubble();
        if (m_HeadOfFreeList == nullptr)
            return nullptr;
    }
    void* block = m_HeadOfFreeList;
    VELKA_UNPOISON_MEMORY(block, m_BlockSize);
    m_HeadOfFreeList = NextOf(block);
    return block;
}

void MemoryPool::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    SetNext(ptr, m_HeadOfFreeList);
    m_HeadOfFreeList = ptr;
    VELKA_POISON_MEMORY(static_cast<char*>(ptr) + sizeof(void*), m_BlockSize - sizeof(void*));
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateMemoryAutomatically)
        return;
    char* bubble =
        static_cast<char*>(malloc_internal(m_BubbleSize, m_BubbleAlignment, m_AllocLabel, kAllocateOptionNone, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("out of memory!");
    }
    size_t before = m_Bubbles.size();
    m_Bubbles.push_back(bubble);
    if (m_Bubbles.size() == before)
    {
        free_alloc_internal(bubble, m_AllocLabel);
        VELKA_ERROR_RETURN_VOID("out of memory!");
    }
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i)
        SetNext(bubble + i * m_BlockSize, bubble + (i + 1) * m_BlockSize);
    SetNext(bubble + (m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
    for (int i = 0; i < m_BlocksPerBubble; ++i)
        VELKA_POISON_MEMORY(bubble + i * m_BlockSize + sizeof(void*), m_BlockSize - sizeof(void*));
    // Bytes past the last whole block are never handed out.
    VELKA_POISON_MEMORY(bubble + m_BlocksPerBubble * m_BlockSize, m_BubbleSize - m_BlocksPerBubble * m_BlockSize);
}

void MemoryPool::PreallocateMemory(int size)
{
    int n = size / (m_BlocksPerBubble * m_BlockSize);
    if (n < 0)
        return;
    bool automatic = m_AllocateMemoryAutomatically;
    m_AllocateMemoryAutomatically = true;
    for (int i = 0; i <= n; ++i)
        AllocNewBubble();
    m_AllocateMemoryAutomatically = automatic;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        free_alloc_internal(bubble, m_AllocLabel);
    m_Bubbles = dynamic_array<void*>(m_AllocLabel);
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::StaticInitialize(void*)
{
    if (s_StaticPools == nullptr)
        s_StaticPools = VELKA_NEW(StaticPoolList, kMemPoolAlloc)();
}

void MemoryPool::StaticDestroy(void*)
{
    if (s_StaticPools == nullptr)
        return;
    for (MemoryPool* pool : *s_StaticPools)
        VELKA_DELETE(pool, kMemPoolAlloc);
    VELKA_DELETE(s_StaticPools, kMemPoolAlloc);
    s_StaticPools = nullptr;
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    // A pool registered before the init callbacks ran still gets destroyed.
    StaticInitialize(nullptr);
    s_StaticPools->push_back(pool);
}
