// The tree renderer's arithmetic: distance bands, fade and squash, instance
// colours, the wind bend's direction, and the batches of LOD-group tree
// billboards.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Terrain/Trees/TreeRenderRules.h"

TEST(TreeRenderRulesTest, DistanceBands)
{
    // Expected bands are written as tree distance, billboard start, cross-fade, full billboard
    // distance. The last is start plus cross-fade, 50 + 5 = 55. A cross-fade of 80 is cut to the
    // 50 left between start 50 and tree distance 100.
    struct Case
    {
        const char* name;
        float tree, billboard, crossFade;
        bool imposter;
        TreeDistances expected;
    } cases[] = {
        {"plain", 100, 50, 5, true, {100, 50, 5, 55}},
        {"tree distance below the billboard distance", 30, 50, 5, true, {30, 30, 0, 30}},
        {"negative cross-fade", 100, 50, -3, true, {100, 50, 0, 50}},
        {"cross-fade past the tree distance", 100, 50, 80, true, {100, 50, 50, 100}},
        {"no render textures", 100, 50, 5, false, {50, 50, 0, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TreeDistances d = ComputeTreeDistances(c.tree, c.billboard, c.crossFade, c.imposter);
        EXPECT_FLOAT_EQ(d.treeDistance, c.expected.treeDistance);
        EXPECT_FLOAT_EQ(d.billboardStart, c.expected.billboardStart);
        EXPECT_FLOAT_EQ(d.crossFade, c.expected.crossFade);
        EXPECT_FLOAT_EQ(d.fullBillboardDistance, c.expected.fullBillboardDistance);
    }
}

TEST(TreeRenderRulesTest, FadeAndSquashOverTheCrossFade)
{
    const TreeDistances d = ComputeTreeDistances(100, 50, 10, true);
    // The band runs from 50 to 60 and the fade is a smoothstep over it. At 57.5 a quarter is left,
    // and 3 x 0.25² - 2 x 0.25³ = 0.15625; a linear fade would give 0.25.
    const std::pair<float, float> fades[] = {{10, 1}, {50, 1}, {55, 0.5f}, {57.5f, 0.15625f}, {60, 0}, {90, 0}};
    // The fade takes the squared distance, so callers can skip the square root.
    for (const auto& [distance, fade] : fades)
        EXPECT_NEAR(TreeMeshFade(d, distance * distance), fade, 1e-5f) << distance;
    EXPECT_FLOAT_EQ(TreeSquashAmount(1), 1.0f);
    EXPECT_FLOAT_EQ(TreeSquashAmount(0), 0.04f);
    // Without a cross-fade meshes stay whole up to the tree distance.
    const TreeDistances none = ComputeTreeDistances(30, 50, 5, true);
    // Here the start falls to 30 and the band has no width, so the fade must not divide by it.
    EXPECT_FLOAT_EQ(TreeMeshFade(none, 29.0f * 29.0f), 1.0f);
}

TEST(TreeRenderRulesTest, InstanceColourScalesByTheLightmapByte)
{
    // The expected green is a whole byte: 128 x 127 / 255 would be 63.75, while the result is
    // pinned to 64. The zero lightmap alpha takes the tree's alpha to 0.
    const ColorRGBAf c = TreeInstanceColor(ColorRGBA32(255, 128, 0, 255), ColorRGBA32(255, 127, 200, 0));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.0f);
}

TEST(TreeRenderRulesTest, BendLeansDownwind)
{
    const AABB box(Vector3f(3, 2, 7), Vector3f(1, 2, 1));
    // Zero wind has no direction to take an axis from, so the result must be the identity even
    // with a bend of 1.
    const Matrix4x4f still = CalculateTreeBend(box, 1.0f, 0.5f, Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(CompareApproximately(still, Matrix4x4f::CreateIdentity()));
    // A wind along +x without strength only turns about the bend axis:
    // the tree's up axis leans 7 x bend degrees toward +x.
    for (float bend : {0.5f, 1.0f, 2.0f})
    {
        const Vector3f up = CalculateTreeBend(box, bend, 0.5f, Vector4f(1, 0, 0, 0)).MultiplyVector3(Vector3f(0, 1, 0));
        // The factor turns degrees into radians: a bend of 2 leans the tree 14 degrees.
        const float angle = 7.0f * bend * 0.017453292f;
        EXPECT_NEAR(up.x, std::sin(angle), 1e-5f) << bend;
        EXPECT_NEAR(up.y, std::cos(angle), 1e-5f) << bend;
        EXPECT_NEAR(up.z, 0.0f, 1e-5f) << bend;
    }
    // Along +z it leans toward +z.
    const Vector3f up = CalculateTreeBend(box, 1.0f, 0.5f, Vector4f(0, 0, 1, 0)).MultiplyVector3(Vector3f(0, 1, 0));
    EXPECT_NEAR(up.z, std::sin(7.0f * 0.017453292f), 1e-5f);
    EXPECT_NEAR(up.x, 0.0f, 1e-5f);
}

TEST(TreeRenderRulesTest, BillboardBatchesStayWithinTheLimits)
{
    struct Case
    {
        const char* name;
        std::vector<int> vertices, indices;
        bool batching;
        // Each batch is the index of its first renderer and a count. In the first case 40000 +
        // 30000 vertices pass 65535, so a new batch starts at renderer 1; 30000 + 35535 is exactly
        // 65535 and stays together.
        std::vector<std::pair<size_t, size_t>> batches;
    } cases[] = {
        {"vertex limit", {40000, 30000, 10000}, {6, 6, 6}, true, {{0, 1}, {1, 2}}},
        {"index limit", {4, 4, 4}, {20000, 13000, 5}, true, {{0, 1}, {1, 2}}},
        {"exactly at the limit", {30000, 35535, 1}, {6, 6, 6}, true, {{0, 2}, {2, 1}}},
        {"one renderer over the limit alone", {70000, 10}, {6, 6}, true, {{0, 1}, {1, 1}}},
        {"no batching", {4, 4, 4}, {6, 6, 6}, false, {{0, 1}, {1, 1}, {2, 1}}},
        {"empty run", {}, {}, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<size_t, size_t>> got;
        // For the empty run data() may be null, so the planner has to go by the count of 0.
        for (const TreeBillboardBatch& b : PlanTreeBillboardBatches(c.vertices.data(), c.indices.data(), c.vertices.size(), c.batching))
            got.emplace_back(b.first, b.count);
        EXPECT_EQ(got, c.batches);
    }
}
