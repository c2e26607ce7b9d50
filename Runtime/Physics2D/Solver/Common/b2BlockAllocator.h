#pragma once
// Small-object allocator of one world: fourteen size classes up to 640 bytes
// carved from 16384-byte chunks; larger requests go to b2Alloc. Chunk memory
// goes back to the heap only in the destructor. Main thread only; Free trusts
// the size it is given (the size passed to Allocate). A freed block comes
// back first; once a class has had more blocks freed than it has in use
// (a scene torn down), its free list is put back in address order, so that
// the objects made next lie in the order they are made, not scattered.
#include <cstdint>

inline constexpr int32_t b2_chunkSize = 16 * 1024;
inline constexpr int32_t b2_maxBlockSize = 640;
inline constexpr int32_t b2_blockSizes = 14;
inline constexpr int32_t b2_chunkArrayIncrement = 128;
// Fewer frees than this never reorder a free list.
inline constexpr int32_t b2_freeListSortMinimum = 256;

struct b2Block;

struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p, int32_t size);

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }
    const b2Chunk* GetChunks() const { return m_chunks; }

    // The class index (0..13) serving a request of 1..640 bytes.
    static int32_t GetSizeClass(int32_t size);
    static int32_t GetBlockSize(int32_t sizeClass);

private:
    void SortFreeList(int32_t index);

    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    b2Block* m_freeLists[b2_blockSizes];
    // Per class: blocks handed out and not freed, and frees since the
    // class's free list was last put in address order.
    int32_t m_usedCounts[b2_blockSizes];
    int32_t m_unsortedFrees[b2_blockSizes];
};
