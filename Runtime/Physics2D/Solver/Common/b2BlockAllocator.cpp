/*
 * Serves small blocks by rounding each request up to a size class through a byte lookup table,
 * then popping that class's free list. When the list is empty, Allocate cuts a new chunk into
 * linked blocks; Free pushes a block back onto the list its size selects. Two counters per class
 * decide when Allocate sorts the list first. The lookup table is shared by all allocators and
 * filled by the first constructor, so the static size queries give real answers only after one
 * allocator has been built.
 */
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <algorithm>
#include <cstring>
#include <functional>

struct b2Block
{
    // The link occupies the first bytes of a free block, so freeing a block overwrites the start
    // of what its owner stored there.
    b2Block* next;
};

namespace
{
constexpr int32_t s_blockSizes[b2_blockSizes] = {16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};
uint8_t s_blockSizeLookup[b2_maxBlockSize + 1];
bool s_blockSizeLookupInitialized = false;
}

b2BlockAllocator::b2BlockAllocator()
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk))));
    std::memset(m_chunks, 0, static_cast<size_t>(m_chunkSpace) * sizeof(b2Chunk));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    std::memset(m_usedCounts, 0, sizeof(m_usedCounts));
    std::memset(m_unsortedFrees, 0, sizeof(m_unsortedFrees));

    if (!s_blockSizeLookupInitialized)
    {
        int32_t j = 0;
        for (int32_t i = 1; i <= b2_maxBlockSize; ++i)
        {
            // One step per size is enough because both sequences rise: 17 exceeds 16 and moves j
            // to 1, which then holds up to 32.
            if (i > s_blockSizes[j])
                ++j;
            s_blockSizeLookup[i] = static_cast<uint8_t>(j);
        }
        s_blockSizeLookupInitialized = true;
    }
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    b2Free(m_chunks);
}

int32_t b2BlockAllocator::GetSizeClass(int32_t size) { return s_blockSizeLookup[size]; }

int32_t b2BlockAllocator::GetBlockSize(int32_t sizeClass) { return s_blockSizes[sizeClass]; }

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);

    const int32_t index = s_blockSizeLookup[size];
    // Both conditions must hold: 300 frees with 200 blocks in use sort the list, 300 frees with
    // 400 in use do not.
    if (m_unsortedFrees[index] >= b2_freeListSortMinimum && m_unsortedFrees[index] > m_usedCounts[index])
        SortFreeList(index);
    ++m_usedCounts[index];
    if (b2Block* block = m_freeLists[index])
    {
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk))));
        std::memcpy(m_chunks, oldChunks, static_cast<size_t>(m_chunkCount) * sizeof(b2Chunk));
        std::memset(m_chunks + m_chunkCount, 0, static_cast<size_t>(b2_chunkArrayIncrement) * sizeof(b2Chunk));
        b2Free(oldChunks);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(b2Alloc(b2_chunkSize));
    const int32_t blockSize = s_blockSizes[index];
    chunk->blockSize = blockSize;
    // Division rounds down, so a chunk may end in unused bytes: 96-byte blocks give 170 per chunk
    // and leave 64 bytes over.
    const int32_t blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;

    // The first block goes to the caller, so the list starts at the second.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }
    // A size from another class would put the block on the wrong list and skew both classes'
    // counters.
    const int32_t index = s_blockSizeLookup[size];
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
    --m_usedCounts[index];
    ++m_unsortedFrees[index];
}

void b2BlockAllocator::SortFreeList(int32_t index)
{
    m_unsortedFrees[index] = 0;
    int32_t count = 0;
    for (const b2Block* block = m_freeLists[index]; block != nullptr; block = block->next)
        ++count;
    if (count < 2)
        return;
    auto** blocks = static_cast<b2Block**>(b2Alloc(count * static_cast<int32_t>(sizeof(b2Block*))));
    int32_t i = 0;
    for (b2Block* block = m_freeLists[index]; block != nullptr; block = block->next)
        blocks[i++] = block;
    // std::less orders pointers from different chunks, which the built-in comparison does not
    // promise.
    std::sort(blocks, blocks + count, std::less<b2Block*>());
    for (i = 0; i + 1 < count; ++i)
        blocks[i]->next = blocks[i + 1];
    blocks[count - 1]->next = nullptr;
    m_freeLists[index] = blocks[0];
    b2Free(blocks);
}
