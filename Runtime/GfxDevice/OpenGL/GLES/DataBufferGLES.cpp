/*
 * Wraps GL buffers whose storage is created on first need, and recycles them through a pool sorted
 * by usage and size. A request takes a close enough free buffer or constructs a new one; a
 * released buffer goes straight to its free list, or waits in the pending list while it is in use.
 * The frame tick moves waiting buffers over and periodically deletes idle ones. Buffers stamp
 * their writes and uses with the pool's frame number, so the tick drives both reuse and
 * collection.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"


#include <algorithm>
#include <cstddef>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
BufferManagerGLES* s_BufferManagerGLES = nullptr;

GLenum UsageHintGLES(int usage)
{
    switch (usage)
    {
    case kDataBufferStaticVertex:
    case kDataBufferStaticIndex:
    case kDataBufferStaticOther: return GL_STATIC_DRAW;
    case kDataBufferStreamOutVertex: return GL_STATIC_COPY;
    case kDataBufferDynamicVertex:
    case kDataBufferDynamicIndex:
    case kDataBufferConstants:
    case kDataBufferCompute:
    case kDataBufferCounter: return GL_DYNAMIC_DRAW;
    default: printf_console("ERROR: Invalid DataBufferGLES usage: %d\n", usage); return GL_DYNAMIC_DRAW;
    }
}
} // namespace

// No GL call happens here; the name stays 0 until Allocate runs.
DataBufferGLES::DataBufferGLES(BufferManagerGLES& pool, size_t size, int usage)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_GLUsage(UsageHintGLES(usage))
{
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0 && gCurrentApiGLES != nullptr)
        gCurrentApiGLES->DeleteBuffer(m_Name);
}

int DataBufferGLES::GetTargetIndex() const
{
    const GraphicsCapsGLES& caps = gCurrentApiGLES->Caps();
    const bool vertex = m_Usage == kDataBufferStaticVertex || m_Usage == kDataBufferDynamicVertex;
    const bool index = m_Usage == kDataBufferStaticIndex || m_Usage == kDataBufferDynamicIndex;
    if (vertex || index)
    {
        // The element-array binding is part of the bound vertex array's state, so uploading
        // through the copy-write target leaves that state alone. The fallback binds the buffer's
        // natural target and does touch it for index buffers.
        if (caps.isMaliQuirk || !caps.hasCopyBuffer)
            return vertex ? kGLESArray : kGLESElementArray;
        return kGLESCopyWrite;
    }
    return caps.hasCopyBuffer ? kGLESCopyWrite : kGLESArray;
}

// An existing name is kept and its storage respecified, so earlier contents are lost. With null
// data the new contents are undefined.
void DataBufferGLES::Allocate(size_t size, const void* data)
{
    ApiGLES& api = *gCurrentApiGLES;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(size);
    if (m_Name == 0)
        m_Name = api.CreateBuffer(GetTargetIndex(), bytes, data, m_GLUsage);
    else
        api.UploadBufferData(m_Name, GetTargetIndex(), bytes, data, m_GLUsage);
    m_Size = size;
    m_AllocationFrame = m_Pool.GetFrame();
    m_Allocated = true;
}

// Only ever grows allocated storage, and growing does not preserve the old contents.
void DataBufferGLES::EnsureSize(size_t size)
{
    if (!m_Allocated || m_Size < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_Allocated)
    {
        // A first upload covering the whole buffer creates and fills the storage in one call. A
        // partial one needs the full-size storage first, so that the sub-range has something to
        // land in.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            m_WriteFrame = m_Pool.GetFrame();
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data != nullptr)
        gCurrentApiGLES->UploadBufferSubData(m_Name, GetTargetIndex(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    m_WriteFrame = m_Pool.GetFrame();
}

void* DataBufferGLES::Map(size_t offset, size_t size, GLbitfield access)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    // Remembered for Unmap, which has no access flags of its own: read alone counts as read-only,
    // while read plus write counts as a write and stamps the write frame.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return gCurrentApiGLES->MapBufferRange(m_Name, GetTargetIndex(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), access);
}

void DataBufferGLES::FlushMappedRange(size_t offset, size_t size)
{
    if (gCurrentApiGLES->Caps().hasMapBufferRange)
        gCurrentApiGLES->FlushMappedBufferRange(m_Name, GetTargetIndex(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size));
}

void DataBufferGLES::Unmap()
{
    gCurrentApiGLES->UnmapBuffer(m_Name, GetTargetIndex());
    if (!m_ReadOnlyMapping)
        m_WriteFrame = m_Pool.GetFrame();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    gCurrentApiGLES->CopyBufferSubData(source.m_Name, m_Name, static_cast<GLintptr>(sourceOffset), static_cast<GLintptr>(destinationOffset),
                                       static_cast<GLsizeiptr>(size));
    m_WriteFrame = m_Pool.GetFrame();
}

void DataBufferGLES::MarkUsed() { m_LastUseFrame = m_Pool.GetFrame(); }

void DataBufferGLES::MarkWritten() { m_WriteFrame = m_Pool.GetFrame(); }

// Drops the name without deleting it in GL, so the destructor makes no GL call. Size and usage
// stay, and the next allocation creates a new name.
void DataBufferGLES::Forget()
{
    m_Name = 0;
    m_Allocated = false;
}

BufferManagerGLES::~BufferManagerGLES() { Clear(); }

// The list must not be empty. Taking advances an index instead of shifting the array: with 128
// entries, the 64th take erases the 64 used slots and starts again at index 0.
DataBufferGLES* BufferManagerGLES::SameSize::TakeOldest()
{
    DataBufferGLES* buffer = buffers[first++];
    if (first == buffers.size())
    {
        buffers.clear();
        first = 0;
    }
    else if (first >= 64 && first * 2 >= buffers.size())
    {
        // Drop the taken front once it outweighs the rest: amortised constant.
        buffers.erase(buffers.begin(), buffers.begin() + static_cast<std::ptrdiff_t>(first));
        first = 0;
    }
    return buffer;
}

DataBufferGLES* BufferManagerGLES::Get(size_t size, int usage)
{
    ++m_Requests;
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        FreeList& free = m_Free[usage];
        auto found = free.lower_bound(size);
        // Sizes whose buffers were all taken keep an empty entry until Collect erases it, so they
        // have to be stepped over.
        while (found != free.end() && found->second.Empty())
            ++found;
        // Twice the size or more: a small request must not pin a large buffer.
        if (found != free.end() && found->first - size < size)
        {
            ++m_Reused;
            return found->second.TakeOldest();
        }
    }
    return VELKA_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usage);
}

void BufferManagerGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    const int usage = buffer->GetUsage();
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        // No free list to keep it in.
        VELKA_DELETE(buffer, kMemGfxDevice);
        return;
    }
    if (buffer->IsInUse())
        m_Pending.push_back(buffer);
    else
        AddFree(buffer);
}

// Filed under the size at release time, which can differ from the requested one after a
// reallocation.
void BufferManagerGLES::AddFree(DataBufferGLES* buffer) { m_Free[buffer->GetUsage()][buffer->GetSize()].buffers.push_back(buffer); }

// Larger buffers are given up sooner: each 6000 bytes takes one frame off the 59 idle frames
// needed, up to 50. So a tiny buffer goes after 59 frames, one of 60000 bytes after 49, and one of
// 300000 or more after 9. The product is computed in 64 bits so it cannot wrap where size_t is 32
// bits.
bool BufferManagerGLES::ShouldCollect(uint32_t idleFrames, size_t size)
{
    const uint64_t sizeTerm = std::min<uint64_t>(static_cast<uint64_t>(size) * 50u / 300000u, 50u);
    return static_cast<uint64_t>(idleFrames) + sizeTerm >= 59u;
}

void BufferManagerGLES::FrameTick()
{
    ++m_Frame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInUse())
        {
            ++i;
            continue;
        }
        AddFree(buffer);
        // The last entry fills the gap, so i is not advanced: the moved buffer still has to be
        // tested.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_Frame % 10 == 0)
        Collect();
}

void BufferManagerGLES::Collect()
{
    for (FreeList& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            SameSize& same = it->second;
            // Kept buffers stay in their order.
            size_t kept = 0;
            // Slots before first were already handed out and must not be touched. Survivors are
            // packed to the front; with first at 2 and A, B, C remaining, deleting B leaves A, C
            // and first at 0.
            for (size_t i = same.first; i < same.buffers.size(); ++i)
            {
                DataBufferGLES* buffer = same.buffers[i];
                if (ShouldCollect(m_Frame - buffer->GetLastUseFrame(), buffer->GetSize()))
                    VELKA_DELETE(buffer, kMemGfxDevice);
                else
                    same.buffers[kept++] = buffer;
            }
            same.buffers.resize(kept);
            same.first = 0;
            if (kept == 0)
                it = free.erase(it);
            else
                ++it;
        }
}

// Deletes free and pending buffers only; those still held by callers are not tracked here.
void BufferManagerGLES::Clear()
{
    for (FreeList& free : m_Free)
    {
        for (auto& entry : free)
            for (size_t i = entry.second.first; i < entry.second.buffers.size(); ++i)
                VELKA_DELETE(entry.second.buffers[i], kMemGfxDevice);
        free.clear();
    }
    for (DataBufferGLES* buffer : m_Pending)
        VELKA_DELETE(buffer, kMemGfxDevice);
    m_Pending.clear();
}

// Names must be dropped before Clear, otherwise the destructors would ask GL to delete them.
// Buffers still held by callers need their own Forget.
void BufferManagerGLES::Forget()
{
    for (FreeList& free : m_Free)
        for (auto& entry : free)
            for (size_t i = entry.second.first; i < entry.second.buffers.size(); ++i)
                entry.second.buffers[i]->Forget();
    for (DataBufferGLES* buffer : m_Pending)
        buffer->Forget();
    Clear();
}

// Pending buffers are not counted.
size_t BufferManagerGLES::GetFreeCount() const
{
    size_t count = 0;
    for (const FreeList& free : m_Free)
        for (const auto& entry : free)
            count += entry.second.Count();
    return count;
}

// Created on first call, and again if called after destruction; HasBufferManagerGLES checks for it
// without creating one.
BufferManagerGLES& GetBufferManagerGLES()
{
    if (s_BufferManagerGLES == nullptr)
        s_BufferManagerGLES = VELKA_NEW(BufferManagerGLES, kMemGfxDevice)();
    return *s_BufferManagerGLES;
}

void DestroyBufferManagerGLES()
{
    VELKA_DELETE(s_BufferManagerGLES, kMemGfxDevice);
    s_BufferManagerGLES = nullptr;
}

bool HasBufferManagerGLES() { return s_BufferManagerGLES != nullptr; }
