/*
 * Accumulates one frame's rendering counters and timings, and derives the memory size of the
 * screen from its parameters. BeginFrameStats opens a counting window and stores its start time;
 * either end call closes it and adds the elapsed seconds to its own total. The Add functions here
 * return without effect outside that window. Totals grow over successive windows until ResetFrame
 * clears them.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"

namespace
{
double NowSeconds() { return static_cast<double>(TicksToNanoseconds(GetHighResolutionTicks())) * 1e-9; }
}

GfxDeviceStats::GfxDeviceStats()
{
    // ResetFrame leaves the screen record, start time and counting flag alone, so these are set
    // separately below.
    ResetFrame();
    m_Screen = {};
    SetScreenParams(64, 64, 4, 4, 4, 0);
    m_FrameStartTime = 0.0;
    m_Counting = false;
}

void GfxDeviceStats::ResetFrame()
{
    m_Draw = {};
    m_Procedural = {};
    m_DynamicBatch = {};
    m_StaticBatch = {};
    m_SetPassCalls = 0;
    std::memset(m_Further, 0, sizeof(m_Further));
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_More, 0, sizeof(m_More));
    m_FrameTime = 0.0f;
    m_RenderThreadTime = 0.0f;
}

void GfxDeviceStats::BeginFrameStats()
{
    m_FrameStartTime = NowSeconds();
    m_Counting = true;
}

void GfxDeviceStats::EndFrameStats()
{
    m_Counting = false;
    // The subtraction is done in double and only the short difference is narrowed, since a float
    // could not resolve a frame within a large clock value.
    m_FrameTime += static_cast<float>(NowSeconds() - m_FrameStartTime);
}

void GfxDeviceStats::EndRenderFrameStats()
{
    m_Counting = false;
    m_RenderThreadTime += static_cast<float>(NowSeconds() - m_FrameStartTime);
}

void GfxDeviceStats::AddDrawCall(int triangles, int vertices)
{
    if (!m_Counting)
        return;
    ++m_Draw.calls;
    m_Draw.triangles += triangles;
    m_Draw.vertices += vertices;
}

void GfxDeviceStats::AddProceduralDraw(int vertexCount, int instanceCount)
{
    if (!m_Counting)
        return;
    const int32_t n = vertexCount * instanceCount;
    ++m_Procedural.calls;
    ++m_Procedural.draws;
    m_Procedural.vertices += n;
    m_Procedural.triangles += n;
    m_Procedural.instances += n;
}

void GfxDeviceStats::AddProceduralIndirectDraw()
{
    if (!m_Counting)
        return;
    // No counts are passed in, so the draw adds one to each field.
    ++m_Procedural.calls;
    ++m_Procedural.draws;
    ++m_Procedural.vertices;
    ++m_Procedural.triangles;
    ++m_Procedural.instances;
}

void GfxDeviceStats::AddStaticBatch(int triangles, int vertices, int calls)
{
    if (!m_Counting)
        return;
    ++m_StaticBatch.batches;
    m_StaticBatch.batchedCalls += calls;
    m_StaticBatch.primitives += triangles;
    m_StaticBatch.vertices += vertices;
}

void GfxDeviceStats::AddDynamicBatch(int primitives, int vertices, int meshes, int64_t ticks)
{
    if (!m_Counting)
        return;
    ++m_DynamicBatch.batches;
    m_DynamicBatch.batchedMeshes += meshes;
    m_DynamicBatch.primitives += primitives;
    m_DynamicBatch.vertices += vertices;
    // Summed in the caller's ticks, unlike the frame times, which are in seconds.
    m_DynamicBatch.batchingTicks += ticks;
}

void GfxDeviceStats::SetScreenParams(int width, int height, int singleSampleBytes, int colorBytes, int depthBytes, int samples)
{
    m_Screen.width = width;
    m_Screen.height = height;
    if (singleSampleBytes >= 0)
        m_Screen.singleSampleBytes = singleSampleBytes;
    if (colorBytes >= 0)
        m_Screen.colorBytes = colorBytes;
    if (depthBytes >= 0)
        m_Screen.depthBytes = depthBytes;
    if (samples >= 0)
        m_Screen.samples = samples;
    // Sample counts of 0 and 1 both mean one stored sample per pixel.
    const int64_t sampleCount = m_Screen.samples > 1 ? m_Screen.samples : 1;
    // Only colour and depth are multiplied by the samples. With 4 bytes for each of the three
    // sizes and 4 samples, a pixel takes (4 + 4) * 4 + 4 = 36 bytes.
    const int64_t perPixel = (int64_t(m_Screen.colorBytes) + m_Screen.depthBytes) * sampleCount + m_Screen.singleSampleBytes;
    m_Screen.screenBytes = int64_t(width) * perPixel * height;
}

void GfxDeviceStats::CopyDrawStatsTo(GfxDeviceStats& saved) const
{
    // The screen record, start time and counting flag are not copied, so the target keeps its own;
    // copying back later restores the counters without reopening or closing a window.
    saved.m_Draw = m_Draw;
    saved.m_Procedural = m_Procedural;
    saved.m_DynamicBatch = m_DynamicBatch;
    saved.m_StaticBatch = m_StaticBatch;
    saved.m_SetPassCalls = m_SetPassCalls;
    std::memcpy(saved.m_Further, m_Further, sizeof(m_Further));
    std::memcpy(saved.m_Buffers, m_Buffers, sizeof(m_Buffers));
    std::memcpy(saved.m_More, m_More, sizeof(m_More));
    saved.m_FrameTime = m_FrameTime;
    saved.m_RenderThreadTime = m_RenderThreadTime;
}
