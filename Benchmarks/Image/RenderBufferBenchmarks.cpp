// The temporary render-texture pool in steady state: 8 textures taken and
// given back every frame, then the frame's collection, on the recording
// device in counting mode (no device allocation after the first frame),
// against a plain std::vector of the same 8 records taken and put back by
// the same exact-match rule in the same run. Items are textures taken.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
constexpr int kPerFrame = 8;
constexpr int kSizes[kPerFrame][2] = {{256, 256}, {256, 256}, {128, 128}, {64, 64}, {512, 256}, {32, 32}, {32, 32}, {16, 16}};

struct PoolWorld
{
    PoolWorld()
    {
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.maxRenderTextureSize = 4096;
        for (bool& s : gGraphicsCaps.supportsRenderTextureFormat)
            s = true;
        SetGfxDevice(&device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_RenderTexture});
        Object::CallInitializeClass();
        device.SetCountingOnly(true);
    }
    ~PoolWorld()
    {
        pool.Cleanup();
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    RenderBufferManager pool;
};

void Frame(RenderBufferManager& pool)
{
    RenderTexture* taken[kPerFrame];
    for (int i = 0; i < kPerFrame; ++i)
        taken[i] = pool.GetTempBuffer(kSizes[i][0], kSizes[i][1], kDepthFormatWithStencil, kRTFmtARGB32, 0, kRTReadWriteDefault, 1);
    for (RenderTexture* t : taken)
        pool.ReleaseTempBuffer(t);
    pool.GarbageCollect(15);
    benchmark::DoNotOptimize(taken);
}

void BM_RenderBufferPoolSteadyFrame(benchmark::State& state)
{
    PoolWorld world;
    Frame(world.pool); // the first frame creates the textures
    const int created = world.pool.GetTempCounter();
    world.device.ResetCountedCalls();
    for (auto _ : state)
        Frame(world.pool);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerFrame);
    state.counters["texturesCreated"] = double(world.pool.GetTempCounter() - created);
    state.counters["deviceCallsPerFrame"] = double(world.device.GetCountedCalls()) / double(state.iterations());
}
BENCHMARK(BM_RenderBufferPoolSteadyFrame);

// The same 8 descriptions as plain records: the first free one that matches
// is taken out and appended to the in-use list, then all are put back.
struct Record
{
    int width, height, depthFormat, colorFormat, dimension, antiAliasing;
    bool sRGB, sampleOnlyDepth;
    int frame;
};

void BM_PlainVectorOfRecords(benchmark::State& state)
{
    std::vector<Record> free, inUse;
    free.reserve(kPerFrame);
    inUse.reserve(kPerFrame);
    for (int i = 0; i < kPerFrame; ++i)
        free.push_back(Record{kSizes[i][0], kSizes[i][1], 2, 0, 2, 1, false, false, 0});
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kPerFrame; ++i)
        {
            for (size_t k = 0; k < free.size(); ++k)
            {
                const Record& r = free[k];
                if (r.width == kSizes[i][0] && r.height == kSizes[i][1] && r.depthFormat == 2 && r.colorFormat == 0 && r.dimension == 2 &&
                    r.antiAliasing == 1 && !r.sRGB && !r.sampleOnlyDepth)
                {
                    inUse.push_back(r);
                    free.erase(free.begin() + ptrdiff_t(k));
                    break;
                }
            }
        }
        for (Record& r : inUse)
        {
            r.frame = frame;
            free.push_back(r);
        }
        inUse.clear();
        ++frame;
        benchmark::DoNotOptimize(free.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerFrame);
}
BENCHMARK(BM_PlainVectorOfRecords);
} // namespace
