#include "Runtime/Serialize/Transfer/CachedReader.h"

#include <algorithm>

#include "Runtime/Files/FileAccessor.h"

#include "Runtime/Core/Logging/ErrorTiers.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    VELKA_ERROR_RETURN("GetAddressOfMemory called on CacheReaderBase which does not support it", nullptr);
}

void ReadThroughBlocks(CacheReaderBase& source, void* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    size_t blockSize = source.BlockSize();
    UInt8* out = static_cast<UInt8*>(destination);
    for (size_t block = position / blockSize; block <= (position + size - 1) / blockSize; ++block)
    {
        UInt8 *start, *end;
        source.AcquireBlock(block, &start, &end);
        size_t blockBegin = block * blockSize;
        size_t from = std::max(position, blockBegin);
        size_t to = std::min(position + size, blockBegin + static_cast<size_t>(end - start));
        if (start != nullptr && to > from)
            memcpy(out + (from - position), start + (from - blockBegin), to - from);
        source.ReleaseBlock(block);
    }
}

ResourceImage::ResourceImage(const char* path, bool load)
{
    if (!load)
    {
        m_Path = path;
        return;
    }
    size_t size = static_cast<size_t>(GetFileLength(path));
    if (size == 0)
        return;
    m_Data = static_cast<UInt8*>(VELKA_MALLOC_ALIGNED(kMemResource, size, 16));
    if (m_Data != nullptr && ReadFileRange(path, m_Data, 0, size))
        m_Size = size;
    else if (m_Data != nullptr)
    {
        VELKA_FREE(kMemResource, m_Data);
        m_Data = nullptr;
    }
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        VELKA_FREE(kMemResource, m_Data);
}

CachedReader::~CachedReader()
{
    if (m_Source != nullptr && m_Block != size_t(-1) && m_Pinned == nullptr)
        m_Source->ReleaseBlock(m_Block);
}

void CachedReader::LockBlock(size_t block)
{
    if (m_Block == block)
        return;
    if (m_Pinned != nullptr)
    {
        // The whole source is block 0.
        m_Block = block;
        m_CacheStart = block == 0 ? const_cast<UInt8*>(m_Pinned) : nullptr;
        m_CacheEnd = block == 0 ? m_CacheStart + m_SourceLength : nullptr;
    }
    else
    {
        if (m_Block != size_t(-1))
            m_Source->ReleaseBlock(m_Block);
        m_Block = block;
        m_Source->AcquireBlock(block, &m_CacheStart, &m_CacheEnd);
    }
    if (m_CacheStart == nullptr)
    {
        m_CacheEnd = nullptr;
        return;
    }
    // Every block, not only the first, ends at the range's maximum, so the
    // fast path can never read past the object.
    size_t blockBegin = block * m_BlockSize;
    size_t available = m_MaximumPosition > blockBegin ? m_MaximumPosition - blockBegin : 0;
    if (static_cast<size_t>(m_CacheEnd - m_CacheStart) > available)
        m_CacheEnd = m_CacheStart + available;
}

void CachedReader::Open(CacheReaderBase& source, size_t position, size_t size)
{
    if (m_Source != nullptr && m_Block != size_t(-1) && m_Pinned == nullptr)
        m_Source->ReleaseBlock(m_Block);
    m_Source = &source;
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    m_SourceLength = source.Length();
    // Reading a source in memory in place takes no block changes, and no
    // seeks between fields; an empty one has nothing to pin.
    m_Pinned = m_SourceLength != 0 ? source.ContiguousData() : nullptr;
    m_BlockSize = m_Pinned != nullptr ? m_SourceLength : source.BlockSize();
    m_OutOfBounds = false;
    m_Block = size_t(-1);
    LockBlock(position / m_BlockSize);
    m_Cache = m_CacheStart != nullptr ? m_CacheStart + position % m_BlockSize : nullptr;
    if (m_Cache > m_CacheEnd)
        m_CacheEnd = m_Cache;
    Seek(position);
}

size_t CachedReader::Close()
{
    size_t position = GetPosition();
    CheckBounds(position, 0);
    if (m_Block != size_t(-1) && m_Pinned == nullptr)
        m_Source->ReleaseBlock(m_Block);
    m_Block = size_t(-1);
    m_Cache = m_CacheStart = m_CacheEnd = nullptr;
    return position;
}

bool CachedReader::CheckBounds(size_t position, size_t size)
{
    if (m_OutOfBounds)
        return false;
    if (m_SourceLength < position + size || m_MaximumPosition < position + size || position < m_MinimumPosition ||
        position + size < position)
    {
        VelkaStr message = "The file '";
        message += m_Source->PathName();
        message += "' is corrupted! Remove it and launch velka again!\n[Position out of bounds!]";
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kFatalErrorMode);
        m_OutOfBounds = true;
        // From now on every read takes the slow path, which delivers zeros.
        m_CacheEnd = m_Cache;
        return false;
    }
    return true;
}

size_t CachedReader::BytesLeft() const
{
    if (m_OutOfBounds || m_Source == nullptr)
        return 0;
    size_t end = std::min(m_MaximumPosition, m_SourceLength);
    size_t position = GetPosition();
    return end > position ? end - position : 0;
}

void CachedReader::Seek(size_t position)
{
    if (!CheckBounds(position, 0))
        return;
    size_t block = position / m_BlockSize;
    if (block != m_Block)
        LockBlock(block);
    if (m_CacheStart == nullptr)
    {
        // Only a block starting at the source's end is empty.
        m_Cache = m_CacheEnd = nullptr;
        return;
    }
    m_Cache = m_CacheStart + (position - block * m_BlockSize);
}

void CachedReader::ReadSlow(void* destination, size_t size)
{
    size_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    Seek(position);
    size_t inBlock = std::min(size, static_cast<size_t>(m_CacheEnd - m_Cache));
    if (inBlock != 0)
        memcpy(destination, m_Cache, inBlock);
    m_Cache += inBlock;
    if (inBlock < size)
    {
        Seek(position + inBlock);
        size_t rest = size - inBlock;
        size_t available = static_cast<size_t>(m_CacheEnd - m_Cache);
        if (available < rest)
        {
            // The source delivered less than its length promised.
            memset(static_cast<UInt8*>(destination) + inBlock, 0, size - inBlock);
            rest = available;
        }
        if (rest != 0)
            memcpy(static_cast<UInt8*>(destination) + inBlock, m_Cache, rest);
        m_Cache += rest;
    }
}

void CachedReader::Read(void* destination, size_t size)
{
    // An empty read may come with no destination.
    if (size == 0)
        return;
    if (static_cast<size_t>(m_CacheEnd - m_Cache) >= size)
    {
        memcpy(destination, m_Cache, size);
        m_Cache += size;
        return;
    }
    size_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    UInt8* out = static_cast<UInt8*>(destination);
    if (position % m_BlockSize != 0)
    {
        size_t n = std::min(size, m_BlockSize - position % m_BlockSize);
        ReadSlow(out, n);
        out += n;
        size -= n;
        position += n;
    }
    size_t wholeBlocks = (std::min(m_SourceLength, position + size) - position) / m_BlockSize;
    if (wholeBlocks > 0)
    {
        m_Source->ReadUncached(out, position, wholeBlocks * m_BlockSize);
        out += wholeBlocks * m_BlockSize;
        size -= wholeBlocks * m_BlockSize;
        position += wholeBlocks * m_BlockSize;
        Seek(position);
    }
    while (size > 0)
    {
        size_t n = std::min(size, m_BlockSize);
        ReadSlow(out, n);
        out += n;
        size -= n;
    }
}

void CachedReader::Skip(size_t size)
{
    if (static_cast<size_t>(m_CacheEnd - m_Cache) >= size)
        m_Cache += size;
    else
        Seek(GetPosition() + size);
}

UInt8* CachedReader::FetchResourceImageData(size_t offset, size_t size)
{
    ResourceImage* image =
        m_ActiveResourceImage == kResourceImageInactive ? nullptr : m_ResourceImageGroup.resourceImages[m_ActiveResourceImage];
    if (image == nullptr || (image->GetData() == nullptr && size != 0))
    {
        VelkaStr message = "Resource image for '";
        message += m_Source->PathName();
        message += "' couldn't be loaded!";
        VELKA_ERROR_RETURN(message.c_str(), nullptr);
    }
    if (offset > image->GetSize() || size > image->GetSize() - offset)
    {
        VelkaStr message = "The file '";
        message += image->GetPath().empty() ? m_Source->PathName() : image->GetPath().c_str();
        message += "' is corrupted! Remove it and launch velka again!\n[Position out of bounds!]";
        VELKA_LOG_RETURN(message.c_str(), kFatalErrorMode, nullptr);
    }
    return image->GetData() + offset;
}
