#pragma once
// The two stores of animation blobs. ChainedBlobAllocator keeps a clip's,
// controller's or avatar's blob: structures are carved from a chain of
// 4,096-byte kMemAnimation blocks (larger requests get a block of their own)
// and everything is freed as a whole with the allocator. RuntimeAllocator
// gives each request its own allocation, freed one by one, for the run-time
// blobs of an animator or playable. Neither fills memory with zeros.
// Threading: one thread at a time per allocator.
#include <cstddef>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class ChainedBlobAllocator final : public BlobAllocator
{
public:
    static constexpr size_t kBlockSize = 4096;

    ChainedBlobAllocator() = default;
    ChainedBlobAllocator(const ChainedBlobAllocator&) = delete;
    ChainedBlobAllocator& operator=(const ChainedBlobAllocator&) = delete;
    ~ChainedBlobAllocator() { Reset(); }

    void* Allocate(size_t size, size_t alignment) override;
    // Starts a block whose data holds n bytes (exactly n for the first block,
    // at least the block size after it), so a blob of known size is contiguous.
    void Reserve(size_t n);
    // Single structures are never given back; Reset frees the chain.
    void Deallocate(void*) override {}
    void Reset();
    size_t GetBlockCount() const { return m_BlockCount; }
    // Bytes the blocks hold for data, used or not.
    size_t GetCapacity() const
    {
        size_t total = 0;
        for (const Block* block = m_Head; block != nullptr; block = block->next)
            total += block->capacity;
        return total;
    }

private:
    struct Block
    {
        Block* next;
        size_t capacity;
        size_t used;
    };
    void AppendBlock(size_t capacity);

    Block* m_Head = nullptr;
    size_t m_BlockCount = 0;
};

class RuntimeAllocator final : public BlobAllocator
{
public:
    explicit RuntimeAllocator(MemLabelId label = MemLabelId(MemLabelIdentifier::kMemAnimation)) : m_Label(label) {}
    RuntimeAllocator(const RuntimeAllocator&) = delete;
    RuntimeAllocator& operator=(const RuntimeAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* p) override;

private:
    MemLabelId m_Label;
};

// count value-initialised T from the allocator, at least 4-aligned; null for
// none. FreeBlobBlock gives them back.
template<class T>
T* NewBlobBlock(BlobAllocator& allocator, UInt32 count)
{
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

inline void FreeBlobBlock(BlobAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}
