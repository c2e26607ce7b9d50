// 10,000 one-frame mesh renderers per frame on one mesh: made from the pool,
// listed with the scene, culled through the list's two arrays (layer mask
// and a box against a plane) and cleared; beside a plain std::vector of the
// same records (matrix, its scale class, local and world box, layer, mesh,
// sub-mesh) pushed, culled the same way and cleared in the same run. Figures
// only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
constexpr int kPerFrame = 10000;

struct PlainRecord
{
    Matrix4x4f matrix;
    int transformType;
    AABB localAABB;
    AABB worldAABB;
    int layer;
    Mesh* mesh;
    int subMesh;
};

Matrix4x4f PlacementOf(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 3) = float(i % 100) - 50.0f;
    m.Get(2, 3) = float(i / 100) - 50.0f;
    return m;
}

// The visible count: layer in the mask and the box's centre in front of x = 0.
template<class Bounds, class Layer>
int Cull(int count, Bounds bounds, Layer layer, uint32_t mask)
{
    int visible = 0;
    for (int i = 0; i < count; ++i)
        if ((mask & (1u << layer(i))) != 0 && bounds(i).GetCenter().x + bounds(i).GetExtent().x >= 0.0f)
            ++visible;
    return visible;
}

const bool kIntermediateRendererClassesListed = AddCameraBenchmarkClasses(&RegisterClass_Mesh);

struct MeshWorld
{
    MeshWorld()
    {
        StartCameraBenchmarkScene();
        mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->ResizeVertices(3, 0x01);
        std::memset(mesh->GetVertexDataPointer(), 0, mesh->GetVertexDataSize());
        mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
        mesh->RecalculateBounds();
    }
    Mesh* mesh;
};

MeshWorld& SharedMeshWorld()
{
    static MeshWorld world;
    return world;
}

void BM_IntermediateRenderersPerFrame(benchmark::State& state)
{
    Mesh* mesh = SharedMeshWorld().mesh;
    const AABB local(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    IntermediateRenderers& list = GetSceneIntermediateRenderers();
    for (auto _ : state)
    {
        for (int i = 0; i < kPerFrame; ++i)
            AddMeshIntermediateRenderer(PlacementOf(i), mesh, local, PPtr<Velka::Material>(), i & 31, kShadowCastingOn, true, 0, nullptr);
        const AABB* boxes = list.GetBoundingBoxes();
        const SceneNode* nodes = list.GetSceneNodes();
        benchmark::DoNotOptimize(Cull(
            int(list.size()), [&](int i) -> const AABB& { return boxes[i]; }, [&](int i) { return int(nodes[i].layer); }, 0x0000FFFFu));
        list.Clear(0);
    }
    state.SetItemsProcessed(state.iterations() * kPerFrame);
}
BENCHMARK(BM_IntermediateRenderersPerFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainVectorPerFrame(benchmark::State& state)
{
    Mesh* mesh = SharedMeshWorld().mesh;
    const AABB local(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    std::vector<PlainRecord> records;
    for (auto _ : state)
    {
        for (int i = 0; i < kPerFrame; ++i)
        {
            PlainRecord r{PlacementOf(i), 0, local, AABB(), i & 31, mesh, 0};
            r.transformType = ComputeMatrixScaleType(r.matrix, 0.00001f);
            TransformAABB(r.localAABB, r.matrix, r.worldAABB);
            records.push_back(r);
        }
        benchmark::DoNotOptimize(Cull(
            int(records.size()), [&](int i) -> const AABB& { return records[size_t(i)].worldAABB; },
            [&](int i) { return records[size_t(i)].layer; }, 0x0000FFFFu));
        records.clear();
    }
    state.SetItemsProcessed(state.iterations() * kPerFrame);
}
BENCHMARK(BM_PlainVectorPerFrame)->Unit(benchmark::kMicrosecond);
} // namespace
