// The patch renderer: the 16 stitch lists, the level-of-detail choice, the
// stitch pass across terrains with its edge masks, and what a frame hands to
// the device (buffers from the pool, one draw per material, rebuilds).
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainQuadTreeChecks.h"

namespace
{
constexpr float kFov = 60.0f;
constexpr float kViewportHeight = 600.0f;
constexpr float kFar = 3.4028235e38f;

int StitchedEdges(int mask)
{
    int count = 0;
    for (int bit = 0; bit < 4; ++bit)
        count += (mask & (1 << bit)) == 0 ? 1 : 0;
    return count;
}

TEST(TerrainStitchLists, EveryMaskTilesThePatchFacingUpWithTheEdgesItStitches)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE("mask " + std::to_string(mask));
        const std::vector<uint16_t> indices = GetTerrainStitchTriangles(mask);
        EXPECT_EQ(int(indices.size()), 1536 - 24 * StitchedEdges(mask));
        ASSERT_EQ(indices.size() % 3, 0u);
        double area = 0.0;
        std::set<std::tuple<int, int, int>> triangles;
        std::set<std::pair<int, int>> directedEdges;
        std::set<int> used;
        bool allUp = true, edgeTwice = false;
        for (size_t t = 0; t < indices.size(); t += 3)
        {
            int v[3] = {indices[t], indices[t + 1], indices[t + 2]};
            const int i0 = v[0] / 17, j0 = v[0] % 17, i1 = v[1] / 17, j1 = v[1] % 17, i2 = v[2] / 17, j2 = v[2] % 17;
            // y of (Q − P) × (R − P) with x = i and z = j.
            const int cross = (j1 - j0) * (i2 - i0) - (i1 - i0) * (j2 - j0);
            allUp = allUp && cross > 0;
            area += 0.5 * cross;
            int sorted[3] = {v[0], v[1], v[2]};
            std::sort(sorted, sorted + 3);
            EXPECT_TRUE(triangles.insert({sorted[0], sorted[1], sorted[2]}).second) << "triangle repeated at " << t;
            for (int k = 0; k < 3; ++k)
            {
                edgeTwice = edgeTwice || !directedEdges.insert({v[k], v[(k + 1) % 3]}).second;
                used.insert(v[k]);
            }
        }
        EXPECT_TRUE(allUp);
        // Same winding everywhere, so a directed edge used twice would be a fold.
        EXPECT_FALSE(edgeTwice);
        EXPECT_DOUBLE_EQ(area, 256.0);
        // A stitched edge uses only its even vertices; a full one all of them.
        for (int edge = 0; edge < 4; ++edge)
            for (int e = 0; e <= 16; ++e)
            {
                const int i = edge == 0 ? 0 : edge == 1 ? 16 : e, j = edge == 2 ? 16 : edge == 3 ? 0 : e;
                const bool expected = (mask & (1 << edge)) != 0 || e % 2 == 0;
                EXPECT_EQ(used.count(i * 17 + j) == 1, expected) << "edge " << edge << " vertex " << e;
            }
    }
}

class TerrainRendererTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_TerrainData});
    }

    // A hill over a 128 × 128 square (or the given resolution), 40 high.
    TerrainData* NewTerrain(int resolution = 129, float height = 40.0f)
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(resolution);
        const int side = map.GetWidth();
        map.SetSize(Vector3f(float(side - 1), height, float(side - 1)));
        std::vector<float> samples(size_t(side) * side);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                samples[size_t(z) * side + x] = 0.5f + 0.25f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.1f * std::sin(x * z * 0.003f);
        map.SetHeights(0, 0, side, side, samples.data(), false);
        return data;
    }

    static std::map<int, int> LeafLevels(const TerrainRenderer& renderer)
    {
        std::map<int, int> levels;
        for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
            ++levels[leaf->level];
        return levels;
    }
    // Every point of the terrain lies under exactly one leaf.
    static bool LeavesCoverOnce(const TerrainRenderer& renderer)
    {
        const int side = 1 << renderer.GetLevels();
        std::vector<int> cover(size_t(side) * side, 0);
        for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
            for (int z = leaf->z << leaf->level; z < (leaf->z + 1) << leaf->level; ++z)
                for (int x = leaf->x << leaf->level; x < (leaf->x + 1) << leaf->level; ++x)
                    ++cover[size_t(z) * side + x];
        for (int c : cover)
            if (c != 1)
                return false;
        return true;
    }
};

TEST_F(TerrainRendererTest, NodesLieInFlatPatchOrderWithTheRootLastAndReadTheirErrors)
{
    TerrainData* data = NewTerrain(257);
    TerrainRenderer renderer(data, Vector3f(10.0f, 0.0f, -5.0f));
    const Heightmap& map = data->GetHeightmap();
    ASSERT_EQ(renderer.GetLevels(), 4);
    ASSERT_EQ(int(renderer.GetNodes().size()), Heightmap::GetPatchCount(4));
    for (int level = 0; level <= 4; ++level)
        for (int z = 0; z < (1 << (4 - level)); ++z)
            for (int x = 0; x < (1 << (4 - level)); ++x)
            {
                const QuadTreeNode& node = renderer.GetNodes()[size_t(map.GetPatchIndex(x, z, level))];
                ASSERT_EQ(std::make_tuple(node.x, node.z, node.level), std::make_tuple(x, z, level));
                EXPECT_EQ(node.maxError, map.GetMaximumHeightError(x, z, level));
                EXPECT_EQ(node.worldBounds.GetCenter(), map.GetPatchBounds(x, z, level).GetCenter() + Vector3f(10.0f, 0.0f, -5.0f));
                EXPECT_EQ(node.edgeMask, -1);
            }
    EXPECT_EQ(renderer.GetNodes().back().level, 4);
}

TEST_F(TerrainRendererTest, LevelOfDetailFollowsMaximumLodPixelErrorAndDistance)
{
    TerrainData* data = NewTerrain(257);
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f inside(20.0f, 20.0f, 20.0f); // within the hill's bounds

    struct Case
    {
        int maximumLOD;
        int clampedTo;
        int finestLeaf;
    };
    // A camera inside a patch splits it down to the maximum LOD, never below.
    const Case cases[] = {{0, 0, 0}, {2, 2, 2}, {-3, 0, 0}, {9, 4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("maximum LOD " + std::to_string(c.maximumLOD));
        renderer.ChooseLOD(inside, kFov, kViewportHeight, c.maximumLOD, 5.0f, 0.0f);
        EXPECT_EQ(renderer.GetMaximumLOD(), c.clampedTo);
        const std::map<int, int> levels = LeafLevels(renderer);
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(levels.begin()->first, c.finestLeaf);
        EXPECT_TRUE(LeavesCoverOnce(renderer));
    }

    // The error scale from the field of view, pixel error and viewport.
    renderer.ChooseLOD(Vector3f(-300.0f, 50.0f, -300.0f), kFov, kViewportHeight, 0, 5.0f, 0.0f);
    const float scale5 = renderer.GetErrorScale();
    EXPECT_FLOAT_EQ(scale5, (1.0f / std::tan(30.0f * float(M_PI) / 180.0f)) / (2.0f * 5.0f / kViewportHeight));
    const size_t leaves5 = TerrainLeaves(renderer).size();
    renderer.ChooseLOD(Vector3f(-300.0f, 50.0f, -300.0f), kFov, kViewportHeight, 0, 10.0f, 0.0f);
    EXPECT_FLOAT_EQ(renderer.GetErrorScale(), scale5 / 2.0f);
    EXPECT_LT(TerrainLeaves(renderer).size(), leaves5);
    EXPECT_TRUE(LeavesCoverOnce(renderer));
}

TEST_F(TerrainRendererTest, NearLeavesAreThoseWithinTheNearDistance)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f camera(0.0f, 100.0f, 0.0f);
    renderer.ChooseLOD(camera, kFov, kViewportHeight, 0, 5.0f, 120.0f);
    int near = 0, far = 0;
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
    {
        const bool expected = CalculateSqrDistance(camera, leaf->worldBounds) < 120.0f * 120.0f;
        EXPECT_EQ((leaf->flags & QuadTreeNode::kFlagNear) != 0, expected);
        (expected ? near : far) += 1;
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
}

TEST_F(TerrainRendererTest, InfiniteErrorsRefineToTheMaximumLod)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    // Far away and a flat view: finite errors give the root alone.
    renderer.ChooseLOD(Vector3f(-1e5f, 0.0f, -1e5f), kFov, kViewportHeight, 1, 5.0f, 0.0f);
    EXPECT_EQ(LeafLevels(renderer), (std::map<int, int>{{3, 1}}));

    std::vector<float> one(1, 0.2f);
    data->GetHeightmap().SetHeights(0, 0, 1, 1, one.data(), true);
    renderer.RecomputeNodeErrors();
    renderer.ChooseLOD(Vector3f(-1e5f, 0.0f, -1e5f), kFov, kViewportHeight, 1, 5.0f, 0.0f);
    // Only the patches holding sample (0, 0) are +∞: the chain down to level 1
    // splits, the rest stays as coarse as it can.
    EXPECT_EQ(LeafLevels(renderer), (std::map<int, int>{{1, 4}, {2, 3}}));
}

TEST_F(TerrainRendererTest, FindCrossesToTheNeighbourOnEachSide)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer centre(data, Vector3f(0.0f, 0.0f, 0.0f)), top(data, Vector3f(0.0f, 0.0f, 128.0f)),
        right(data, Vector3f(128.0f, 0.0f, 0.0f)), bottom(data, Vector3f(0.0f, 0.0f, -128.0f)), left(data, Vector3f(-128.0f, 0.0f, 0.0f));
    centre.SetNeighborRenderers(&top, &right, &bottom, &left);
    struct Case
    {
        int x, z, level;
        TerrainRenderer* owner;
        int foundX, foundZ;
    };
    const Case cases[] = {
        {3, 4, 0, &centre, 3, 4},  {-1, 2, 0, &left, 7, 2}, {8, 2, 0, &right, 0, 2}, {2, 8, 0, &top, 2, 0},
        {2, -1, 0, &bottom, 2, 7}, {-1, 1, 1, &left, 3, 1}, {-1, 0, 3, &left, 0, 0}, {1, 0, 3, &right, 0, 0},
    };
    for (const Case& c : cases)
    {
        TerrainRenderer* owner = nullptr;
        const QuadTreeNode* node = centre.Find(c.x, c.z, c.level, &owner);
        ASSERT_NE(node, nullptr) << c.x << "," << c.z;
        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(std::make_tuple(node->x, node->z, node->level), std::make_tuple(c.foundX, c.foundZ, c.level));
    }
    // Not found: negative or too high a level, two steps out, and a side of
    // the neighbour that has no neighbour itself.
    for (auto [x, z, level] : {std::tuple{0, 0, -1}, std::tuple{0, 0, 4}, std::tuple{-2, 0, 0}, std::tuple{-1, -1, 0}})
        EXPECT_EQ(centre.Find(x, z, level), nullptr) << x << "," << z << "," << level;
    EXPECT_EQ(left.Find(-1, 0, 0), nullptr);
}

TEST_F(TerrainRendererTest, StitchingKeepsLeavesWithinOneLevelAcrossTheTerrainBorder)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer fine(data, Vector3f(0.0f, 0.0f, 0.0f)), coarse(data, Vector3f(128.0f, 0.0f, 0.0f));
    fine.SetNeighborRenderers(nullptr, &coarse, nullptr, nullptr);
    coarse.SetNeighborRenderers(nullptr, nullptr, nullptr, &fine);
    // The camera on the shared border: the finest leaves there on the left,
    // the right side held to its root.
    const Vector3f camera(127.0f, 30.0f, 64.0f);
    fine.ChooseLOD(camera, kFov, kViewportHeight, 0, 1.0f, 0.0f);
    coarse.ChooseLOD(camera, kFov, kViewportHeight, 3, 1.0f, 0.0f);
    ASSERT_EQ(LeafLevels(coarse), (std::map<int, int>{{3, 1}}));
    ASSERT_EQ(fine.Find(7, 4, 0)->state, QuadTreeNode::kStateLeaf);
    EXPECT_GT(TerrainCoarseJumps(fine), 0);

    fine.EnforceNeighbors();
    coarse.EnforceNeighbors();
    EXPECT_EQ(TerrainCoarseJumps(fine), 0);
    EXPECT_EQ(TerrainCoarseJumps(coarse), 0);
    EXPECT_TRUE(LeavesCoverOnce(fine));
    EXPECT_TRUE(LeavesCoverOnce(coarse));
    // The coarse side was split down to level 1 next to the level-0 leaf.
    EXPECT_EQ(coarse.Find(0, 2, 1)->state, QuadTreeNode::kStateLeaf);

    // Edge masks: bit clear exactly where the same-level neighbour is unused;
    // the open borders (no neighbour) keep their bits.
    static constexpr int kDx[4] = {-1, 1, 0, 0}, kDz[4] = {0, 0, 1, -1};
    int stitched = 0;
    for (TerrainRenderer* renderer : {&fine, &coarse})
        for (const QuadTreeNode* leaf : TerrainLeaves(*renderer))
        {
            const int mask = renderer->ComputeEdgeMask(*leaf);
            for (int d = 0; d < 4; ++d)
            {
                const QuadTreeNode* n = renderer->Find(leaf->x + kDx[d], leaf->z + kDz[d], leaf->level);
                EXPECT_EQ((mask >> d) & 1, n == nullptr || n->state != QuadTreeNode::kStateUnused ? 1 : 0);
                stitched += (mask >> d) & 1 ? 0 : 1;
            }
            const int side = 1 << (renderer->GetLevels() - leaf->level);
            if (leaf->x == 0 && renderer == &fine)
            {
                EXPECT_TRUE(mask & kTerrainEdgeMinusX);
            }
            if (leaf->z == side - 1)
            {
                EXPECT_TRUE(mask & kTerrainEdgePlusZ);
            }
        }
    EXPECT_GT(stitched, 0);
}

// The stitch pass gives the coarsest refinement of the chosen leaves in which
// neighbouring leaves differ by at most one level: the same leaves as a
// plain fixpoint that splits any leaf two or more levels coarser than a
// neighbour until none is.
TEST_F(TerrainRendererTest, StitchingGivesTheSmallestRefinementWithinOneLevel)
{
    // Flat but for rough spots, so that fine leaves meet far coarser ones.
    TerrainData* data = NewTerrain(257, 60.0f);
    {
        Heightmap& map = data->GetHeightmap();
        const int side = map.GetWidth();
        std::vector<float> samples(size_t(side) * side, 0.5f);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                if (((x / 40 + z / 40) % 3 == 0 && x % 40 < 9 && z % 40 < 9))
                    samples[size_t(z) * side + x] = 0.5f + 0.004f * float((x * 7 + z * 13) % 5) / 5.0f;
        map.SetHeights(0, 0, side, side, samples.data(), false);
    }
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    const int levels = renderer.GetLevels();
    ASSERT_GE(levels, 4);
    using Leaf = std::tuple<int, int, int>; // level, x, z
    int forced = 0;
    for (int step = 0; step < 24; ++step)
    {
        const float a = 0.2617994f * float(step);
        // Around the middle, low over the rough spots.
        const Vector3f camera(128.0f + 110.0f * std::cos(a), 4.0f + 6.0f * float(step % 4), 128.0f + 110.0f * std::sin(a));
        const float pixelError = step % 3 == 0 ? 1.0f : 5.0f;
        renderer.ChooseLOD(camera, kFov, kViewportHeight, 0, pixelError, 0.0f);
        std::set<Leaf> expected;
        for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
            expected.insert({leaf->level, leaf->x, leaf->z});
        const size_t chosen = expected.size();
        // The leaf covering cell (x, z) of a level, or none when finer leaves do.
        auto covering = [&](int level, int x, int z) -> const Leaf* {
            for (int l = level; l <= levels; ++l)
                if (auto it = expected.find({l, x >> (l - level), z >> (l - level)}); it != expected.end())
                    return &*it;
            return nullptr;
        };
        for (bool changed = true; changed;)
        {
            changed = false;
            for (const auto& [level, x, z] : std::vector<Leaf>(expected.begin(), expected.end()))
            {
                static constexpr int kDx[4] = {-1, 1, 0, 0}, kDz[4] = {0, 0, 1, -1};
                const int side = 1 << (levels - level);
                for (int d = 0; d < 4 && expected.count({level, x, z}) == 1; ++d)
                {
                    const int nx = x + kDx[d], nz = z + kDz[d];
                    if (nx < 0 || nz < 0 || nx >= side || nz >= side)
                        continue;
                    const Leaf* coarse = covering(level, nx, nz);
                    if (coarse == nullptr || std::get<0>(*coarse) < level + 2)
                        continue;
                    const auto [cl, cx, cz] = *coarse;
                    expected.erase(*coarse);
                    for (int c = 0; c < 4; ++c)
                        expected.insert({cl - 1, 2 * cx + (c & 1), 2 * cz + (c >> 1)});
                    changed = true;
                }
            }
        }
        forced += int(expected.size() - chosen);
        renderer.EnforceNeighbors();
        std::set<Leaf> actual;
        for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
            actual.insert({leaf->level, leaf->x, leaf->z});
        EXPECT_EQ(actual, expected) << "step " << step;
        EXPECT_EQ(TerrainCoarseJumps(renderer), 0) << "step " << step;
        EXPECT_TRUE(LeavesCoverOnce(renderer)) << "step " << step;
    }
    // The camera path makes the pass split leaves, so the comparison shows it.
    EXPECT_GT(forced, 0);
}

class TerrainRendererDrawTest : public TerrainRendererTest
{
protected:
    void SetUp() override
    {
        TerrainRendererTest::SetUp();
        InitBuiltinShaderParamNames();
        m_Saved = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        m_List.Clear(0);
        SetGfxDevice(m_Saved);
        CleanupBuiltinShaderParamNames();
        TerrainRendererTest::TearDown();
    }
    // One frame: choose, stitch, list and draw every listed renderer.
    void Frame(TerrainRenderer& renderer, const Vector3f& camera, int maximumLOD = 0, float nearDistance = 0.0f)
    {
        m_List.Clear(0);
        renderer.ChooseLOD(camera, kFov, kViewportHeight, maximumLOD, 5.0f, nearDistance);
        renderer.EnforceNeighbors();
        renderer.Render(m_List, 4, true, 1, nullptr, m_Splats, m_Basemap);
        ChannelAssigns channels{};
        for (size_t i = 0; i < m_List.size(); ++i)
            m_List.GetRenderer(i)->Render(0, channels);
    }
    std::vector<std::string> Draws() const { return m_Device.LinesContaining("DrawBuffers"); }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Saved = nullptr;
    IntermediateRenderers m_List;
    dynamic_array<PPtr<Velka::Material>> m_Splats{{PPtr<Velka::Material>(1001), PPtr<Velka::Material>(1002)}};
    PPtr<Velka::Material> m_Basemap{2001};
};

TEST_F(TerrainRendererDrawTest, NearLeavesDrawOncePerSplatMaterialFarOnesWithTheBasemap)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f camera(-60.0f, 45.0f, -60.0f);
    Frame(renderer, camera, 0, 150.0f);
    ASSERT_GT(LeafLevels(renderer).size(), 1u);
    size_t expected = 0;
    std::map<int, int> materials;
    for (size_t i = 0; i < m_List.size(); ++i)
    {
        auto* r = static_cast<QuadTreeNodeRenderer*>(m_List.GetRenderer(i));
        ++materials[r->GetMaterial(0).GetInstanceID()];
        EXPECT_EQ(r->GetLayer(), 4);
        EXPECT_EQ(r->GetShadowCastingMode(), kShadowCastingTwoSided);
        EXPECT_EQ(r->GetReflectionProbeUsage(), 1);
        EXPECT_EQ(r->GetLightmapIndices().packed, 0xFFFFFFFFu);
    }
    int near = 0, far = 0;
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
    {
        const bool isNear = (leaf->flags & QuadTreeNode::kFlagNear) != 0;
        (isNear ? near : far) += 1;
        expected += isNear ? 2 : 1;
    }
    ASSERT_GT(near, 0);
    ASSERT_GT(far, 0);
    EXPECT_EQ(m_List.size(), expected);
    // The one-frame renderers come from their pool and go back when the list is cleared.
    EXPECT_EQ(QuadTreeNodeRenderer::GetLiveCount(), expected);
    EXPECT_EQ(materials, (std::map<int, int>{{1001, near}, {1002, near}, {2001, far}}));

    // Every draw: a whole mask list over 289 vertices of stride 32.
    const std::vector<std::string> draws = Draws();
    ASSERT_EQ(draws.size(), expected);
    std::map<int, int> counts;
    for (const std::string& line : draws)
    {
        unsigned topology, first, count, base, firstVertex, vertices;
        const size_t bracket = line.find('[');
        ASSERT_NE(bracket, std::string::npos);
        ASSERT_EQ(std::sscanf(line.c_str() + bracket, "[%u %u %u %u %u %u]", &topology, &first, &count, &base, &firstVertex, &vertices), 6);
        EXPECT_EQ(std::make_tuple(topology, first, firstVertex, vertices), std::make_tuple(0u, 0u, 0u, 289u));
        EXPECT_NE(line.find("/32 "), std::string::npos) << line;
        ++counts[int(count)];
    }
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
        EXPECT_EQ(leaf->indexCount, 1536 - 24 * StitchedEdges(leaf->edgeMask));
    EXPECT_GT(counts.size(), 1u);
    for (const auto& [count, n] : counts)
        EXPECT_EQ((1536 - count) % 24, 0) << count;
    // One vertex buffer per leaf, each filled once with 289 × 32 bytes.
    EXPECT_EQ(m_Device.LinesContaining("CreateVertexBuffer").size(), TerrainLeaves(renderer).size());
    for (const std::string& line : m_Device.LinesContaining("UpdateVertexBuffer"))
        EXPECT_NE(line.find("size=9248"), std::string::npos) << line;
    m_List.Clear(0);
    EXPECT_EQ(QuadTreeNodeRenderer::GetLiveCount(), 0u);
}

TEST_F(TerrainRendererDrawTest, BuffersReturnToThePoolAndAreReusedWhenLeavesChange)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    Frame(renderer, Vector3f(5.0f, 45.0f, 5.0f));
    const size_t firstLeaves = TerrainLeaves(renderer).size();
    ASSERT_GT(firstLeaves, 1u);
    EXPECT_EQ(renderer.GetPooledVertexBufferCount(), 0u);

    // Far away: the root alone; the former leaves' buffers go to the pool and
    // the root takes one of them.
    m_Device.ClearLog();
    Frame(renderer, Vector3f(-1e5f, 0.0f, -1e5f));
    ASSERT_EQ(TerrainLeaves(renderer).size(), 1u);
    EXPECT_EQ(renderer.GetPooledVertexBufferCount(), firstLeaves - 1);
    EXPECT_TRUE(m_Device.LinesContaining("CreateVertexBuffer").empty());
    EXPECT_EQ(m_Device.LinesContaining("UpdateVertexBuffer").size(), 1u);

    // A steady frame rebuilds nothing.
    m_Device.ClearLog();
    Frame(renderer, Vector3f(-1e5f, 0.0f, -1e5f));
    EXPECT_TRUE(m_Device.LinesContaining("UpdateVertexBuffer").empty());
    EXPECT_TRUE(m_Device.LinesContaining("UpdateIndexBuffer").empty());
    EXPECT_EQ(Draws().size(), 1u);

    // Releasing deletes every buffer: the pooled ones, the root's and the
    // index buffers.
    m_Device.ClearLog();
    renderer.ReleaseGraphicsResources();
    EXPECT_EQ(m_Device.LinesContaining("DeleteVertexBuffer").size(), firstLeaves);
    EXPECT_FALSE(m_Device.LinesContaining("DeleteIndexBuffer").empty());
    EXPECT_EQ(renderer.GetPooledVertexBufferCount(), 0u);
    // The next frame builds again.
    m_Device.ClearLog();
    Frame(renderer, Vector3f(-1e5f, 0.0f, -1e5f));
    EXPECT_EQ(m_Device.LinesContaining("CreateVertexBuffer").size(), 1u);
    EXPECT_EQ(m_Device.LinesContaining("CreateIndexBuffer").size(), 1u);
}

TEST_F(TerrainRendererDrawTest, InfiniteErrorsRebuildVerticesEveryFrameUntilRecomputed)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<float> one(1, 0.2f);
    data->GetHeightmap().SetHeights(0, 0, 1, 1, one.data(), true);
    renderer.RecomputeNodeErrors();
    const Vector3f camera(-1e5f, 0.0f, -1e5f);
    Frame(renderer, camera, 1);
    for (int frame = 0; frame < 2; ++frame)
    {
        m_Device.ClearLog();
        Frame(renderer, camera, 1);
        // Of the leaves only the one holding the edited sample is +∞.
        EXPECT_EQ(m_Device.LinesContaining("UpdateVertexBuffer").size(), 1u);
    }
    std::vector<int> recomputed;
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    renderer.RecomputeNodeErrors();
    Frame(renderer, camera, 1);
    m_Device.ClearLog();
    Frame(renderer, camera, 1);
    EXPECT_TRUE(m_Device.LinesContaining("UpdateVertexBuffer").empty());
}

TEST_F(TerrainRendererDrawTest, LostBuffersAreRebuiltOnTheNextDraw)
{
    TerrainData* data = NewTerrain();
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f camera(-60.0f, 45.0f, -60.0f);
    Frame(renderer, camera);
    const size_t leaves = TerrainLeaves(renderer).size();

    // Lost index buffers alone: one new buffer per edge mask in use, the
    // lost ones deleted, the vertices kept.
    std::set<IndexBuffer*> indexBuffers;
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
    {
        leaf->indexBuffer->MarkLost();
        indexBuffers.insert(leaf->indexBuffer);
    }
    ASSERT_GT(indexBuffers.size(), 1u);
    m_Device.ClearLog();
    Frame(renderer, camera);
    EXPECT_EQ(m_Device.LinesContaining("CreateIndexBuffer").size(), indexBuffers.size());
    EXPECT_EQ(m_Device.LinesContaining("DeleteIndexBuffer").size(), indexBuffers.size());
    EXPECT_TRUE(m_Device.LinesContaining("UpdateVertexBuffer").empty());
    EXPECT_EQ(Draws().size(), leaves);

    // Lost vertex buffers: every leaf fills its own again.
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
        leaf->vertexBuffer->MarkLost();
    m_Device.ClearLog();
    Frame(renderer, camera);
    EXPECT_EQ(m_Device.LinesContaining("UpdateVertexBuffer").size(), leaves);
    EXPECT_EQ(Draws().size(), leaves);
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
    {
        EXPECT_FALSE(leaf->vertexBuffer->IsLost());
        EXPECT_FALSE(leaf->indexBuffer->IsLost());
    }
}
} // namespace
