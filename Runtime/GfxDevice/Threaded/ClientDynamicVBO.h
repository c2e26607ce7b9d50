#pragma once
// The threaded client's dynamic vertex buffer: chunks are filled in
// main-thread arrays and sent through the stream at release; the render
// thread copies them into a chunk of the real device's buffer and draws it.
// When the client does not write commands, each operation goes to the real
// device's buffer instead.
// Threading: main thread only; the chunk states come from the real buffer's
// pool, which takes its own lock.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

class ClientDynamicVBO : public DynamicVBO
{
public:
    explicit ClientDynamicVBO(GfxDeviceClient& client) : m_Client(client) {}

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                  DynamicVBOChunkHandle& chunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration, uint32_t stride,
                   uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndFrame() override;
    DynamicVBOChunkState* CreateChunkState() override;
    // A chunk that geometry jobs fill on the real buffer: drawn by its state
    // with the counts the caller gives (0: what the jobs' chunk holds), until
    // the frame's dynamic-VBO end.
    void NoteJobChunk(const DynamicVBOChunkState* state);
    void ForgetJobChunks() { m_JobChunks.clear(); }
    // The shared chunk logic above is replaced whole; these are never reached.
    void* AllocateVertices(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRange(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, const DrawBuffersRange&, uint32_t) override
    {
    }
    void CommitChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicVBO& Real();
    bool IsJobChunk(const DynamicVBOChunkState* state) const;

    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_RenderMode = kPrimitiveTriangles;
    uint32_t m_ActualVertices = 0;
    uint32_t m_ActualIndices = 0;
    bool m_LastSent = false;
    bool m_Direct = false;                                // the open chunk came from the real buffer
    std::vector<const DynamicVBOChunkState*> m_JobChunks; // this frame's
};
