#pragma once
// The Direct3D 12 device's dynamic vertex buffer: every chunk is carved
// from the device's upload pages at 1024-byte steps and drawn through
// vertex- and index-buffer views of that memory; no buffer of its own. The
// pages go back to the device at the end of the frame under the submission
// fence's value, so they are rewritten only after the GPU drew from them.
//
// Threading: CreateChunkState and EndFrame take the process-wide pool's
// lock (the threaded client creates states on the main thread); allocation,
// drawing and ReturnPages run on the thread that owns the device.
// Ownership: the device owns it (kMemGfxDevice); the pages are the
// device's. Errors: a page the device cannot make gives a null chunk.
#include <cstdint>
#include <vector>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceD3D12;
class GfxDeviceStats;
struct D3D12UploadPage;

struct DynamicVBOChunkStateD3D12 : DynamicVBOChunkState
{
    D3D12_GPU_VIRTUAL_ADDRESS vertexAddress;
    D3D12_GPU_VIRTUAL_ADDRESS indexAddress;
    uint32_t vertexBytes;
    uint32_t indexBytes;
    DynamicVBOChunkStateD3D12* link; // the global list of live states
};

class DynamicVBOD3D12 : public DynamicVBO
{
public:
    static constexpr uint32_t kChunkAlignment = 1024;
    static constexpr int kStatesPerBlock = 255;

    explicit DynamicVBOD3D12(GfxDeviceD3D12& device);
    ~DynamicVBOD3D12() override;

    void EndFrame() override;
    DynamicVBOChunkState* CreateChunkState() override;
    void* AllocateVertices(uint32_t bytes, DynamicVBOChunkHandle& chunk) override;
    void* AllocateIndices(uint32_t bytes, DynamicVBOChunkHandle& chunk) override;
    void DrawChunkRange(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                        const DrawBuffersRange& range, uint32_t stride) override;
    void CommitChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

    // Hands this frame's pages to the device in flight with the value.
    void ReturnPages(uint64_t submissionFenceValue);
    const std::vector<D3D12UploadPage*>& GetPages() const { return m_Pages; }

    // The process-wide pool, for tests and statistics.
    static int GetLiveStateCount();
    static int GetBlockCount();

private:
    void* Allocate(uint32_t bytes, D3D12_GPU_VIRTUAL_ADDRESS& address);

    GfxDeviceD3D12& m_Device;
    std::vector<D3D12UploadPage*> m_Pages;
};

// Binds the views and issues the draw of one range on the list: indexed
// with a start index of firstIndexByte / 2, else from firstVertex. Counts
// the primitives, the vertices, one draw call and one batch while the
// statistics count. Returns the primitive count.
uint32_t IssueD3D12DynamicChunkDraw(ID3D12GraphicsCommandList* list, const D3D12_VERTEX_BUFFER_VIEW& vertices,
                                    const D3D12_INDEX_BUFFER_VIEW* indices, const DrawBuffersRange& range, bool tessellated,
                                    GfxDeviceStats& stats);
