#pragma once
// Batches consecutive draws that share one pass set-up and read vertex
// positions: draws queued with Add go out together at Flush (one object through its own Render, several
// through the renderer's multi-draw, dynamically batched as the build
// settings allow). Per-draw vectors go into the batch's property block so
// that batched draws keep them.
// Threading: main thread, inside a render loop.
// Ownership: queues raw pointers to renderers and visible-renderer records
// that must live until the next Flush; the queue's memory is temporary and
// reused between flushes.
// Errors: none; a draw without channels draws nothing.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

class BaseRenderer;
class GfxDevice;
struct VisibleRenderer;

class BatchRenderer
{
public:
    static constexpr int kInitialCapacity = 128;

    BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void Start(GfxDevice& device);
    void Add(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels);
    void RenderSingle(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels);
    void Flush();
    int GetQueuedCount() const { return int(m_Items.size()); }
    MaterialPropertyBlock& GetProperties() { return m_Properties; }

private:
    struct Item
    {
        BaseRenderer* renderer;
        const VisibleRenderer* visible;
        int subMeshIndex;
    };

    void DrawOne(const Item& item, const ChannelAssigns& channels);

    GfxDevice* m_Device = nullptr;
    dynamic_array<Item> m_Items{kMemTempAlloc};
    ChannelAssigns m_Channels;
    int m_BatchKind = -1;
    MaterialPropertyBlock m_Properties{kMemTempAlloc};
};
