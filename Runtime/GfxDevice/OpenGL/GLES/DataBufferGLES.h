#pragma once
// GL buffer objects of the GLES/core device and the pool that recycles them.
// Every buffer the device uses is a DataBufferGLES from BufferManagerGLES:
// the pool hands out free buffers by usage and size, keeps a released buffer
// away from reuse while the GPU may still read it (used within the last
// four pool frames), and deletes buffers that stay idle.
//
// Threading: main thread only. Ownership: the pool owns free and pending
// buffers; a buffer handed out by Get belongs to its taker until Release.
// Errors: an invalid usage prints a console line and takes GL_DYNAMIC_DRAW;
// GL errors are the API object's.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"

class BufferManagerGLES;

enum DataBufferUsageGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamOutVertex = 2,
    kDataBufferStaticIndex = 3,
    kDataBufferDynamicIndex = 4,
    kDataBufferStaticOther = 5,
    kDataBufferConstants = 6,
    kDataBufferCompute = 7,
    kDataBufferCounter = 8,
    kDataBufferUsageCount = 9,
};

// Frames a buffer stays in use after its last draw or dispatch.
constexpr uint32_t kDataBufferInUseFrames = 4;

class DataBufferGLES
{
public:
    DataBufferGLES(BufferManagerGLES& pool, size_t size, int usage);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void Allocate(size_t size, const void* data);
    void EnsureSize(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t size, GLbitfield access);
    void FlushMappedRange(size_t offset, size_t size);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void MarkUsed();
    void MarkWritten();
    inline bool IsInUse() const;
    // Drops the GL name without deleting it (its context is gone).
    void Forget();

    GLuint GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetGLUsage() const { return m_GLUsage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    uint32_t GetWriteFrame() const { return m_WriteFrame; }
    // The API object's buffer-target index for every call on this buffer.
    int GetTargetIndex() const;

private:
    BufferManagerGLES& m_Pool;
    GLuint m_Name = 0;
    size_t m_Size;
    int m_Usage;
    GLenum m_GLUsage;
    bool m_Allocated = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_WriteFrame = 0;
    uint32_t m_LastUseFrame = 0;
};

class BufferManagerGLES
{
public:
    BufferManagerGLES() = default;
    ~BufferManagerGLES(); // Clear
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // The smallest free buffer of the usage that fits and is less than twice
    // the size, else a new one without storage.
    DataBufferGLES* Get(size_t size, int usage);
    void Release(DataBufferGLES* buffer);
    // One per GfxDevice::EndFrame: pending buffers out of use become free;
    // every tenth tick idle free buffers are deleted.
    void FrameTick();
    // Deletes every free and pending buffer with its GL name.
    void Clear();
    // Frees every free and pending buffer without deleting its GL name.
    void Forget();

    uint32_t GetFrame() const { return m_Frame; }
    size_t GetFreeCount() const;
    size_t GetPendingCount() const { return m_Pending.size(); }
    // How many Get calls a free buffer answered, and how many there were.
    uint64_t GetReuseCount() const { return m_Reused; }
    uint64_t GetRequestCount() const { return m_Requests; }

    // Whether a free buffer of this size, idle this many frames, is deleted
    // by the collection. The size term is computed in 64 bits: a 32-bit
    // product wraps from about 86 MB on and would keep huge buffers alive.
    static bool ShouldCollect(uint32_t idleFrames, size_t size);

private:
    // The free buffers of one size, oldest first (the order a multimap keeps
    // equal keys in). A list per size rather than a tree node per buffer: a
    // buffer renamed every frame then moves through the pool without tree
    // work or an allocation.
    struct SameSize
    {
        std::vector<DataBufferGLES*> buffers;
        size_t first = 0; // buffers before it were taken
        bool Empty() const { return first == buffers.size(); }
        size_t Count() const { return buffers.size() - first; }
        DataBufferGLES* TakeOldest();
    };
    // A sorted multimap from size to buffer, grouped by size; a size whose
    // buffers were all taken stays until the next collection.
    typedef std::map<size_t, SameSize> FreeList;
    void Collect();
    void AddFree(DataBufferGLES* buffer);

    uint32_t m_Frame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    FreeList m_Free[kDataBufferUsageCount];
    uint64_t m_Reused = 0;
    uint64_t m_Requests = 0;
};

// Asked for every buffer on every write and pool tick: kept inline.
inline bool DataBufferGLES::IsInUse() const { return m_Pool.GetFrame() - m_LastUseFrame < kDataBufferInUseFrames; }

// The device's pool: made on first use, destroyed with the device.
BufferManagerGLES& GetBufferManagerGLES();
void DestroyBufferManagerGLES();
bool HasBufferManagerGLES();
