// The tree cell walk of one camera over 100,000 mesh trees scattered on a
// 2000 x 2000 terrain (tree distance 5000, billboard start 50, cross-fade 5:
// the terrain's defaults), as a frame runs it: the previous frame's cells
// marked, the walk, the cells no longer used dropped; the cell meshes are
// kept from frame to frame while the camera stays. Beside it a flat loop
// over every instance doing the walk's per-instance work (world position,
// horizontal distance, the frustum test of the near billboards' boxes and
// of every far tree's box), which is what the cells save. Run pinned, in
// Release, the two interleaved:
//   taskset -c 8,9 VelkaTerrainTreeBenchmarks --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true
// and compare the two medians of the same run (target: at most 0.5 times).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "Benchmarks/Terrain/TreeBenchmarkTrees.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeCellTree.h"

namespace
{
constexpr int kTrees = 100000;
const Vector3f kTerrainPosition(0, 0, 0);
const Vector3f kTerrainSize(2000, 200, 2000);
constexpr float kTreeDistance = 5000, kBillboardStart = 50, kCrossFade = 5;

struct TreeWorld
{
    CountingGfxDevice device;
    TerrainData* data = nullptr;
    TreeCell* root = nullptr;
    std::vector<Rectf> areas{Rectf(0, 0, 1, 1)};
    TreeBillboardSource source;
    Plane planes[6];
    Vector3f camera{1000, 20, 400};

    TreeWorld()
    {
        RunInitCallbacks();
        SetGfxDevice(&device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                    &RegisterClass_MeshRenderer, &Velka::RegisterClass_Material, &RegisterClass_TerrainData});
        Velka::DerivationOrder::Build();
        device.BeginFrame();
        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();

        Velka::GameObject* prefab = CreateGameObject("Tree", "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*prefab, MeshFilter::GetClassIDStatic(), nullptr, &error));
        auto* renderer =
            static_cast<MeshRenderer*>(AddComponentWithRequirements(*prefab, MeshRenderer::GetClassIDStatic(), nullptr, &error));
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const Vector3f v[3] = {Vector3f(-1, 0, -1), Vector3f(1, 0, 1), Vector3f(1, 6, 1)};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(Velka::Material::CreateMaterial(nullptr, 0)), 0);
        TreeDatabase& trees = data->GetTreeDatabase();
        PlantBenchmarkTrees(trees, prefab, kTrees);
        root = BuildCellTree(trees, kTerrainPosition, kTerrainSize, kTreeCellLimit);

        source.trees = &trees;
        source.terrainPosition = kTerrainPosition;
        source.terrainSize = kTerrainSize;
        source.areas = &areas;
        // Looking along +z over the terrain, 60 degrees high at 4:3.
        Matrix4x4f view, projection;
        view.SetTRS(Vector3f(-camera.x, -camera.y, camera.z), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, -1));
        projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, kTreeDistance);
        ExtractProjectionPlanes(projection * view, planes);
    }
    ~TreeWorld()
    {
        delete root;
        data->GetTreeDatabase().Cleanup();
        ResetScene();
        SetGfxDevice(nullptr);
    }
};

TreeWorld& World()
{
    static TreeWorld world;
    return world;
}

void BM_TreeCullCells(benchmark::State& state)
{
    TreeWorld& w = World();
    dynamic_array<TreeCell*> cells(kMemTerrain), previous(kMemTerrain);
    dynamic_array<int> billboards(kMemTerrain), meshes(kMemTerrain);
    const float full = kBillboardStart + kCrossFade;
    TreeCellCull cull;
    cull.planes = w.planes;
    cull.camera = w.camera;
    cull.fullBillboardDistanceSqr = full * full;
    cull.treeDistanceSqr = kTreeDistance * kTreeDistance;
    cull.billboards = &w.source;
    cull.billboardCells = &cells;
    cull.nearBillboards = &billboards;
    cull.nearMeshTrees = &meshes;
    for (auto _ : state)
    {
        BeginBillboardCellFrame(cells, previous);
        billboards.clear();
        meshes.clear();
        cull.Run(w.root);
        EndBillboardCellFrame(previous);
        benchmark::DoNotOptimize(cells.data());
        benchmark::DoNotOptimize(meshes.data());
    }
    state.counters["cells"] = double(cells.size());
    state.counters["meshes"] = double(meshes.size());
}

void BM_TreeFlatLoop(benchmark::State& state)
{
    TreeWorld& w = World();
    TreeDatabase& trees = w.data->GetTreeDatabase();
    dynamic_array<int> billboards(kMemTerrain), meshes(kMemTerrain);
    const float full = kBillboardStart + kCrossFade;
    const float fullSqr = full * full, treeSqr = kTreeDistance * kTreeDistance;
    for (auto _ : state)
    {
        billboards.clear();
        meshes.clear();
        auto& instances = trees.GetInstances();
        for (size_t i = 0; i < instances.size(); ++i)
        {
            TreeInstance& tree = instances[i];
            const Vector3f p = TreeInstanceWorldPosition(tree, kTerrainPosition, kTerrainSize);
            const float e2 = (p.x - w.camera.x) * (p.x - w.camera.x) + (p.z - w.camera.z) * (p.z - w.camera.z);
            tree.temporaryDistance = e2;
            if (e2 >= treeSqr)
                continue;
            if (e2 < fullSqr)
            {
                meshes.push_back(int(i));
                continue;
            }
            if (IntersectAABBFrustumFull(AABB(TreeInstanceWorldBox(trees, int(i), kTerrainPosition, kTerrainSize)), w.planes))
                billboards.push_back(int(i));
        }
        benchmark::DoNotOptimize(billboards.data());
        benchmark::DoNotOptimize(meshes.data());
    }
    state.counters["meshes"] = double(meshes.size());
}
} // namespace

BENCHMARK(BM_TreeCullCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeFlatLoop)->Unit(benchmark::kMicrosecond);
