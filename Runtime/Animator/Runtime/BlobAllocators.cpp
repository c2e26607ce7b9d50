/*
 * Provides two ways to hand out memory: ChainedBlobAllocator advances an offset through the newest
 * block of a chain and frees everything together in Reset, while RuntimeAllocator makes a separate
 * heap allocation per call, freed one by one.
 */
#include "Runtime/Animator/Runtime/BlobAllocators.h"

#include <cstdint>

namespace
{
constexpr size_t kChainHeader = 64;

// Needs a power-of-two alignment: 70 aligned to 16 gives 80.
size_t AlignBlobOffset(size_t offset, size_t alignment) { return (offset + alignment - 1) & ~(alignment - 1); }
} // namespace

void* ChainedBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Head != nullptr)
    {
        uintptr_t base = reinterpret_cast<uintptr_t>(m_Head) + kChainHeader;
        // Aligns the absolute address, not the offset, because the data start is only sure to be
        // 64-byte aligned.
        size_t at = AlignBlobOffset(base + m_Head->used, alignment) - base;
        if (at <= m_Head->capacity && size <= m_Head->capacity - at)
        {
            m_Head->used = at + size;
            return reinterpret_cast<void*>(base + at);
        }
    }
    // The header keeps the data 64-byte aligned; wider alignments pad inside.
    size_t capacity = size + (alignment > kChainHeader ? alignment : 0);
    if (capacity < kBlockSize - kChainHeader)
        capacity = kBlockSize - kChainHeader;
    AppendBlock(capacity);
    // Recurses once, as the new block holds size plus the worst padding.
    return Allocate(size, alignment);
}

void ChainedBlobAllocator::Reserve(size_t n)
{
    if (n == 0)
        return;
    // Only later blocks are raised to the minimum; a first Reserve(100) gets exactly 100 bytes.
    if (m_Head != nullptr && n < kBlockSize - kChainHeader)
        n = kBlockSize - kChainHeader;
    AppendBlock(n);
}

void ChainedBlobAllocator::AppendBlock(size_t capacity)
{
    void* memory = VELKA_MALLOC_ALIGNED(MemLabelId(MemLabelIdentifier::kMemAnimation), kChainHeader + capacity, kChainHeader);
    Block* block = static_cast<Block*>(memory);
    block->next = m_Head;
    block->capacity = capacity;
    block->used = 0;
    m_Head = block;
    ++m_BlockCount;
}

void ChainedBlobAllocator::Reset()
{
    while (m_Head != nullptr)
    {
        Block* next = m_Head->next;
        VELKA_FREE(MemLabelId(MemLabelIdentifier::kMemAnimation), m_Head);
        m_Head = next;
    }
    m_BlockCount = 0;
}

void* RuntimeAllocator::Allocate(size_t size, size_t alignment)
{
    return VELKA_MALLOC_ALIGNED(m_Label, size == 0 ? 1 : size, alignment < 16 ? 16 : alignment);
}

void RuntimeAllocator::Deallocate(void* p)
{
    if (p != nullptr)
        VELKA_FREE(m_Label, p);
}
