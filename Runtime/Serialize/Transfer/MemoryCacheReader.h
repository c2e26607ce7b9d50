#pragma once
// Memory sources and sinks of the cached streams (256-byte blocks). Each is
// used by one thread at a time; the arrays they work on are the caller's. A
// reader opened on a byte-array source reads its data in place as one
// block (see CacheReaderBase::ContiguousData).
#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/CachedWriter.h"

#include <vector>

inline constexpr size_t kMemoryCacheBlockSize = 256;

class ByteArrayCacheReader : public CacheReaderBase
{
public:
    explicit ByteArrayCacheReader(const SerializeByteArray& array) : m_Data(array.data()), m_Size(array.size()) {}
    ByteArrayCacheReader(const void* data, size_t size) : m_Data(static_cast<const UInt8*>(data)), m_Size(size) {}

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override;
    void ReleaseBlock(size_t) override { --m_LockCount; }
    size_t BlockSize() const override { return kMemoryCacheBlockSize; }
    const UInt8* ContiguousData() const override { return m_Data; }
    const char* PathName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_Size; }
    void* GetAddressOfMemory() override { return const_cast<UInt8*>(m_Data); }
    int GetLockCount() const { return m_LockCount; }

private:
    const UInt8* m_Data;
    size_t m_Size;
    int m_LockCount = 0;
};

class ByteArrayCacheWriter : public CacheWriterBase
{
public:
    explicit ByteArrayCacheWriter(SerializeByteArray& array) : m_Array(array), m_KeepCapacity(array.capacity() != 0) {}

    // Sizes the array to what was written. An array that came without
    // capacity is then trimmed to it; one that came with capacity keeps what
    // it has, so a caller writing into the same array again does not regrow it.
    bool Finish(size_t size) override;
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override;
    void ReleaseBlock(size_t) override { --m_LockCount; }
    size_t BlockSize() const override { return kMemoryCacheBlockSize; }
    const char* PathName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_Array.size(); }
    void* GetAddressOfMemory() override { return m_Array.data(); }

private:
    SerializeByteArray& m_Array;
    bool m_KeepCapacity;
    int m_LockCount = 0;
};

// Writer into a list of 256-byte blocks allocated as the stream grows; read
// back with PagedMemoryCacheReader over GetBlocks().
class PagedMemoryCacheWriter : public CacheWriterBase
{
public:
    explicit PagedMemoryCacheWriter(MemLabelId label, size_t reservedBlocks = 0);
    ~PagedMemoryCacheWriter() override;
    PagedMemoryCacheWriter(const PagedMemoryCacheWriter&) = delete;
    PagedMemoryCacheWriter& operator=(const PagedMemoryCacheWriter&) = delete;

    // Records the size and keeps exactly the blocks it needs.
    bool Finish(size_t size) override;
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override;
    void ReleaseBlock(size_t) override { --m_LockCount; }
    size_t BlockSize() const override { return kMemoryCacheBlockSize; }
    const char* PathName() const override { return "none"; }
    size_t Length() const override { return m_Size; }
    void* GetAddressOfMemory() override { return m_Blocks.empty() ? nullptr : m_Blocks[0]; }

    UInt8* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }

private:
    void ResizeBlocks(size_t count);

    MemLabelId m_Label;
    std::vector<UInt8*> m_Blocks;
    size_t m_Size = 0;
    int m_LockCount = 0;
};

// Reader over a list of equally sized memory blocks (the last may be short).
class PagedMemoryCacheReader : public CacheReaderBase
{
public:
    PagedMemoryCacheReader(UInt8* const* blocks, size_t totalSize, size_t blockSize)
        : m_Blocks(blocks), m_Size(totalSize), m_BlockSize(blockSize)
    {
    }

    void ReadUncached(void* destination, size_t position, size_t size) override { ReadThroughBlocks(*this, destination, position, size); }
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override;
    void ReleaseBlock(size_t) override {}
    size_t BlockSize() const override { return m_BlockSize; }
    const char* PathName() const override { return "none"; }
    size_t Length() const override { return m_Size; }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    UInt8* const* m_Blocks;
    size_t m_Size;
    size_t m_BlockSize;
};
