#include "Runtime/Serialize/Transfer/CachedWriter.h"

#include <algorithm>

#include "Runtime/Core/Logging/ErrorTiers.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    VELKA_ERROR_RETURN("GetAddressOfMemory called on CacheWriterBase which does not support it", nullptr);
}

void CachedWriter::Open(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_BlockSize = sink.BlockSize();
    m_Block = 0;
    sink.AcquireBlock(0, &m_CacheStart, &m_CacheEnd);
    m_Cache = m_CacheStart;
}

bool CachedWriter::Close()
{
    if (m_Sink == nullptr)
        return false;
    size_t position = Position();
    m_Sink->ReleaseBlock(m_Block);
    m_Block = size_t(-1);
    m_Cache = m_CacheStart = m_CacheEnd = nullptr;
    CacheWriterBase* sink = m_Sink;
    m_Sink = nullptr;
    return sink->Finish(position);
}

void CachedWriter::Write(const void* source, size_t size)
{
    if (static_cast<size_t>(m_CacheEnd - m_Cache) > size)
    {
        memcpy(m_Cache, source, size);
        m_Cache += size;
        return;
    }
    const UInt8* in = static_cast<const UInt8*>(source);
    while (size > 0)
    {
        size_t n = std::min(size, m_BlockSize);
        WriteSlow(in, n);
        in += n;
        size -= n;
    }
}

void CachedWriter::WriteSlow(const UInt8* source, size_t size)
{
    if (size > m_BlockSize)
        return;
    size_t fits = std::min(size, static_cast<size_t>(m_CacheEnd - m_Cache));
    memcpy(m_Cache, source, fits);
    m_Cache += fits;
    if (m_Cache == m_CacheEnd)
    {
        m_Sink->ReleaseBlock(m_Block);
        ++m_Block;
        m_Sink->AcquireBlock(m_Block, &m_CacheStart, &m_CacheEnd);
        m_Cache = m_CacheStart;
    }
    if (fits < size)
    {
        memcpy(m_Cache, source + fits, size - fits);
        m_Cache += size - fits;
    }
}

void CachedWriter::Align4()
{
    static const UInt8 zeros[4] = {0, 0, 0, 0};
    size_t misalignment = static_cast<size_t>(m_Cache - m_CacheStart) & 3;
    if (misalignment != 0)
        Write(zeros, 4 - misalignment);
}
