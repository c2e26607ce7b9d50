// Loading a 10,000-vertex mesh (position, normal, tangent, colour, two UV
// sets, four bone weights, two sub-meshes): the stored form read back by
// the native streamed reader, and the compressed form (level 1) rebuilt by
// CompressedMesh::Decompress, each against a memcpy of the plain stored
// bytes in the same run. Items are vertices. Figures only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
constexpr uint32_t kLoadVertices = 10000;

struct MeshLoadData
{
    MeshLoadData()
    {
        StartObjectModel({&RegisterClass_Mesh});
        MeshFixtureOptions options;
        options.vertexCount = kLoadVertices;
        source = MakeFixtureMesh(options);
        WriteObjectToBytes(*source, bytes, 0);
        compressed.Compress(*source, GetMeshCompressionBitSizes(1));
        target = MakeFixtureMesh(MeshFixtureOptions{});
    }
    ~MeshLoadData()
    {
        DestroySingleObject(source);
        DestroySingleObject(target);
        ResetObjectModel();
    }
    Mesh* source = nullptr;
    Mesh* target = nullptr;
    SerializeByteArray bytes;
    CompressedMesh compressed;
};

void BM_MeshReadStored(benchmark::State& state)
{
    MeshLoadData data;
    for (auto _ : state)
    {
        ReadObjectFromBytes(*data.target, data.bytes, 0);
        benchmark::DoNotOptimize(data.target->GetVertexDataPointer());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadVertices);
    state.counters["bytes"] = double(data.bytes.size());
}
BENCHMARK(BM_MeshReadStored);

void BM_MeshDecompress(benchmark::State& state)
{
    MeshLoadData data;
    for (auto _ : state)
    {
        data.compressed.Decompress(*data.target);
        benchmark::DoNotOptimize(data.target->GetVertexDataPointer());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadVertices);
}
BENCHMARK(BM_MeshDecompress);

// The reference of both: the plain stored bytes copied once.
void BM_MeshStoredBytesMemcpy(benchmark::State& state)
{
    MeshLoadData data;
    std::vector<uint8_t> copy(data.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadVertices);
}
BENCHMARK(BM_MeshStoredBytesMemcpy);
} // namespace
