// A canvas of 2,000 image elements (4 vertices) and 200 text elements (40
// characters, 160 vertices) over 8 materials and 8 textures: its full batch
// rebuild on 1, 2 and 8 workers and its vertex fill alone, beside a plain
// single-thread loop that transforms the same vertices into one buffer and
// sorts the elements by (material, texture) with std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/CanvasRenderList.h"

namespace
{
constexpr int kImages = 2000;
constexpr int kTexts = 200;
constexpr int kTextVertices = 160;
constexpr int kMaterials = 8;

struct CanvasWorld
{
    RecordingGfxDevice* device = nullptr;
    SharedMeshData* image = nullptr;
    SharedMeshData* text = nullptr;
    std::vector<CanvasRenderRecord> records;
    int vertexTotal = 0;
    int indexTotal = 0;

    static SharedMeshData* MakeQuads(int quads)
    {
        SharedMeshData* data = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(kMemVertexData);
        const uint32_t vertices = uint32_t(quads) * 4;
        data->m_VertexData.Resize(vertices, 0x01 | 0x04 | 0x08, 0, kVertexStreamsDefault, kVertexChannelsDefault);
        std::memset(data->m_VertexData.GetDataPtr(), 0x3F, data->m_VertexData.GetDataSize());
        std::vector<uint16_t> indices;
        for (int q = 0; q < quads; ++q)
            for (int i : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint16_t(q * 4 + i));
        data->m_IndexBuffer.resize(indices.size() * 2);
        std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
        return data;
    }

    CanvasWorld()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        device = new RecordingGfxDevice();
        device->SetCountingOnly(true);
        SetGfxDevice(device);
        StartScene({&RegisterSceneClasses, &Velka::RegisterClass_Material, &RegisterClass_Mesh});
        std::vector<int> materials;
        for (int m = 0; m < kMaterials; ++m)
            materials.push_back(static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked))
                                    ->GetInstanceID());
        image = MakeQuads(1);
        text = MakeQuads(kTextVertices / 4);
        records.resize(kImages + kTexts);
        for (int i = 0; i < kImages + kTexts; ++i)
        {
            CanvasRenderRecord& r = records[size_t(i)];
            const bool isText = i >= kImages;
            r.SetMeshData(isText ? text : image);
            r.slotCount = 1;
            r.materials[0] = materials[size_t(i % kMaterials)];
            r.texture = TextureID(11 + (i / 3) % kMaterials);
            r.subMeshes[0].vertexCount = isText ? kTextVertices : 4;
            r.subMeshes[0].indexCount = isText ? kTextVertices / 4 * 6 : 6;
            r.ownIndex = i;
            // A grid of 50 columns; every element overlaps its neighbours a little.
            const float x = float(i % 50) * 38.0f;
            const float y = float(i / 50) * 24.0f;
            r.localBounds = MinMaxAABB(Vector3f(x, y, 0), Vector3f(x + 40, y + 26, 0));
            r.UpdateCanvasBounds();
            vertexTotal += int(r.subMeshes[0].vertexCount);
            indexTotal += int(r.subMeshes[0].indexCount);
        }
    }
};

CanvasWorld& World()
{
    static CanvasWorld world;
    return world;
}

void BM_CanvasFullRebuild(benchmark::State& state)
{
    CanvasWorld& world = World();
    CreateJobQueue(int(state.range(0)));
    CanvasBatchData data;
    for (auto _ : state)
    {
        ScheduleCanvasBatchJobs(data, *world.device, int(world.records.size()), world.records.data(), 1.0f, world.vertexTotal,
                                world.indexTotal);
        WaitForCanvasBatchJobs(data, world.device);
        benchmark::DoNotOptimize(data.batches.size());
    }
    state.counters["batches"] = double(data.batches.size());
    state.counters["subBatches"] = double(data.usedSubBatches);
    ClearCanvasBatchData(data, world.device);
    DestroyJobQueue();
}
BENCHMARK(BM_CanvasFullRebuild)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The geometry job's vertex work alone, on this thread.
void BM_CanvasVertexFillAlone(benchmark::State& state)
{
    CanvasWorld& world = World();
    std::vector<uint8_t> out(size_t(world.vertexTotal) * kCanvasVertexStride);
    for (auto _ : state)
    {
        size_t v = 0;
        for (const CanvasRenderRecord& r : world.records)
        {
            CanvasDrawEntry entry;
            entry.meshData = r.meshData;
            entry.vertexCount = r.subMeshes[0].vertexCount;
            entry.matrix = r.matrix;
            FillCanvasVertices(entry, out.data() + v * kCanvasVertexStride, false, false);
            v += entry.vertexCount;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CanvasVertexFillAlone)->Unit(benchmark::kMicrosecond);

// Same-run reference: the same vertices transformed into one buffer, the
// elements sorted by (material, texture).
void BM_PlainTransformAndSort(benchmark::State& state)
{
    CanvasWorld& world = World();
    struct Key
    {
        int material;
        uint32_t texture;
        int index;
    };
    std::vector<float> out(size_t(world.vertexTotal) * 3);
    std::vector<Key> keys(world.records.size());
    for (auto _ : state)
    {
        size_t v = 0;
        for (size_t i = 0; i < world.records.size(); ++i)
        {
            const CanvasRenderRecord& r = world.records[i];
            const VertexData& source = r.meshData->m_VertexData;
            const uint8_t* p = source.GetChannelPointer(kShaderChannelVertex);
            const uint32_t stride = source.GetChannelStride(kShaderChannelVertex);
            const float* m = r.matrix.m_Data;
            for (uint32_t k = 0; k < r.subMeshes[0].vertexCount; ++k, ++v)
            {
                float q[3];
                std::memcpy(q, p + size_t(stride) * k, 12);
                out[v * 3 + 0] = m[0] * q[0] + m[4] * q[1] + m[8] * q[2] + m[12];
                out[v * 3 + 1] = m[1] * q[0] + m[5] * q[1] + m[9] * q[2] + m[13];
                out[v * 3 + 2] = m[2] * q[0] + m[6] * q[1] + m[10] * q[2] + m[14];
            }
            keys[i] = Key{r.materials[0], r.texture, int(i)};
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.material != b.material ? a.material < b.material : a.texture != b.texture ? a.texture < b.texture : a.index < b.index;
        });
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_PlainTransformAndSort)->Unit(benchmark::kMicrosecond);
} // namespace
