#pragma once
// Fixed-size blocks carved from large bubbles, with the free list threaded
// through the free blocks. Memory returns to the heap only when the whole pool
// is cleared or destroyed. Not thread safe: one thread at a time.
// Pools that live for the whole process register with RegisterStaticMemoryPool
// (the pool object allocated under kMemPoolAlloc) and are destroyed together
// by the StaticDestroy cleanup of the init/cleanup registry.
// Errors: an oversized request or a failed bubble is logged and yields null.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class MemoryPool
{
public:
    // Every block holds at least the free-list link.
    static constexpr int kMinBlockSize = static_cast<int>(sizeof(void*));
    static constexpr int kBubbleGranularity = 4096;

    MemoryPool(bool threadCheck, const char* name, int blockSize, int allocatorSize, MemLabelId label = kMemPoolAlloc,
               int bubbleAlignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate();
    void* Allocate(size_t amount);
    void Deallocate(void* ptr);
    void DeallocateAll();
    void PreallocateMemory(int size);
    void Reset() { m_HeadOfFreeList = nullptr; }

    MemLabelId GetAllocLabel() const { return m_AllocLabel; }
    int GetAllocatedBytes() const { return static_cast<int>(m_Bubbles.size()) * m_BlocksPerBubble * m_BlockSize; }
    int GetBubbleCount() const { return static_cast<int>(m_Bubbles.size()); }
    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    void SetAllocateAutomatically(bool value) { m_AllocateMemoryAutomatically = value; }

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);
    static void RegisterStaticMemoryPool(MemoryPool* pool);

private:
    void AllocNewBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList = nullptr;
    bool m_AllocateMemoryAutomatically = true;
    int m_BubbleAlignment;
    MemLabelId m_AllocLabel;
};
