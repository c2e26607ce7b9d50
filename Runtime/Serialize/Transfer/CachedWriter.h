#pragma once
// Block-cached writing into a CacheWriterBase sink. One thread at a time.
#include <cstring>

#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    virtual bool Finish(size_t size) = 0;
    // Unused by every sink here.
    virtual bool CompleteWriting() { return false; }
    virtual void AcquireBlock(size_t block, UInt8** start, UInt8** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t BlockSize() const = 0;
    virtual const char* PathName() const = 0;
    virtual size_t Length() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies share the sink and the block of their source.
class CachedWriter
{
public:
    void Open(CacheWriterBase& sink);
    // Releases the block and returns the sink's Finish(position).
    bool Close();
    size_t Position() const { return m_Block * m_BlockSize + static_cast<size_t>(m_Cache - m_CacheStart); }
    bool IsOpen() const { return m_Sink != nullptr; }

    template<class T>
    void Write(const T& value)
    {
        if (static_cast<size_t>(m_CacheEnd - m_Cache) > sizeof(T))
        {
            memcpy(m_Cache, &value, sizeof(T));
            m_Cache += sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }
    void Write(const void* source, size_t size);
    void Align4();
    // Room for size bytes in the current block, for a caller that fills them
    // in place and then passes them with Advance(size); null when the block
    // has less room (Write then moves them).
    UInt8* RoomInBlock(size_t size) { return static_cast<size_t>(m_CacheEnd - m_Cache) > size ? m_Cache : nullptr; }
    void Advance(size_t size) { m_Cache += size; }
    // Advance(size), then the zeros Align4 would write, in the same room:
    // for a caller whose RoomInBlock asked for at least size + 3 bytes.
    void AdvanceAndAlign4(size_t size)
    {
        m_Cache += size;
        while ((static_cast<size_t>(m_Cache - m_CacheStart) & 3) != 0)
            *m_Cache++ = 0;
    }

private:
    void WriteSlow(const UInt8* source, size_t size);

    UInt8* m_Cache = nullptr;
    UInt8* m_CacheStart = nullptr;
    UInt8* m_CacheEnd = nullptr;
    size_t m_Block = size_t(-1);
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Sink = nullptr;
};
