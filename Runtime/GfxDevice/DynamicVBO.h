#pragma once
// The per-device streaming buffer that CPU-built geometry is written into
// chunk by chunk: ask for a chunk of at most N vertices and M indices, fill
// it, release it with the counts written, draw it any number of times until
// the frame ends. DynamicVBO holds the shared logic (quads expanded into
// triangles on devices without native quads); DynamicVertexBuffer is the
// implementation over the device's own vertex and index buffers.
// Threading: one chunk open at a time per DynamicVBO, on the device's
// thread. Chunk states come from a process-wide pool with its own lock, so
// another thread (the threaded client) may create them while the device's
// thread ends frames.
// Ownership: owned by the device (kMemGfxDevice); the buffers belong to it.
// Errors: a chunk that cannot be provided makes GetChunk answer false with
// null pointers; callers skip their geometry.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class IndexBuffer;
class VertexBuffer;
struct ChannelAssigns;

struct DynamicVBOChunkState
{
    // Shared part. While the state is free in its pool page its first byte
    // holds the index of the next free state.
    bool indexed;
    bool quadsExpanding; // the caller's quad indices wait in quadIndices
    uint32_t stride;
    uint32_t vertexCount; // requested, then written
    uint32_t indexCount;
    int32_t renderMode; // GfxPrimitiveType; -1 in a fresh state
    // DynamicVertexBuffer's part.
    VertexBuffer* vertexBuffer;
    IndexBuffer* indexBuffer;
    uint32_t frame;        // all bits set in a fresh state
    uint32_t vertexOffset; // bytes
    uint32_t indexOffset;
    DynamicVBOChunkState* next; // the live list
};

// Owned by the caller; state is null before the first GetChunk. Three
// pointers: 24 bytes on 64 bits.
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    DynamicVBOChunkState* state = nullptr;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 3 * sizeof(void*));

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    // False when no chunk could be given; the handle's pointers are then null.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                          DynamicVBOChunkHandle& chunk);
    // The counts really written, at most the maxima asked for.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices);
    // Zero stride, vertexCount or indexCount take the chunk's own; firstVertex
    // is the base vertex of an indexed chunk; firstIndexByte is a byte offset
    // into the chunk's indices.
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                           uint32_t stride, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount);
    virtual void EndFrame() {}
    virtual DynamicVBOChunkState* CreateChunkState() { return nullptr; }
    virtual void* AllocateVertices(uint32_t bytes, DynamicVBOChunkHandle& chunk) = 0;
    virtual void* AllocateIndices(uint32_t bytes, DynamicVBOChunkHandle& chunk) = 0;
    virtual void DrawChunkRange(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                                const DrawBuffersRange& range, uint32_t stride) = 0;
    virtual void CommitChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;

protected:
    static void ClearHandle(DynamicVBOChunkHandle& chunk)
    {
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
    }
    // Writes (q0, q1, q2, q0, q2, q3) per quad into device index memory.
    void ExpandQuads(DynamicVBOChunkHandle& chunk);

    dynamic_array<uint16_t> m_QuadIndices{kMemTempAlloc};
};

class DynamicVertexBuffer : public DynamicVBO
{
public:
    // mode 2 shares a buffer among consecutive chunks and grows it to powers
    // of two (Direct3D: 2, 4194304, 65536); modes 1 and 4 give each chunk its
    // own buffer, sized exactly (OpenGL ES and core, null: 1, 0, 0; legacy
    // OpenGL: 4, 0, 0).
    DynamicVertexBuffer(GfxDevice& device, int mode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~DynamicVertexBuffer() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                  DynamicVBOChunkHandle& chunk) override;
    void EndFrame() override;
    DynamicVBOChunkState* CreateChunkState() override;
    void* AllocateVertices(uint32_t bytes, DynamicVBOChunkHandle& chunk) override;
    void* AllocateIndices(uint32_t bytes, DynamicVBOChunkHandle& chunk) override;
    void DrawChunkRange(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                        const DrawBuffersRange& range, uint32_t stride) override;
    void CommitChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;

    // The process-wide frame counter; it never takes the value 2^32 - 1.
    static uint32_t GetFrameCounter();
    static void SetFrameCounter(uint32_t frame);
    // Live states and pool pages, for tests and statistics.
    static int GetLiveStateCount();
    static int GetPoolPageCount();

    static constexpr int kStatesPerPage = 255;

private:
    template<class Buffer>
    Buffer* PrepareBuffer(dynamic_array<Buffer*>& buffers, int& current, uint32_t& writeOffset, uint32_t stride, uint32_t bytes,
                          uint32_t minSize, bool vertex);

    GfxDevice& m_Device;
    int m_Mode;
    dynamic_array<VertexBuffer*> m_VertexBuffers{kMemDefault};
    dynamic_array<IndexBuffer*> m_IndexBuffers{kMemDefault};
    uint32_t m_VertexWriteOffset = 0;
    uint32_t m_IndexWriteOffset = 0;
    int m_CurrentVertexBuffer = -1;
    int m_CurrentIndexBuffer = -1;
    uint32_t m_MinVertexBufferSize;
    uint32_t m_MinIndexBufferSize;
};
