// A canvas of 2,000 image elements (4 vertices) and 200 text elements (40
// characters, 160 vertices) over 8 materials and 8 textures: its full batch
// rebuild on no, 1, 2 and 8 workers (and of its first 1,000 elements on no
// workers and on 8) and its vertex fill alone, beside a plain single-thread
// loop that writes the same canvas vertices and rebased indices into one
// buffer each and sorts the elements by (material, texture) with std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
// Images fill records 0 to 1999 and texts 2000 to 2199, so a run over the first 1,000 elements
// holds images only.
constexpr int kImages = 2000;
constexpr int kTexts = 200;
constexpr int kTextVertices = 160;
// Also the number of textures: the record set-up takes its texture ids modulo this count.
constexpr int kMaterials = 8;

struct CanvasWorld
{
    RecordingGfxDevice* device = nullptr;
    SharedMeshData* image = nullptr;
    SharedMeshData* text = nullptr;
    std::vector<CanvasRenderRecord> records;
    int vertexTotal = 0;
    int indexTotal = 0;

    // Builds a mesh of separate quads, four vertices and six indices each, with 16-bit indices.
    // The index cast holds up to 16,384 quads; the largest mesh built here has 40, so its highest
    // index is 159.
    static SharedMeshData* MakeQuads(int quads)
    {
        SharedMeshData* data = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(kMemVertexData);
        const uint32_t vertices = uint32_t(quads) * 4;
        data->m_VertexData.Resize(vertices, 0x01 | 0x04 | 0x08, 0, kVertexStreamsDefault, kVertexChannelsDefault);
        // Gives each float the bits 0x3F3F3F3F, about 0.747: an ordinary finite value, so the
        // vertex arithmetic meets no NaN or denormal. The corners of a quad coincide, which
        // doesn't matter here because each record gets its bounds separately.
        std::memset(data->m_VertexData.GetDataPtr(), 0x3F, data->m_VertexData.GetDataSize());
        std::vector<uint16_t> indices;
        // Two triangles per quad, sharing corners 0 and 2. Quad 1 gives 4, 5, 6, 6, 7, 4.
        for (int q = 0; q < quads; ++q)
            for (int i : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint16_t(q * 4 + i));
        // The index buffer is sized in bytes, two for each index.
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
        // Registers the Material class before the loop below produces objects of it by class id.
        StartScene({&RegisterSceneClasses, &Velka::RegisterClass_Material, &RegisterClass_Mesh});
        std::vector<int> materials;
        for (int m = 0; m < kMaterials; ++m)
            materials.push_back(static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked))
                                    ->GetInstanceID());
        image = MakeQuads(1);
        text = MakeQuads(kTextVertices / 4);
        records.resize(kImages + kTexts);
        // Elements of one kind share a single mesh, so records differ only in material, texture,
        // position and index. The totals end at 40,000 vertices (2,000 x 4 + 200 x 160) and 60,000
        // indices (2,000 x 6 + 200 x 240).
        for (int i = 0; i < kImages + kTexts; ++i)
        {
            CanvasRenderRecord& r = records[size_t(i)];
            const bool isText = i >= kImages;
            r.SetMeshData(isText ? text : image);
            r.slotCount = 1;
            // The material changes with every element while the texture changes every third one,
            // so neighbours always differ in material. Element 25 gets material 1 and texture 11 +
            // 8 % 8 = 11. The pattern repeats every 24 elements, giving 24 distinct pairs out of
            // the possible 64.
            r.materials[0] = materials[size_t(i % kMaterials)];
            r.texture = TextureID(11 + (i / 3) % kMaterials);
            r.subMeshes[0].vertexCount = isText ? kTextVertices : 4;
            r.subMeshes[0].indexCount = isText ? kTextVertices / 4 * 6 : 6;
            r.ownIndex = i;
            // A grid of 50 columns; every element overlaps its neighbours a little.
            const float x = float(i % 50) * 38.0f;
            const float y = float(i / 50) * 24.0f;
            // Cells are 38 by 24 but boxes are 40 by 26, so adjacent boxes share a strip 2 units
            // wide. Element 51 sits in column 1, row 1 and covers (38, 24) to (78, 50).
            r.localBounds = MinMaxAABB(Vector3f(x, y, 0), Vector3f(x + 40, y + 26, 0));
            r.UpdateCanvasBounds();
            vertexTotal += int(r.subMeshes[0].vertexCount);
            indexTotal += int(r.subMeshes[0].indexCount);
        }
    }
};

CanvasWorld& World()
{
    // Built on the first call and shared by all the canvas benchmarks, so the scene and device are
    // set up once, outside the timed loops.
    static CanvasWorld world;
    return world;
}

// The first `elements` records and their vertex and index totals.
struct CanvasSlice
{
    int count;
    int vertexTotal;
    int indexTotal;
};

CanvasSlice Slice(const CanvasWorld& world, int64_t elements)
{
    // A request beyond the record count is cut to it, compared in 64 bits before narrowing. 1,000
    // elements give 4,000 vertices and 6,000 indices.
    CanvasSlice slice{int(std::min<int64_t>(elements, int64_t(world.records.size()))), 0, 0};
    for (int i = 0; i < slice.count; ++i)
    {
        slice.vertexTotal += int(world.records[size_t(i)].subMeshes[0].vertexCount);
        slice.indexTotal += int(world.records[size_t(i)].subMeshes[0].indexCount);
    }
    return slice;
}

// Arguments: workers, elements.
void BM_CanvasFullRebuild(benchmark::State& state)
{
    CanvasWorld& world = World();
    const CanvasSlice slice = Slice(world, state.range(1));
    CreateJobQueue(int(state.range(0)));
    // Lives across the iterations, so each rebuild after the first starts from the data the
    // previous one left.
    CanvasBatchData data;
    for (auto _ : state)
    {
        ScheduleCanvasBatchJobs(data, *world.device, slice.count, world.records.data(), 1.0f, slice.vertexTotal, slice.indexTotal);
        // The wait is inside the timed loop, so the figure covers scheduling and the jobs
        // themselves, and the batches are read only once the jobs are done.
        WaitForCanvasBatchJobs(data, world.device);
        benchmark::DoNotOptimize(data.batches.size());
    }
    // Both counters describe the last rebuild and must be read before the data is cleared. The
    // data is cleared while the job queue still exists.
    state.counters["batches"] = double(data.batches.size());
    state.counters["subBatches"] = double(data.usedSubBatches);
    ClearCanvasBatchData(data, world.device);
    DestroyJobQueue();
}
// Wall time is reported because the main thread's CPU time would leave out work done on the
// workers.
BENCHMARK(BM_CanvasFullRebuild)
    ->Args({0, kImages + kTexts})
    ->Args({0, 1000})
    ->Args({1, kImages + kTexts})
    ->Args({2, kImages + kTexts})
    ->Args({8, kImages + kTexts})
    ->Args({8, 1000})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The geometry job's vertex work alone, on this thread.
void BM_CanvasVertexFillAlone(benchmark::State& state)
{
    CanvasWorld& world = World();
    const CanvasSlice slice = Slice(world, state.range(0));
    std::vector<uint8_t> out(size_t(slice.vertexTotal) * kCanvasVertexStride);
    for (auto _ : state)
    {
        size_t v = 0;
        for (int i = 0; i < slice.count; ++i)
        {
            const CanvasRenderRecord& r = world.records[size_t(i)];
            CanvasDrawEntry entry;
            entry.meshData = r.meshData;
            entry.vertexCount = r.subMeshes[0].vertexCount;
            entry.matrix = r.matrix;
            // Writes straight after the previous element: v counts vertices, and the stride turns
            // it into a byte offset.
            FillCanvasVertices(entry, out.data() + v * kCanvasVertexStride, false, false);
            v += entry.vertexCount;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CanvasVertexFillAlone)->Arg(kImages + kTexts)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Same-run reference: the rebuild's vertices (position, normal, colour, two
// texture coordinates, tangent; 60 bytes each) and rebased 16-bit indices
// written vertex by vertex into one buffer each, and the elements sorted by
// (material, texture).
void BM_PlainTransformAndSort(benchmark::State& state)
{
    CanvasWorld& world = World();
    const CanvasSlice slice = Slice(world, state.range(0));
    // The index is the last sort key, so no two keys compare equal and the result is fixed even
    // though std::sort is not stable.
    struct Key
    {
        int material;
        uint32_t texture;
        int index;
    };
    // Counted in floats, 15 per vertex: position at 0, normal at 3, packed colour at 6, both
    // texture coordinates at 7, tangent at 11.
    std::vector<float> out(size_t(slice.vertexTotal) * kCanvasVertexStride / 4);
    std::vector<uint16_t> indices(size_t(slice.indexTotal));
    std::vector<Key> keys(size_t(slice.count));
    for (auto _ : state)
    {
        size_t v = 0;
        size_t k = 0;
        for (size_t i = 0; i < size_t(slice.count); ++i)
        {
            const CanvasRenderRecord& r = world.records[i];
            const VertexData& source = r.meshData->m_VertexData;
            const float* m = r.matrix.m_Data;
            // The length of the matrix's first column is the scale along x. Its reciprocal takes a
            // uniform scale back out of normals and tangents: a scale of 2 gives s = 0.5. A column
            // near zero length uses 1 instead of dividing by it.
            const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            const float s = length > 1e-6f ? 1.0f / length : 1.0f;
            const float tint[4] = {r.color.r, r.color.g, r.color.b, r.color.a * r.groupAlpha};
            const uint8_t* channels[kShaderChannelCount];
            uint32_t strides[kShaderChannelCount];
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                // A null pointer marks a channel the mesh lacks; the vertex loop tests for it and
                // writes a default value instead.
                channels[c] = source.GetChannelPointer(ShaderChannel(c));
                strides[c] = source.GetChannelStride(ShaderChannel(c));
            }
            // Taken before the vertex loop advances v, since the indices below are rebased onto
            // the element's first vertex.
            const uint32_t first = uint32_t(v);
            for (uint32_t n = 0; n < r.subMeshes[0].vertexCount; ++n, ++v)
            {
                float* w = out.data() + v * (kCanvasVertexStride / 4);
                float q[4] = {0, 0, 0, 0};
                if (channels[kShaderChannelVertex])
                    std::memcpy(q, channels[kShaderChannelVertex] + size_t(strides[kShaderChannelVertex]) * n, 12);
                // The matrix is stored by columns, with the translation in elements 12 to 14.
                // Normals and tangents below leave the translation out because they are
                // directions.
                w[0] = m[0] * q[0] + m[4] * q[1] + m[8] * q[2] + m[12];
                w[1] = m[1] * q[0] + m[5] * q[1] + m[9] * q[2] + m[13];
                w[2] = m[2] * q[0] + m[6] * q[1] + m[10] * q[2] + m[14];
                float nrm[3] = {0, 0, -1};
                if (channels[kShaderChannelNormal])
                {
                    std::memcpy(q, channels[kShaderChannelNormal] + size_t(strides[kShaderChannelNormal]) * n, 12);
                    for (int j = 0; j < 3; ++j)
                        nrm[j] = (m[j] * q[0] + m[4 + j] * q[1] + m[8 + j] * q[2]) * s;
                }
                std::memcpy(w + 3, nrm, 12);
                uint32_t color = 0xFFFFFFFFu;
                if (channels[kShaderChannelColor])
                    std::memcpy(&color, channels[kShaderChannelColor] + size_t(strides[kShaderChannelColor]) * n, 4);
                uint32_t written = 0;
                for (int ch = 0; ch < 4; ++ch)
                {
                    // Each 8-bit channel is tinted, clamped and rounded to nearest: 255 with a
                    // tint of 0.5 gives 127.5 + 0.5, so 128. Without the clamp, a tint above 1
                    // could spill into the next channel's bits.
                    const float value = std::clamp(float((color >> (8 * ch)) & 0xFF) / 255.0f * tint[ch], 0.0f, 1.0f);
                    written |= uint32_t(int(value * 255.0f + 0.5f)) << (8 * ch);
                }
                // Copies the packed bits into the float slot; an assignment would convert the
                // integer to a float value.
                std::memcpy(w + 6, &written, 4);
                float uv[4] = {0, 0, 0, 0};
                if (channels[kShaderChannelTexCoord0])
                    std::memcpy(uv, channels[kShaderChannelTexCoord0] + size_t(strides[kShaderChannelTexCoord0]) * n, 8);
                if (channels[kShaderChannelTexCoord1])
                    std::memcpy(uv + 2, channels[kShaderChannelTexCoord1] + size_t(strides[kShaderChannelTexCoord1]) * n, 8);
                std::memcpy(w + 7, uv, 16);
                float tangent[4] = {1, 0, 0, -1};
                if (channels[kShaderChannelTangent])
                {
                    std::memcpy(q, channels[kShaderChannelTangent] + size_t(strides[kShaderChannelTangent]) * n, 16);
                    for (int j = 0; j < 3; ++j)
                        tangent[j] = (m[j] * q[0] + m[4 + j] * q[1] + m[8 + j] * q[2]) * s;
                    // The fourth component is copied as it is, neither transformed nor scaled.
                    tangent[3] = q[3];
                }
                std::memcpy(w + 11, tangent, 16);
            }
            const uint8_t* sourceIndices = r.meshData->m_IndexBuffer.data() + r.subMeshes[0].firstByte;
            for (uint32_t n = 0; n < r.subMeshes[0].indexCount; ++n, ++k)
            {
                uint16_t index;
                std::memcpy(&index, sourceIndices + size_t(n) * 2, 2);
                // Rebases a mesh index onto the shared buffer: index 2 of the second image becomes
                // 2 - 0 + 4 = 6 when its first vertex is 0. The full canvas ends at vertex 39,999,
                // which fits 16 bits.
                indices[k] = uint16_t(index - r.subMeshes[0].firstVertex + first);
            }
            // Rewritten in canvas order on every pass, so the sort doesn't start from the already
            // sorted keys of the pass before.
            keys[i] = Key{r.materials[0], r.texture, int(i)};
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.material != b.material ? a.material < b.material : a.texture != b.texture ? a.texture < b.texture : a.index < b.index;
        });
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_PlainTransformAndSort)->Arg(kImages + kTexts)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
