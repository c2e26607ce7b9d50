/*
 * Presents memory to the cached streams as blocks, backed by one byte array or by a list of
 * separate blocks. Writers hand out whole blocks, grow when a higher block number is asked for,
 * and learn the true size in Finish. Readers cut the last block at the end of the data and give a
 * null range past it.
 */
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"

#include <algorithm>

// A range that reaches past the end copies nothing, not even its valid part; the whole destination
// becomes zero.
void ByteArrayCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position <= m_Size && size <= m_Size - position)
        memcpy(destination, m_Data + position, size);
    else
        memset(destination, 0, size);
}

void ByteArrayCacheReader::AcquireBlock(size_t block, UInt8** start, UInt8** end)
{
    size_t begin = block * kMemoryCacheBlockSize;
    if (begin < m_Size)
    {
        *start = const_cast<UInt8*>(m_Data) + begin;
        *end = *start + std::min(kMemoryCacheBlockSize, m_Size - begin);
    }
    else
        *start = *end = nullptr;
    // Counted for a null range as well, since ReleaseBlock lowers the count either way.
    ++m_LockCount;
}

void ByteArrayCacheWriter::AcquireBlock(size_t block, UInt8** start, UInt8** end)
{
    // Block 2 needs 3 * 256 = 768 bytes. Growing can move the array, which invalidates ranges
    // handed out earlier.
    size_t needed = (block + 1) * kMemoryCacheBlockSize;
    if (needed > m_Array.size())
    {
        if (needed > m_Array.capacity())
            m_Array.reserve(std::max(needed, m_Array.capacity() * 2));
        m_Array.resize(needed);
    }
    *start = m_Array.data() + block * kMemoryCacheBlockSize;
    *end = *start + kMemoryCacheBlockSize;
    ++m_LockCount;
}

bool ByteArrayCacheWriter::Finish(size_t size)
{
    m_Array.resize(size);
    if (!m_KeepCapacity)
        m_Array.shrink_to_fit();
    return true;
}

PagedMemoryCacheWriter::PagedMemoryCacheWriter(MemLabelId label, size_t reservedBlocks) : m_Label(label)
{
    m_Blocks.reserve(reservedBlocks);
}

PagedMemoryCacheWriter::~PagedMemoryCacheWriter() { ResizeBlocks(0); }

// Adds or frees blocks at the end of the list. Kept blocks do not move, so their ranges outlive
// growth, unlike those of the byte array.
void PagedMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        VELKA_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    if (count > m_Blocks.capacity())
        m_Blocks.reserve(std::max(count, m_Blocks.capacity() * 2));
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<UInt8*>(VELKA_MALLOC_ALIGNED(m_Label, kMemoryCacheBlockSize, 16)));
}

bool PagedMemoryCacheWriter::Finish(size_t size)
{
    m_Size = size;
    ResizeBlocks(size / kMemoryCacheBlockSize + 1);
    return true;
}

void PagedMemoryCacheWriter::AcquireBlock(size_t block, UInt8** start, UInt8** end)
{
    if (block >= m_Blocks.size())
        ResizeBlocks(block + 1);
    *start = m_Blocks[block];
    *end = *start + kMemoryCacheBlockSize;
    ++m_LockCount;
}

void PagedMemoryCacheReader::AcquireBlock(size_t block, UInt8** start, UInt8** end)
{
    // With 600 bytes in blocks of 256, block 2 starts at 512 and spans 88 bytes; block 3 starts at
    // 768 and gives null.
    size_t begin = block * m_BlockSize;
    if (begin >= m_Size)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min(m_BlockSize, m_Size - begin);
}
