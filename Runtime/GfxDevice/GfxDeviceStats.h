#pragma once
// The statistics of one frame that a device counts. The counting operations
// count only between BeginFrameStats and EndFrameStats; the set-pass counter
// counts always.
// Threading: the thread that owns the device.
#include <cstdint>

class GfxDeviceStats
{
public:
    struct DrawStats
    {
        int32_t calls, triangles, vertices, batches, batchedCalls;
    };
    struct ProceduralStats
    {
        int32_t calls, draws, vertices, triangles, instances;
    };
    struct DynamicBatchStats
    {
        int32_t batches, batchedMeshes, primitives, vertices;
        int64_t batchingTicks;
    };
    struct StaticBatchStats
    {
        int32_t batches, batchedCalls, primitives, vertices;
    };
    struct ScreenStats
    {
        int32_t width, height;
        int32_t singleSampleBytes, colorBytes, depthBytes, samples;
        // 64 bits: a large multisampled target passes 4 GiB.
        int64_t screenBytes;
    };
    // Buffer memory written in a frame, one record for vertex buffers and
    // one for index buffers: whole uploads or maps, and dynamic chunks.
    struct BufferStats
    {
        int32_t uploads, uploadBytes, dynamicChunks, dynamicChunkBytes;
    };
    enum BufferStatsKind
    {
        kVertexBufferStats = 0,
        kIndexBufferStats = 1
    };

    GfxDeviceStats();

    void ResetFrame(); // the counters, not the screen parameters
    void BeginFrameStats();
    void EndFrameStats();
    // The render thread's variant: adds to the render-thread time.
    void EndRenderFrameStats();
    bool IsCounting() const { return m_Counting; }

    void AddDrawCall(int triangles, int vertices);
    void AddBatch()
    {
        if (m_Counting)
            ++m_Draw.batches;
    }
    void AddProceduralDraw(int vertexCount, int instanceCount);
    void AddProceduralIndirectDraw();
    void AddStaticBatch(int triangles, int vertices, int calls);
    void AddDynamicBatch(int primitives, int vertices, int meshes, int64_t ticks);
    void AddSetPassCall() { ++m_SetPassCalls; }
    void AddBufferUpload(BufferStatsKind kind, int bytes)
    {
        if (!m_Counting)
            return;
        ++m_Buffers[kind].uploads;
        m_Buffers[kind].uploadBytes += bytes;
    }
    void AddDynamicChunk(BufferStatsKind kind, int bytes)
    {
        if (!m_Counting)
            return;
        ++m_Buffers[kind].dynamicChunks;
        m_Buffers[kind].dynamicChunkBytes += bytes;
    }
    // Caster passes drawn into shadow maps.
    void AddShadowCasters(int count)
    {
        if (m_Counting)
            m_Further[kShadowCasterSlot] += count;
    }

    // Negative byte and sample counts leave the stored ones; width and height
    // are always taken.
    void SetScreenParams(int width, int height, int singleSampleBytes, int colorBytes, int depthBytes, int samples);

    // The counters, batching and time that a rendering which must not count
    // puts back afterwards.
    void CopyDrawStatsTo(GfxDeviceStats& saved) const;

    const DrawStats& GetDrawStats() const { return m_Draw; }
    const ProceduralStats& GetProceduralStats() const { return m_Procedural; }
    const DynamicBatchStats& GetDynamicBatchStats() const { return m_DynamicBatch; }
    const StaticBatchStats& GetStaticBatchStats() const { return m_StaticBatch; }
    const ScreenStats& GetScreen() const { return m_Screen; }
    const BufferStats& GetBufferStats(BufferStatsKind kind) const { return m_Buffers[kind]; }
    int32_t GetSetPassCalls() const { return m_SetPassCalls; }
    int32_t GetShadowCasterCount() const { return m_Further[kShadowCasterSlot]; }
    float GetFrameTime() const { return m_FrameTime; }
    float GetRenderThreadTime() const { return m_RenderThreadTime; }

private:
    static constexpr int kShadowCasterSlot = 0;
    DrawStats m_Draw;
    ProceduralStats m_Procedural;
    DynamicBatchStats m_DynamicBatch;
    StaticBatchStats m_StaticBatch;
    int32_t m_SetPassCalls;
    int32_t m_Further[4];
    BufferStats m_Buffers[2];
    ScreenStats m_Screen;
    uint8_t m_More[64];
    double m_FrameStartTime;
    float m_FrameTime;
    float m_RenderThreadTime;
    bool m_Counting;
};
