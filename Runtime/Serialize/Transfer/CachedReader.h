#pragma once
// Block-cached reading. A CachedReader keeps a pointer into one locked block of
// a CacheReaderBase source and changes blocks only when a value crosses a
// block boundary. It never fails: bytes outside its range read as zeros after
// one corrupted-file message per reader. A reader, its source and its resource
// images are used by one thread at a time.
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    virtual void ReadUncached(void* destination, size_t position, size_t size) = 0;
    virtual void AcquireBlock(size_t block, UInt8** start, UInt8** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t BlockSize() const = 0;
    virtual const char* PathName() const = 0;
    virtual size_t Length() const = 0;
    virtual void* GetAddressOfMemory();
    // The source's Length() bytes when they lie in memory in one piece, which
    // stays in place while a reader is open on it: the reader then reads
    // them in place as one block, without acquiring the source's blocks.
    virtual const UInt8* ContiguousData() const { return nullptr; }
};

// Copies [position, position + size) block by block through Acquire/Release.
void ReadThroughBlocks(CacheReaderBase& source, void* destination, size_t position, size_t size);

// A side file of a serialized file that bulk arrays refer to. Loaded images
// hold the whole file (kMemResource); streamed ones only remember the path.
class ResourceImage
{
public:
    ResourceImage(const char* path, bool load);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    UInt8* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const VelkaStr& GetPath() const { return m_Path; }

private:
    UInt8* m_Data = nullptr;
    size_t m_Size = 0;
    VelkaStr m_Path;
};

enum ActiveResourceImage
{
    kResourceImageInactive = -1,
    kStreamingResourceImage = 0,
    kGPUDataResourceImage = 1,
    kResourceImage = 2,
    kResourceImageCount = 3,
};

struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageCount] = {nullptr, nullptr, nullptr};
};

class CachedReader
{
public:
    CachedReader() = default;
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;
    ~CachedReader();

    void Open(CacheReaderBase& source, size_t position, size_t size);
    // Releases the block; returns the absolute position reached.
    size_t Close();
    void Seek(size_t position);
    size_t GetPosition() const { return m_Block * m_BlockSize + static_cast<size_t>(m_Cache - m_CacheStart); }

    template<class T>
    void Read(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored byte other than 0 or 1 is not a valid bool: any
            // non-zero byte reads as true.
            unsigned char byte = 0;
            Read(byte);
            value = byte != 0;
            return;
        }
        if (static_cast<size_t>(m_CacheEnd - m_Cache) >= sizeof(T))
        {
            memcpy(&value, m_Cache, sizeof(T));
            m_Cache += sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }
    void Read(void* destination, size_t size);
    void Skip(size_t size);
    void Align4()
    {
        size_t pos = GetPosition();
        size_t aligned = (pos + 3) & ~size_t(3);
        if (aligned != pos)
            Skip(aligned - pos);
    }

    // False (after the corrupted-file message, once) when [position,
    // position + size) is not inside both the range and the source.
    bool CheckBounds(size_t position, size_t size);
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Bytes between the current position and the end of the range.
    size_t BytesLeft() const;
    // BytesLeft() >= size, answered from the locked block when the bytes lie in it.
    bool HasBytesLeft(size_t size) const { return static_cast<size_t>(m_CacheEnd - m_Cache) >= size || BytesLeft() >= size; }
    // The next size bytes where they lie in the locked block, for a caller
    // that uses them in place and then passes them with Skip(size); null
    // when they do not all lie there (Read then copies them).
    const UInt8* PeekInBlock(size_t size) const { return static_cast<size_t>(m_CacheEnd - m_Cache) >= size ? m_Cache : nullptr; }
    CacheReaderBase* GetSource() const { return m_Source; }
    size_t GetRangeStart() const { return m_MinimumPosition; }
    size_t GetRangeEnd() const { return m_MaximumPosition; }

    void SetResourceImageGroup(const ResourceImageGroup& group) { m_ResourceImageGroup = group; }
    const ResourceImageGroup& GetResourceImageGroup() const { return m_ResourceImageGroup; }
    void SetActiveResourceImage(ActiveResourceImage image) { m_ActiveResourceImage = image; }
    ActiveResourceImage GetActiveResourceImage() const { return m_ActiveResourceImage; }
    // Bytes [offset, offset + size) of the active image; null after the
    // resource-image message when it is absent or the range does not fit.
    UInt8* FetchResourceImageData(size_t offset, size_t size);

private:
    void LockBlock(size_t block);
    void ReadSlow(void* destination, size_t size);

    UInt8* m_Cache = nullptr;
    UInt8* m_CacheStart = nullptr;
    UInt8* m_CacheEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    // The source's ContiguousData(), read as block 0 of m_SourceLength bytes.
    const UInt8* m_Pinned = nullptr;
    size_t m_Block = size_t(-1);
    size_t m_BlockSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    size_t m_SourceLength = 0;
    bool m_OutOfBounds = false;
    ActiveResourceImage m_ActiveResourceImage = kResourceImageInactive;
    ResourceImageGroup m_ResourceImageGroup;
};
