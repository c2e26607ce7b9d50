#pragma once
// The per-device streaming buffer that CPU-built geometry is written into
// chunk by chunk. Only the part the device base class calls is declared
// here; the buffer-based implementation joins with the dynamic vertex buffer.
// Threading: chunks are filled on job workers; the device's thread gets,
// releases and draws them. Owned by the device (kMemGfxDevice).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ChannelAssigns;
struct DynamicVBOChunkState;

// Owned by the caller; state is null before the first GetChunk.
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    DynamicVBOChunkState* state = nullptr;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    // False when no chunk could be given; the handle's pointers are then null.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode, DynamicVBOChunkHandle& chunk) = 0;
    // The counts really written, at most the maxima asked for.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices) = 0;
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                           uint32_t stride, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount) = 0;
    virtual void EndFrame() {}
    virtual DynamicVBOChunkState* CreateChunkState() { return nullptr; }
};
