// The cell tree of mesh trees and their billboard meshes, over a tree
// database built from real prefabs: splitting (inseparable spots, ties along
// z, the plane side), insertion up to twice the limit, the camera walk's
// lists and distances, the billboard vertices and bounds, and the quad order
// per camera region.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeCellTree.h"

namespace
{
using ShaderTest::PassText;

const Vector3f kTerrainPosition(10, 5, 20);
const Vector3f kTerrainSize(100, 50, 100);

class TreeCellTreeTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                               &RegisterClass_MeshRenderer, &RegisterClass_TerrainData});
        Velka::DerivationOrder::Build();
        MakeMapper();
        m_Shader = MakeShader("Shader \"Tree\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) } SubShader { " + PassText("") + "} }");
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        // Prototype 0: 1 wide and 2 tall on its base; 1: 4 wide and 1 tall
        // (wider than tall); 2: no prefab (never a mesh tree).
        TreePrototype prototypes[3];
        prototypes[0].prefab = Prefab(Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 2, 0.5f));
        prototypes[1].prefab = Prefab(Vector3f(-2, 0, -2), Vector3f(2, 1, 2));
        Trees().SetTreePrototypes(prototypes, 3);
    }
    void TearDown() override
    {
        delete m_Root;
        Trees().Cleanup();
        ShaderRuntimeTest::TearDown();
    }

    TreeDatabase& Trees() { return m_Data->GetTreeDatabase(); }
    Velka::GameObject* Prefab(const Vector3f& min, const Vector3f& max)
    {
        Velka::GameObject* go = CreateGameObject("Tree", "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*go, MeshFilter::GetClassIDStatic(), nullptr, &error));
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, MeshRenderer::GetClassIDStatic(), nullptr, &error));
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const Vector3f v[3] = {min, Vector3f(max.x, min.y, max.z), max};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(Velka::Material::CreateMaterial(m_Shader, 0)), 0);
        return go;
    }
    // An instance at normalised (x, z) on the ground plane of the terrain.
    void Add(float x, float z, int prototype = 0, float width = 1, float height = 1)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0, z);
        tree.index = prototype;
        tree.widthScale = width;
        tree.heightScale = height;
        Trees().GetInstances().push_back(tree);
    }
    void Build(int limit)
    {
        delete m_Root;
        m_Root = BuildCellTree(Trees(), kTerrainPosition, kTerrainSize, limit);
    }
    static std::vector<int> Leaves(const TreeCell* cell)
    {
        if (cell == nullptr)
            return {};
        if (cell->IsLeaf())
            return {int(cell->indices.size())};
        std::vector<int> a = Leaves(cell->childA), b = Leaves(cell->childB);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    TreeBillboardSource Source(bool linear = false)
    {
        TreeBillboardSource source;
        source.trees = &Trees();
        source.terrainPosition = kTerrainPosition;
        source.terrainSize = kTerrainSize;
        source.areas = &m_Areas;
        source.linear = linear;
        return source;
    }
    // Planes that keep everything, the first optionally keeping x >= keepX only.
    void OpenPlanes(float keepX = -1e9f)
    {
        for (Plane& p : m_Planes)
            p = Plane(Vector3f(0, 1, 0), 1e9f);
        m_Planes[0] = Plane(Vector3f(1, 0, 0), -keepX);
    }
    struct Lists
    {
        dynamic_array<TreeCell*> cells{kMemTerrain};
        dynamic_array<int> billboards{kMemTerrain};
        dynamic_array<int> meshes{kMemTerrain};
    };
    void Cull(Lists& lists, const Vector3f& camera, float fullBillboard, float tree, const TreeBillboardSource& source)
    {
        TreeCellCull cull;
        cull.planes = m_Planes;
        cull.camera = camera;
        cull.fullBillboardDistanceSqr = fullBillboard * fullBillboard;
        cull.treeDistanceSqr = tree * tree;
        cull.billboards = &source;
        cull.billboardCells = &lists.cells;
        cull.nearBillboards = &lists.billboards;
        cull.nearMeshTrees = &lists.meshes;
        ASSERT_TRUE(cull.Validate());
        cull.Run(m_Root);
    }
    // The instance each quad of the mesh draws, in index order.
    static std::vector<int> QuadOrder(const Mesh& mesh)
    {
        std::vector<uint32_t> indices;
        mesh.GetTriangles(indices);
        std::vector<int> quads;
        for (size_t i = 0; i + 6 <= indices.size(); i += 6)
        {
            const uint32_t b = indices[i];
            EXPECT_EQ(std::vector<uint32_t>(indices.begin() + long(i), indices.begin() + long(i) + 6),
                      (std::vector<uint32_t>{b, b + 1, b + 2, b + 2, b + 1, b + 3}));
            quads.push_back(int(b / 4));
        }
        return quads;
    }

    Shader* m_Shader = nullptr;
    TerrainData* m_Data = nullptr;
    TreeCell* m_Root = nullptr;
    std::vector<Rectf> m_Areas{Rectf(0.0f, 0.0f, 0.25f, 1.0f), Rectf(0.25f, 0.0f, 0.5f, 1.0f)};
    Plane m_Planes[6];
};
} // namespace

TEST_F(TreeCellTreeTest, SplittingRules)
{
    ASSERT_EQ(Trees().GetPrototypes()[0].kind, TreeDatabase::kPrototypeMesh);
    ASSERT_EQ(Trees().GetPrototypes()[2].kind, TreeDatabase::kPrototypeNotRenderable);
    struct Case
    {
        const char* name;
        std::vector<Vector2f> positions;
        int limit;
        std::vector<int> leaves;
        Vector3f normal; // of the root's plane, when split
    } cases[] = {
        {"inseparable spot", std::vector<Vector2f>(501, Vector2f(0.5f, 0.5f)), 500, {501}, Vector3f(0, 0, 0)},
        {"wider along x", {{0.1f, 0.5f}, {0.9f, 0.5f}, {0.2f, 0.6f}}, 2, {1, 2}, Vector3f(1, 0, 0)},
        {"square: ties go to z", {{0.2f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}, {0.8f, 0.2f}}, 2, {2, 2}, Vector3f(0, 0, 1)},
        // The middle one lies on the plane and goes to B with the lower one.
        {"on the plane", {{0.5f, 0.25f}, {0.5f, 0.5f}, {0.5f, 0.75f}}, 2, {1, 2}, Vector3f(0, 0, 1)},
        {"within the limit", {{0.1f, 0.1f}, {0.9f, 0.9f}}, 2, {2}, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Trees().GetInstances().clear();
        for (const Vector2f& p : c.positions)
            Add(p.x, p.y);
        Build(c.limit);
        ASSERT_NE(m_Root, nullptr);
        EXPECT_EQ(Leaves(m_Root), c.leaves);
        if (!m_Root->IsLeaf())
        {
            EXPECT_EQ(m_Root->plane.GetNormal(), c.normal);
            EXPECT_TRUE(m_Root->indices.empty());
        }
        // Every cell's box holds the world boxes of its trees.
        const MinMaxAABB all = CalculateInstancesWorldBounds(Trees(), m_Root->IsLeaf() ? m_Root->indices : m_Root->childB->indices,
                                                             kTerrainPosition, kTerrainSize);
        const MinMaxAABB& cell = m_Root->IsLeaf() ? m_Root->bounds : m_Root->childB->bounds;
        EXPECT_EQ(cell.m_Min, all.m_Min);
        EXPECT_EQ(cell.m_Max, all.m_Max);
    }
    // The plane test of the on-the-plane case: B holds the first two.
    Trees().GetInstances().clear();
    for (float z : {0.25f, 0.5f, 0.75f})
        Add(0.5f, z);
    Build(2);
    ASSERT_FALSE(m_Root->IsLeaf());
    EXPECT_EQ(std::vector<int>(m_Root->childB->indices.begin(), m_Root->childB->indices.end()), (std::vector<int>{0, 1}));

    // Only mesh trees enter: a terrain of trees without a prefab has no root.
    Trees().GetInstances().clear();
    Add(0.5f, 0.5f, 2);
    Build(500);
    EXPECT_EQ(m_Root, nullptr);
    EXPECT_FALSE(InsertIntoCellTree(m_Root, kTerrainPosition, kTerrainSize, 500));
}

TEST_F(TreeCellTreeTest, InsertionUpToTwiceTheLimit)
{
    for (int i = 0; i < 999; ++i)
        Add(0.5f, 0.5f);
    Build(500);
    ASSERT_TRUE(m_Root->IsLeaf());
    // A billboard mesh made for the leaf goes with an insertion.
    OpenPlanes();
    Lists lists;
    const TreeBillboardSource source = Source();
    Cull(lists, Vector3f(500, 0, 500), 10, 1000, source);
    ASSERT_NE(m_Root->billboardMesh, nullptr);
    EXPECT_EQ(m_Root->sortedRegion, 2);

    Add(0.5f, 0.5f, 1, 2, 2);
    EXPECT_TRUE(InsertIntoCellTree(m_Root, kTerrainPosition, kTerrainSize, 500));
    EXPECT_EQ(m_Root->indices.size(), 1000u);
    EXPECT_EQ(m_Root->billboardMesh, nullptr);
    EXPECT_EQ(m_Root->meshState, 0);
    EXPECT_EQ(m_Root->sortedRegion, -1);
    // The wider tree's box: 4 x 2 wide, 1 x 2 tall.
    EXPECT_EQ(m_Root->bounds.m_Max, kTerrainPosition + Vector3f(50 + 4, 2, 50 + 4));

    Add(0.5f, 0.5f, 1, 3, 3);
    EXPECT_FALSE(InsertIntoCellTree(m_Root, kTerrainPosition, kTerrainSize, 500));
    EXPECT_EQ(m_Root->indices.size(), 1000u);
    // The path's bounds keep what they grew by.
    EXPECT_EQ(m_Root->bounds.m_Max, kTerrainPosition + Vector3f(50 + 6, 3, 50 + 6));

    // Inner cells pass the new tree to the side its position is on.
    Trees().GetInstances().clear();
    for (float x : {0.1f, 0.9f, 0.2f})
        Add(x, 0.5f);
    Build(2);
    Add(0.5f + 0.05f, 0.5f);
    ASSERT_TRUE(InsertIntoCellTree(m_Root, kTerrainPosition, kTerrainSize, 2));
    EXPECT_EQ(Leaves(m_Root), (std::vector<int>{2, 2}));
    EXPECT_EQ(m_Root->childA->indices.back(), 3);
}

// A row of cells along x seen from the west: far cells become billboard
// meshes, the nearest cell's trees near billboards or meshes by distance,
// and trees beyond the tree distance nothing.
TEST_F(TreeCellTreeTest, CameraWalkSortsCellsAndTrees)
{
    // Trees every 10 units along x at z = 50, in cells of 2.
    for (int i = 0; i < 8; ++i)
        Add(0.05f + 0.1f * float(i), 0.5f);
    Build(2);
    OpenPlanes();
    Lists lists;
    const TreeBillboardSource source = Source();
    const Vector3f camera = kTerrainPosition + Vector3f(0, 30, 50);
    // Full billboards beyond 30, nothing beyond 60.
    Cull(lists, camera, 30, 60, source);
    const auto& instances = Trees().GetInstances();
    for (int i = 0; i < 4; ++i)
    {
        const float x = 5.0f + 10.0f * float(i);
        EXPECT_FLOAT_EQ(instances[size_t(i)].temporaryDistance, x * x) << i;
    }
    // Cells: {0, 1} (5, 15), {2, 3} (25, 35), {4, 5} (45, 55), {6, 7} (65, 75);
    // the last is beyond the tree distance.
    // The cell of 2 and 3 reaches into the band: 2 is a mesh, 3 a billboard.
    EXPECT_EQ(std::vector<int>(lists.meshes.begin(), lists.meshes.end()), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(std::vector<int>(lists.billboards.begin(), lists.billboards.end()), (std::vector<int>{3}));
    ASSERT_EQ(lists.cells.size(), 1u);
    TreeCell* far = lists.cells[0];
    EXPECT_EQ(std::vector<int>(far->indices.begin(), far->indices.end()), (std::vector<int>{4, 5}));
    ASSERT_NE(far->billboardMesh, nullptr);
    EXPECT_EQ(far->billboardMesh->GetHideFlags(), kTreeBillboardHideFlags);
    EXPECT_EQ(std::string(far->billboardMesh->GetName()), "tree billboard");
    EXPECT_EQ(far->meshState, 1);
    EXPECT_EQ(far->billboardMesh->GetVertexCount(), 8u);

    // Near billboards are frustum tested, near meshes not.
    Lists culled;
    OpenPlanes(kTerrainPosition.x + 20);
    Cull(culled, camera, 30, 60, source);
    EXPECT_EQ(std::vector<int>(culled.meshes.begin(), culled.meshes.end()), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(std::vector<int>(culled.billboards.begin(), culled.billboards.end()), (std::vector<int>{3}));
    OpenPlanes(kTerrainPosition.x + 37);
    Lists outside;
    Cull(outside, camera, 30, 60, source);
    EXPECT_TRUE(outside.billboards.empty());
    EXPECT_EQ(outside.meshes.size(), 3u);

    // A camera high over a cell is at distance 0 from it: its trees are
    // near meshes, the next cell (14.5 away) is beyond the tree distance.
    OpenPlanes();
    Lists above;
    Cull(above, kTerrainPosition + Vector3f(50, 1000, 50), 6, 7, source);
    EXPECT_EQ(std::vector<int>(above.meshes.begin(), above.meshes.end()), (std::vector<int>{4, 5}));
    EXPECT_TRUE(above.billboards.empty());
    EXPECT_TRUE(above.cells.empty());
}

// Four vertices per tree in the corner order, the imposter rectangle's
// edges, offsets from the prototype measures and the instance scales, the
// colour product, and bounds centred on the billboard's middle.
TEST_F(TreeCellTreeTest, BillboardVerticesAndBounds)
{
    Add(0.5f, 0.25f, 0, 1.5f, 2.0f);
    Add(0.25f, 0.75f, 1, 1.0f, 3.0f);
    auto& instances = Trees().GetInstances();
    instances[0].color = ColorRGBA32(255, 128, 64, 255);
    instances[0].lightmapColor = ColorRGBA32(128, 255, 255, 255);
    for (bool linear : {false, true})
    {
        SCOPED_TRACE(linear ? "linear" : "gamma");
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const int list[2] = {0, 1};
        BuildTreeBillboardMesh(*mesh, Source(linear), list, 2, true);
        ASSERT_EQ(mesh->GetVertexCount(), 8u);
        std::vector<Vector3f> positions(8);
        mesh->ExtractVertexArray(positions.data());
        std::vector<Vector2f> uv0(8), uv1(8);
        mesh->ExtractUvArray(0, &uv0[0].x, 2);
        mesh->ExtractUvArray(1, &uv1[0].x, 2);
        std::vector<ColorRGBA32> colors(8);
        mesh->ExtractColorArray(colors.data());
        EXPECT_EQ(QuadOrder(*mesh), (std::vector<int>{0, 1}));

        // Tree 0: B = 0.95, H = T = 2, S = 2; sx = 1.5, sy = 2.
        const float r0 = 2.0f * 1.5f / 2.0f, W0 = 0.95f * 1.5f / 2.0f;
        const Vector2f expected0[4] = {{0, -r0}, {0.25f, -r0}, {0, r0}, {0.25f, r0}};
        const Vector2f offsets0[4] = {{-W0, 0}, {W0, 0}, {-W0, 4}, {W0, 4}};
        // Tree 1: B = 3.8 over H = T = 1: S = 3.8, quads 3.8 x sy tall
        // around the middle of the trunk-to-top box.
        const float r1 = 3.8f / 2.0f, W1 = 3.8f / 2.0f, b1 = -((1 - 1) + (3.8f - 1) / 2) * 3, t1 = (1 + (3.8f - 1) / 2) * 3;
        const Vector2f expected1[4] = {{0.25f, -r1}, {0.75f, -r1}, {0.25f, r1}, {0.75f, r1}};
        const Vector2f offsets1[4] = {{-W1, b1}, {W1, b1}, {-W1, t1}, {W1, t1}};
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ(positions[size_t(j)], kTerrainPosition + Vector3f(50, 0, 25));
            EXPECT_EQ(positions[size_t(4 + j)], kTerrainPosition + Vector3f(25, 0, 75));
            EXPECT_NEAR(uv0[size_t(j)].x, expected0[j].x, 1e-6f);
            EXPECT_NEAR(uv0[size_t(j)].y, expected0[j].y, 1e-5f);
            EXPECT_NEAR(uv1[size_t(j)].x, offsets0[j].x, 1e-5f);
            EXPECT_NEAR(uv1[size_t(j)].y, offsets0[j].y, 1e-5f);
            EXPECT_NEAR(uv0[size_t(4 + j)].x, expected1[j].x, 1e-6f);
            EXPECT_NEAR(uv0[size_t(4 + j)].y, expected1[j].y, 1e-5f);
            EXPECT_NEAR(uv1[size_t(4 + j)].x, offsets1[j].x, 1e-5f);
            EXPECT_NEAR(uv1[size_t(4 + j)].y, offsets1[j].y, 1e-5f);
            EXPECT_NEAR(uv1[size_t(4 + j)].y - uv1[size_t(4 + (j & 1))].y, j >= 2 ? 3.8f * 3 : 0.0f, 1e-4f);
        }
        // Colour (255 x 128, 128 x 255, 64 x 255) / 255^2.
        const float c[3] = {128.0f / 255.0f, 128.0f / 255.0f, 64.0f / 255.0f};
        for (int k = 0; k < 3; ++k)
        {
            const float v = linear ? GammaToLinearSpace(c[k]) : c[k];
            EXPECT_EQ((&colors[0].r)[k], uint8_t(v * 255.0f + 0.5f)) << k;
        }
        EXPECT_EQ(colors[0].a, 255);
        // Bounds: tree 0's box centre y = (2 - 1) x 2, extents (W0, 2, W0);
        // tree 1's centre y = 0.5 x 3, extents (1.9, 1.5, 1.9).
        const AABB bounds = mesh->GetLocalAABB();
        const Vector3f lo = bounds.CalculateMin() - kTerrainPosition, hi = bounds.CalculateMax() - kTerrainPosition;
        EXPECT_NEAR(lo.x, 25 - 1.9f, 1e-4f);
        EXPECT_NEAR(hi.x, 50 + W0, 1e-4f);
        EXPECT_NEAR(lo.y, 0, 1e-4f);
        EXPECT_NEAR(hi.y, 4, 1e-4f);
        EXPECT_NEAR(lo.z, 25 - W0, 1e-4f);
        EXPECT_NEAR(hi.z, 75 + 1.9f, 1e-4f);
        DestroySingleObject(mesh);
    }
}

TEST_F(TreeCellTreeTest, CameraRegions)
{
    MinMaxAABB box;
    box.m_Min = Vector3f(0, 0, 0);
    box.m_Max = Vector3f(10, 5, 10);
    struct Case
    {
        Vector3f camera;
        int region;
    } cases[] = {{{-1, 0, 11}, 0}, {{0, 0, 11}, 0}, {{5, 0, 11}, 1}, {{11, 0, 11}, 2}, {{-1, 0, 5}, 3}, {{5, 99, 5}, 4},
                 {{10, 0, 10}, 4}, {{11, 0, 5}, 5}, {{-1, 0, 0}, 6}, {{5, 0, -1}, 7},  {{11, 0, 0}, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCellCameraRegion(box, c.camera), c.region) << c.camera.x << ", " << c.camera.z;
}

// A far cell's quads are sorted far to near for the camera's region; a
// region change sorts once more, staying in a region does not, and the
// camera over the cell keeps the instance order.
TEST_F(TreeCellTreeTest, FarCellQuadOrderFollowsTheRegion)
{
    // One leaf of four trees on a diagonal inside a square.
    const Vector2f spots[4] = {{0.4f, 0.6f}, {0.6f, 0.4f}, {0.45f, 0.45f}, {0.55f, 0.58f}};
    for (const Vector2f& s : spots)
        Add(s.x, s.y);
    Build(500);
    ASSERT_TRUE(m_Root->IsLeaf());
    OpenPlanes();
    const TreeBillboardSource source = Source();
    const auto frame = [&](const Vector3f& local) {
        Lists lists;
        Cull(lists, kTerrainPosition + local, 0, 1e6f, source);
        EXPECT_EQ(lists.cells.size(), 1u);
        return QuadOrder(*m_Root->billboardMesh);
    };
    // Region 0 (west of the cell, north of it): key -x + z, smallest first.
    EXPECT_EQ(frame(Vector3f(0, 0, 100)), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(m_Root->sortedRegion, 0);
    // Region 1 (north): key z.
    EXPECT_EQ(frame(Vector3f(50, 0, 100)), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(m_Root->sortedRegion, 1);
    // Staying in region 1 keeps the order the mesh has, whatever it is.
    const int identity[4] = {0, 1, 2, 3};
    SetTreeBillboardQuadOrder(*m_Root->billboardMesh, identity, 4);
    EXPECT_EQ(frame(Vector3f(45, 0, 90)), (std::vector<int>{0, 1, 2, 3}));
    // Region 5 (east): key x.
    EXPECT_EQ(frame(Vector3f(100, 0, 50)), (std::vector<int>{0, 2, 3, 1}));
    // Region 4 (a camera over the cell, which is then never a far cell):
    // the instance order.
    const int reversed[4] = {3, 2, 1, 0};
    SetTreeBillboardQuadOrder(*m_Root->billboardMesh, reversed, 4);
    SortCellBillboards(*m_Root, 4);
    EXPECT_EQ(QuadOrder(*m_Root->billboardMesh), (std::vector<int>{0, 1, 2, 3}));
}

// A leaf of more trees than 16-bit indices reach keeps the trees they do
// reach, each quad on its own vertices, instead of wrapping onto the first.
TEST_F(TreeCellTreeTest, CrowdedLeafDrawsWhatItsIndicesReach)
{
    for (int i = 0; i < 16385; ++i)
        Add(0.5f, 0.5f);
    Build(500);
    ASSERT_TRUE(m_Root->IsLeaf());
    OpenPlanes();
    Lists lists;
    const TreeBillboardSource source = Source();
    Cull(lists, kTerrainPosition + Vector3f(500, 0, 500), 0, 1e6f, source);
    ASSERT_NE(m_Root->billboardMesh, nullptr);
    std::vector<uint32_t> indices;
    m_Root->billboardMesh->GetTriangles(indices);
    EXPECT_EQ(m_Root->billboardMesh->GetVertexCount(), 65536u);
    ASSERT_EQ(indices.size(), 16384u * 6);
    std::vector<int> quads = QuadOrder(*m_Root->billboardMesh);
    std::sort(quads.begin(), quads.end());
    EXPECT_EQ(std::unique(quads.begin(), quads.end()) - quads.begin(), 16384);
    EXPECT_EQ(quads.back(), 16383);
}

// Frame to frame a far cell keeps its mesh while it stays a billboard cell,
// loses it the first frame it is not, and the near billboards draw far to
// near.
TEST_F(TreeCellTreeTest, BillboardCellMeshesLiveWhileUsed)
{
    for (int i = 0; i < 8; ++i)
        Add(0.05f + 0.1f * float(i), 0.5f);
    Build(2);
    OpenPlanes();
    const TreeBillboardSource source = Source();
    dynamic_array<TreeCell*> cells(kMemTerrain), previous(kMemTerrain);
    dynamic_array<int> billboards(kMemTerrain), meshes(kMemTerrain);
    const auto frame = [&](float cameraX) {
        TreeCellCull cull;
        cull.planes = m_Planes;
        cull.camera = kTerrainPosition + Vector3f(cameraX, 0, 50);
        cull.fullBillboardDistanceSqr = 20 * 20;
        cull.treeDistanceSqr = 1000 * 1000;
        cull.billboards = &source;
        cull.billboardCells = &cells;
        cull.nearBillboards = &billboards;
        cull.nearMeshTrees = &meshes;
        BeginBillboardCellFrame(cells, previous);
        billboards.clear();
        meshes.clear();
        cull.Run(m_Root);
        EndBillboardCellFrame(previous);
    };
    // From the west every cell but the first ({0, 1}) is far.
    frame(0);
    ASSERT_EQ(cells.size(), 3u);
    TreeCell* last = cells[0];
    Mesh* lastMesh = last->billboardMesh;
    ASSERT_NE(lastMesh, nullptr);
    const int lastMeshID = lastMesh->GetInstanceID();
    frame(0);
    EXPECT_EQ(cells.size(), 3u);
    EXPECT_EQ(last->billboardMesh, lastMesh);
    // From over the last cell it is near: its mesh goes.
    frame(80);
    EXPECT_EQ(last->billboardMesh, nullptr);
    EXPECT_EQ(last->meshState, 0);
    EXPECT_EQ(Object::IDToPointer(lastMeshID), nullptr);
    EXPECT_EQ(std::vector<int>(meshes.begin(), meshes.end()), (std::vector<int>{6, 7}));

    // The near billboards of a camera over the middle, largest distance first.
    dynamic_array<int> near(kMemTerrain);
    for (int i : {3, 4, 2, 5})
        near.push_back(i);
    auto& instances = Trees().GetInstances();
    for (int i : {3, 4, 2, 5})
        instances[size_t(i)].temporaryDistance = float((i - 4) * (i - 4)) + 0.5f * float(i);
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    BuildNearBillboardMesh(*mesh, source, near);
    EXPECT_EQ(std::vector<int>(near.begin(), near.end()), (std::vector<int>{2, 5, 3, 4}));
    std::vector<Vector3f> positions(mesh->GetVertexCount());
    mesh->ExtractVertexArray(positions.data());
    ASSERT_EQ(positions.size(), 16u);
    for (size_t q = 0; q < 4; ++q)
        EXPECT_EQ(positions[q * 4], TreeInstanceWorldPosition(instances[size_t(near[q])], kTerrainPosition, kTerrainSize)) << q;
    EXPECT_EQ(QuadOrder(*mesh), (std::vector<int>{0, 1, 2, 3}));
    DestroySingleObject(mesh);

    DeleteCellBillboardMeshes(cells);
    EXPECT_TRUE(cells.empty());
}
