// TerrainData.GetHeights of a 513 × 513 block from a C# loop against the
// native GetHeights into a new buffer each call (the managed call makes a
// new array each time), in the same run. An array this size (over 1 MB)
// gets pages of its own from the managed heap, mapped fresh for each one and
// unmapped when collected; the native buffer is mapped and unmapped the same
// way, where the process heap would hand back the same warm block every
// call. The real scripting runtime starts once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Terrain/Scripting/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kSide = 513;
constexpr int kCallsPerLoop = 10;
constexpr size_t kBytes = size_t(kSide) * kSide * sizeof(float);

// A 513 heightmap of a gentle wave, wrapped for scripts; made once.
struct ScriptedHeights
{
    TerrainData* data = nullptr;
    MonoObject* wrapper = nullptr;

    ScriptedHeights()
    {
        StartScene({&RegisterSceneClasses, &RegisterClass_TerrainData});
        AddInternalCallRegistration(&RegisterTerrainBindings);
        if (!MonoTestRuntime::Start())
        {
            fprintf(stderr, "the scripting runtime did not start\n");
            abort();
        }
        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(kSide);
        map.SetSize(Vector3f(512, 100, 512));
        std::vector<float> heights(size_t(kSide) * kSide);
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                heights[size_t(z) * kSide + x] = float((x * 7 + z * 13) % 512) / 512.0f;
        map.SetHeights(0, 0, kSide, kSide, heights.data(), false);
        wrapper = MonoTestRuntime::WrapInEngineClass(*data, "TerrainData");
        if (wrapper == nullptr)
        {
            fprintf(stderr, "no scripted terrain data\n");
            abort();
        }
    }
};

ScriptedHeights& Scripted()
{
    static ScriptedHeights scripted;
    return scripted;
}

void BM_TerrainDataGetHeights513_CSharpLoop(benchmark::State& state)
{
    ScriptedHeights& scripted = Scripted();
    int count = kCallsPerLoop;
    void* arguments[] = {scripted.wrapper, &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("TerrainProbe", "HeightsLoop", arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_TerrainDataGetHeights513_CSharpLoop)->Unit(benchmark::kMillisecond);

void BM_TerrainDataGetHeights513_NativeLoop(benchmark::State& state)
{
    const Heightmap& map = Scripted().data->GetHeightmap();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            void* pages = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages == MAP_FAILED)
            {
                state.SkipWithError("no pages for the heights");
                return;
            }
            map.GetHeights(0, 0, kSide, kSide, static_cast<float*>(pages));
            benchmark::DoNotOptimize(pages);
            munmap(pages, kBytes);
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_TerrainDataGetHeights513_NativeLoop)->Unit(benchmark::kMillisecond);

// The same reads into one warm buffer the process heap keeps handing back:
// the native call without the cost of fresh pages, for comparison.
void BM_TerrainDataGetHeights513_NativeWarmBuffer(benchmark::State& state)
{
    const Heightmap& map = Scripted().data->GetHeightmap();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            std::vector<float> heights(size_t(kSide) * kSide);
            map.GetHeights(0, 0, kSide, kSide, heights.data());
            benchmark::DoNotOptimize(heights.data());
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_TerrainDataGetHeights513_NativeWarmBuffer)->Unit(benchmark::kMillisecond);
} // namespace
