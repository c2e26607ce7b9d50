#pragma once
// Batches consecutive draws that share one pass set-up and read vertex
// positions: draws queued with Add go out together at Flush (one object through its own Render, several
// through the renderer's multi-draw, dynamically batched when the batch
// allows it and the build settings do). Per-draw values go into the
// property block; the next draw hands it to the device and empties it, so
// a value is sent once and stays on the program the loop has set.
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
namespace Corvex
{
class ShaderPassContext;
}

class BatchRenderer
{
public:
    static constexpr int kInitialCapacity = 128;
    // The pass keywords SetObjectScale chooses between.
    static constexpr int kNegativeScaleKeyword = 61;
    static constexpr int kPositiveScaleKeyword = 62;

    BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void Start(GfxDevice& device);
    // staticBatchIndex is the render queue entry's (0: not statically
    // batched); -1 when the caller does not know it. allowsBatching is the
    // renderer's AllowsBatching() taken earlier in the frame (0 or 1); -1
    // asks the renderer.
    void Add(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels,
             int staticBatchIndex = -1, int allowsBatching = -1);
    void RenderSingle(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels);
    void Flush();
    // Sends the property block to the device and empties it.
    void ApplyPropertyBlock();
    int GetQueuedCount() const { return int(m_Items.size()); }
    MaterialPropertyBlock& GetProperties() { return m_Properties; }
    // Off: several queued draws still go through the multi-draw, told not to merge them.
    void SetBatchingAllowed(bool allowed) { m_BatchingAllowed = allowed; }
    bool IsBatchingAllowed() const { return m_BatchingAllowed; }

    // The object sign the device hands shaders (the w of
    // "velka_WorldTransformParams"): -1 when negative, else +1.
    static void SetObjectSign(GfxDevice& device, bool negative);
    // The scale's sign as pass keywords: negative sets 61 and clears 62,
    // positive the other way round, zero clears both.
    static void SetObjectScale(Corvex::ShaderPassContext& context, float scale);

private:
    struct Item
    {
        BaseRenderer* renderer;
        const VisibleRenderer* visible;
        int subMeshIndex;
    };

    GfxDevice& Device() const;
    void DrawOne(const Item& item, const ChannelAssigns& channels);

    GfxDevice* m_Device = nullptr;
    dynamic_array<Item> m_Items{kMemTempAlloc};
    ChannelAssigns m_Channels;
    int m_BatchKind = -1;
    bool m_MayHaveStaticBatches = false; // some queued item is or may be statically batched
    bool m_BatchingAllowed = true;
    MaterialPropertyBlock m_Properties{kMemTempAlloc};
};
