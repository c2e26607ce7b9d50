/*
 * Runs the scene culling code on small arrays of nodes whose survivors are known in advance and
 * compares the index lists it leaves. The plain tests call one function at a time, mostly on an
 * IndexList laid over a vector owned by the test. The parameterised ones schedule the block jobs,
 * mostly through CullLists, and repeat with different worker counts, since the lists must come out
 * the same however the work is split. The occlusion test puts a query stage, answered by a test
 * double, in front of those jobs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/TestSupport/CullingJobsTest.h"
#include "Runtime/Camera/TestSupport/SceneCullingTestSupport.h"
#include "Runtime/Camera/TestSupport/UmbraTestDouble.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Copies only the first size entries, so whatever a filter leaves behind them in the storage does
// not count.
std::vector<int> Indices(const IndexList& list) { return std::vector<int>(list.indices, list.indices + list.size); }

// Half open: Range(256, 260) gives 256 to 259, and first >= end gives an empty vector.
std::vector<int> Range(int first, int end)
{
    std::vector<int> out;
    for (int i = first; i < end; ++i)
        out.push_back(i);
    return out;
}

// Runs the five lists through the block jobs and waits for them, as CullScene does.
void CullLists(SceneCullingParameters& p, SceneCullingOutput& output, JobGroupID occlusion = JobGroupID())
{
    // The jobs write into these lists, so they are allocated before scheduling. The caller hands
    // them back with FreeIndexLists after comparing them.
    AllocateIndexLists(p.renderers, output.visible);
    JobGroupID fence;
    ScheduleSceneCullingJobs(fence, occlusion, p, output);
    // Without a queue there is no group to wait for, and the lists are read straight after the
    // scheduling call.
    if (GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(fence, false);
}

// The test parameter is the worker count given at the instantiation below; -1 means no workers at
// all.
class SceneCullingJobs : public CullingJobsTest
{
};
} // namespace

TEST(SceneCullingFilters, MaskAndLODKeepOnlyDrawableNodesInTheirOrder)
{
    ArrayScene scene(9);
    // Indexed by a node's LOD group. Entry 0 is the reserved group and has no bits, group 1 draws
    // LOD 1 (0x02), group 2 draws LOD 0 and 2 (0x05).
    const uint8_t masks[3] = {0x00, 0x02, 0x05};
    const float fades[3] = {0, 0, 0};
    const LODDataArray lod[1] = {{masks, fades, 3}};
    SceneCullingParameters p;
    SetBoxFrustum(p);
    p.cullingMask = ~(1u << 3);
    p.lodData = lod;
    struct Case
    {
        uint32_t layer;
        bool hasRenderer;
        bool pendingRemoval;
        uint16_t group;
        // Zero passes the LOD test whatever the group. Otherwise a bit must be shared with the
        // group's mask: 0x102 & 0x02 leaves 0x02, so node 5 is kept, while 0x02 & 0x05 leaves
        // nothing and drops node 6.
        uint32_t lodMask;
        bool kept;
    };
    const Case cases[] = {
        {0, true, false, 0, 0, true},                                        // no LOD group
        {3, true, false, 0, 0, false},                                       // layer outside the mask
        {0, false, false, 0, 0, false},                                      // placeholder
        {0, true, true, 0, 0, false},                                        // being removed
        {0, true, false, 1, 0x100, false},                                   // only bit 8: not among the low 8 bits
        {0, true, false, 1, 0x102, true},                                    // bit 1 drawn, bit 8 ignored
        {0, true, false, 2, 0x02, false},                                    // group draws LOD 0 and 2
        {31, true, false, 2, 0x04, true},  {0, true, false, 0, 0x01, false}, // the reserved group draws nothing
    };
    // The scene is sized by a literal, so a case added without changing it stops here instead of
    // being indexed past the nodes.
    ASSERT_EQ(std::size(cases), scene.nodes.size());
    std::vector<int> expected;
    for (size_t i = 0; i < scene.nodes.size(); ++i)
    {
        SceneNode& n = scene.nodes[i];
        n.layer = cases[i].layer;
        n.renderer = cases[i].hasRenderer ? &scene.renderers[i] : nullptr;
        n.pendingRemoval = cases[i].pendingRemoval;
        n.lodGroupIndex = cases[i].group;
        n.lodIndexMask = cases[i].lodMask;
        if (cases[i].kept)
            expected.push_back(int(i));
    }
    // The list starts empty with room for 9, enough if no node were dropped. This filter walks a
    // node range and appends to the list; the index-list variant further down shrinks a list that
    // is already full.
    std::vector<int> storage(9, -1);
    IndexList out(storage.data(), 0, 9);
    FilterNodesByMaskAndLOD(out, p, scene.nodes.data(), 0, 9);
    EXPECT_EQ(Indices(out), expected);

    // The same nodes as an index list, with a distance test that keeps everything.
    IndexList all(storage.data(), 9, 9);
    // Filled backwards, so the expected 7, 5, 0 shows that the filter keeps the order of its input
    // and does not sort by index. The list already points at this storage and sees the new values.
    for (int i = 0; i < 9; ++i)
        storage[size_t(i)] = 8 - i;
    FilterNodesByMaskLODAndDistance(all, p, scene.nodes.data(), scene.bounds.data());
    EXPECT_EQ(Indices(all), (std::vector<int>{7, 5, 0}));
}

TEST(SceneCullingFilters, PlanesAndLayerDistances)
{
    ArrayScene scene(6);
    // x positions; layer 1 everywhere except node 5 (layer 2).
    const float x[6] = {0, 49, 51, -60, 20, 30};
    for (size_t i = 0; i < 6; ++i)
    {
        scene.Place(i, Vector3f(x[i], 0, 0));
        scene.nodes[i].layer = 1;
    }
    scene.nodes[5].layer = 2;
    SceneCullingParameters p;
    SetBoxFrustum(p);
    std::vector<int> storage(6);
    IndexList out(storage.data(), 0, 6);
    CullNodeRangeByPlanes(out, p, scene.bounds.data(), 0, 6);
    // 49 still reaches into the box with its extent of 0.5; 51 does not.
    EXPECT_EQ(Indices(out), (std::vector<int>{0, 1, 4, 5}));
    // Only the first three entries are live. Nodes 3 (x = -60) and 2 (x = 51) are outside, which
    // leaves 0. The zeros behind them name a visible node, so reading past the size would add more
    // entries.
    storage = {3, 2, 0, 0, 0, 0};
    IndexList subset(storage.data(), 3, 6);
    FilterNodesByPlanes(subset, p, scene.bounds.data());
    EXPECT_EQ(Indices(subset), (std::vector<int>{0}));

    struct Case
    {
        int mode;
        float layer1;
        float layer2;
        std::vector<int> kept;
    };
    // The limit is inclusive and, in the spherical mode, measured to the centre of the bounds:
    // node 4 at 20 passes a limit of 20, while node 5 at 30 fails 29.9 although its box begins at
    // 29.5.
    const Case cases[] = {
        {kLayerCullNone, 1, 1, {0, 1, 2, 3, 4, 5}},
        // Spherical: 0 keeps any distance; 25 keeps |x| <= 25 of layer 1.
        {kLayerCullSpherical, 0, 0, {0, 1, 2, 3, 4, 5}},
        {kLayerCullSpherical, 25, 0, {0, 4, 5}},
        {kLayerCullSpherical, 20, 29.9f, {0, 4}},
        // Planar: the far plane faces -x here; its term is the layer's entry.
        {kLayerCullPlanar, 20, 50, {0, 3, 4, 5}},
        {kLayerCullPlanar, 50, 29, {0, 1, 3, 4}},
    };
    Plane planes[6];
    std::copy(p.cullingPlanes, p.cullingPlanes + 6, planes);
    // With this normal the planar test becomes x <= limit, so it is one-sided: node 3 at -60
    // passes a limit of 20, whereas the spherical test drops it at 25.
    planes[5] = Plane(Vector3f(-1, 0, 0), 50);
    SetCullingPlanes(p, planes, 6);
    for (const Case& c : cases)
    {
        p.layerCull = c.mode;
        p.layerCullDistances[1] = c.layer1;
        p.layerCullDistances[2] = c.layer2;
        // The filter compacts in place, so each case needs the full list again. The IndexList is
        // built after the assignment because that may replace the vector's buffer.
        storage = Range(0, 6);
        IndexList list(storage.data(), 6, 6);
        FilterNodesByLayerDistance(list, p, scene.nodes.data(), scene.bounds.data());
        EXPECT_EQ(Indices(list), c.kept) << "mode " << c.mode << " " << c.layer1 << " " << c.layer2;
    }
}

TEST(SceneCullingFilters, ShadowCastersNeedShadowsTheMaskAndTheLayerDistance)
{
    // Each node but 0 has one reason to fail: 1 casts no shadow, 2 is lightmapped, 3 is in a
    // masked layer, and 4 and 5 lie at 40 and 50, beyond the limit of 35.
    ArrayScene scene(6);
    for (size_t i = 0; i < 6; ++i)
        scene.Place(i, Vector3f(0, 0, float(i) * 10));
    scene.renderers[1].SetCastShadows(kShadowCastingOff);
    scene.renderers[2].SetLightmapIndexIntNoDirty(3, kStaticLightmap);
    scene.nodes[3].layer = 4;
    ShadowCullContext context;
    context.eyePosition = Vector3f(0, 0, 0);
    context.viewDirection = Vector3f(0, 0, 1);
    context.layerCullDistances[0] = 35;
    // Holds a pointer to the context, so the later changes to its distances and its spherical flag
    // reach the filter without building the settings again.
    ShadowCasterFilterSettings settings{&context, true, ~(1u << 4)};
    struct Case
    {
        bool spherical;
        std::vector<int> kept;
    };
    // Planar: the plane faces back along the view; spherical: the same 35
    // around the eye. Node 4 at 40 is beyond both.
    for (const Case& c : {Case{false, {0}}, Case{true, {0}}})
    {
        context.layerCullSpherical = c.spherical;
        std::vector<int> storage = Range(0, 6);
        IndexList list(storage.data(), 6, 6);
        FilterShadowCasters(list, scene.nodes.data(), scene.bounds.data(), settings);
        EXPECT_EQ(Indices(list), c.kept);
    }
    // Lifting the lightmap rule brings back node 2, and a layer distance of 0, which means no
    // limit, brings back 4 and 5. Nodes 1 and 3 stay out for their own reasons.
    settings.excludeLightmapped = false;
    context.layerCullDistances[0] = 0;
    std::vector<int> storage = Range(0, 6);
    IndexList list(storage.data(), 6, 6);
    FilterShadowCasters(list, scene.nodes.data(), scene.bounds.data(), settings);
    EXPECT_EQ(Indices(list), (std::vector<int>{0, 2, 4, 5}));
}

TEST_P(SceneCullingJobs, BlocksCompactTheirSurvivorsInRangeOrder)
{
    // 512 dynamic nodes: with workers, two blocks of 256.
    ArrayScene scene(512);
    // Everything starts outside, then a few nodes at the start of each block are moved in. The
    // joined list must therefore run from 4 straight to 256, with no gap where the first block
    // dropped 251 nodes.
    for (size_t i = 0; i < 512; ++i)
        scene.Place(i, Vector3f(1000, 0, 0));
    for (int i : Range(0, 5))
        scene.Place(size_t(i), Vector3f(float(i), 0, 0));
    for (int i : Range(256, 260))
        scene.Place(size_t(i), Vector3f(0, float(i - 256), 0));
    ArrayScene intermediate(3);
    intermediate.Place(1, Vector3f(0, 0, 1000));
    SceneCullingParameters p;
    SetBoxFrustum(p);
    p.renderers[kDynamicRenderers] = scene.View();
    p.renderers[kSceneIntermediate] = intermediate.View();
    SceneCullingOutput output;
    CullLists(p, output);
    std::vector<int> expected = Range(0, 5);
    for (int i : Range(256, 260))
        expected.push_back(i);
    EXPECT_EQ(Indices(output.visible[kDynamicRenderers]), expected);
    EXPECT_EQ(Indices(output.visible[kSceneIntermediate]), (std::vector<int>{0, 2}));
    // Kinds that were given no renderers must still end up as empty lists.
    EXPECT_EQ(output.visible[kStaticRenderers].size, 0);
    EXPECT_EQ(output.visible[kTreeRenderer].size, 0);
    FreeIndexLists(output.visible);
}

TEST_P(SceneCullingJobs, ManyBlocksGiveTheSameListAsOneLoop)
{
    // Enough nodes for 16 blocks; every third outside, layers 0-7 with 5 masked out.
    const int count = 16 * 256 + 77;
    // Braces are needed: with parentheses this line would declare a function taking a size_t named
    // count.
    ArrayScene scene{size_t(count)};
    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
    {
        const bool inside = i % 3 != 0;
        // Inside nodes get x from -45 to 44, outside ones 80. For example, node 4 lands at -41 in
        // layer 4 and is kept, node 13 is inside but in the masked layer 5, and node 3 is outside.
        scene.Place(size_t(i), Vector3f(inside ? float(i % 90) - 45 : 80, 0, 0));
        scene.nodes[size_t(i)].layer = uint32_t(i % 8);
        if (inside && i % 8 != 5)
            expected.push_back(i);
    }
    SceneCullingParameters p;
    SetBoxFrustum(p);
    p.cullingMask = ~(1u << 5);
    p.renderers[kDynamicRenderers] = scene.View();
    SceneCullingOutput output;
    CullLists(p, output);
    EXPECT_EQ(Indices(output.visible[kDynamicRenderers]), expected);
    FreeIndexLists(output.visible);
}

TEST_P(SceneCullingJobs, CustomTestRunsAfterTheBuiltInOnes)
{
    ArrayScene scene(6);
    scene.Place(2, Vector3f(500, 0, 0));
    SceneCullingParameters p;
    SetBoxFrustum(p);
    p.renderers[kDynamicRenderers] = scene.View();
    // Static so that the lambda can use it without a capture. It is set to zero on every run
    // because the test body is repeated for each worker count in one process.
    static int s_Calls;
    s_Calls = 0;
    // Drops odd nodes and reverses the rest.
    p.customCullFunction = [](const SceneNode*, const AABB*, IndexList& visible, void* userData) {
        ++s_Calls;
        EXPECT_EQ(userData, &s_Calls);
        std::vector<int> kept;
        // Survivors go to a separate vector first, since writing the reversed order directly would
        // overwrite entries not yet read: 4 would land in slot 0 before the 0 there was seen.
        for (int i = visible.size - 1; i >= 0; --i)
            if (visible[i] % 2 == 0)
                kept.push_back(visible[i]);
        for (size_t i = 0; i < kept.size(); ++i)
            visible[int(i)] = kept[i];
        visible.size = int(kept.size());
    };
    p.customCullUserData = &s_Calls;
    SceneCullingOutput output;
    CullLists(p, output);
    EXPECT_EQ(Indices(output.visible[kDynamicRenderers]), (std::vector<int>{4, 0}));
    // Only the dynamic list has nodes, and the callback ran once in total, not once per kind.
    EXPECT_EQ(s_Calls, 1);
    FreeIndexLists(output.visible);
}

TEST_P(SceneCullingJobs, OcclusionQueriesFeedTheStaticListOrFallBackToTheFrustum)
{
    UmbraTestDouble umbra;
    umbra.staticObjectCount = 8;
    SetIUmbra(&umbra);
    // Static nodes 0-7: 6 outside the frustum, 7 in a masked layer.
    ArrayScene statics(8);
    statics.Place(6, Vector3f(0, 300, 0));
    statics.nodes[7].layer = 9;
    ArrayScene dynamics(3);
    dynamics.Place(0, Vector3f(-1, 0, 0)); // hidden by the double's buffer
    // The tome is only a handle here: the address of the double, not loaded data.
    const UmbraTome* tome = reinterpret_cast<const UmbraTome*>(&umbra);
    struct Case
    {
        // Index of the query job that reports failure, or -1 when all succeed.
        int failingJob;
        std::vector<int> staticVisible;
        std::vector<int> dynamicVisible;
    };
    // The query lists 5, 3, 7 and 1; its result is filtered by mask, not by planes.
    const Case cases[] = {{-1, {5, 3, 1}, {1, 2}}, {0, {0, 1, 2, 3, 4, 5}, {0, 1, 2}}};
    for (const Case& c : cases)
    {
        umbra.queryObjects = {5, 3, 7, 1};
        umbra.failingJob = c.failingJob;
        umbra.journal.clear();
        // New results for each case, because a failed query changes the occlusion flag they carry.
        CullResults results;
        results.PrepareOcclusion(tome);
        ASSERT_NE(results.sceneCullingOutput.umbraVisibility, nullptr);
        SceneCullingParameters& p = results.sceneCullingParameters;
        SetBoxFrustum(p);
        p.cullingMask = ~(1u << 9);
        p.umbraTome = tome;
        p.renderers[kStaticRenderers] = statics.View();
        p.renderers[kDynamicRenderers] = dynamics.View();
        results.AllocateSceneOutput(p.renderers);
        results.sceneCullingOutput.useOcclusion = true;
        // The queries are scheduled first so that their fence can be passed on as the dependency
        // of the culling jobs, which use the query's results.
        ScheduleOcclusionQueryJobs(results.occlusionJobFence, p, results.sceneCullingOutput);
        ScheduleSceneCullingJobs(results.sceneCullingJobFence, results.occlusionJobFence, p, results.sceneCullingOutput);
        if (GetJobQueue() != nullptr)
            GetJobQueue()->WaitForJobGroup(results.sceneCullingJobFence, false);
        results.SyncAllJobs();
        // From three workers on the query is split into several jobs; the parameters 2 and 8 fall
        // on either side of that limit.
        const int jobs = GetParam() >= 3 ? kOcclusionQueryJobCount : 1;
        EXPECT_EQ(umbra.queryJobCount, jobs);
        EXPECT_EQ(umbra.queryFlags, 2);
        // Set to true before scheduling, the flag now reports the outcome: a failed job has
        // cleared it, and both lists then come from the frustum alone.
        EXPECT_EQ(results.sceneCullingOutput.useOcclusion, c.failingJob < 0);
        std::vector<int> visibleStatics = Indices(results.sceneCullingOutput.visible[kStaticRenderers]);
        // Split queries may deliver their objects in a different order, so these are sorted
        // downwards to match 5, 3, 1. A single job must keep the query's own order and is compared
        // as it is.
        if (c.failingJob < 0 && jobs > 1)
            std::sort(visibleStatics.begin(), visibleStatics.end(), std::greater<int>());
        EXPECT_EQ(visibleStatics, c.staticVisible) << "failing job " << c.failingJob;
        EXPECT_EQ(Indices(results.sceneCullingOutput.visible[kDynamicRenderers]), c.dynamicVisible);
        EXPECT_EQ(umbra.journal, c.failingJob < 0 ? std::vector<std::string>{"merge " + std::to_string(jobs)} : std::vector<std::string>{});
    }
}

// Test names may hold only letters, digits and underscores, so -1 needs a word of its own.
INSTANTIATE_TEST_SUITE_P(Workers, SceneCullingJobs, ::testing::Values(-1, 0, 1, 2, 8), [](const ::testing::TestParamInfo<int>& workers) {
    return workers.param < 0 ? std::string("Inline") : std::to_string(workers.param) + "Workers";
});

// A cross-fade weight is kept within 0.0001 to 0.9999 and moved off 0.5, to 0.4999 for the finer
// LOD or 0.5001 for the coarser one. Position fades are told apart by their negative sign, and 0
// means no fade.
TEST(SceneCullingLODFade, KeepsOffTheValuesTheDrawCodeReadsOtherwise)
{
    struct Case
    {
        uint8_t groupMask;
        float fade;
        uint32_t rendererMask;
        float expected;
    };
    const Case cases[] = {
        {0x01, 0.3f, 0, 0.0f},                                                               // renderer not in the group
        {0x00, 0.3f, 1, 0.0f},                                                               // group culled
        {0x02, 0.25f, 2, -0.25f},                                                            // one LOD: position fade, negative
        {0x02, -0.0f, 2, 0.0f},      {0x02, -1.0f, 2, 0.0f},      {0x06, 0.25f, 0x06, 0.0f}, // in both LODs of the cross-fade
        {0x06, 0.25f, 0x02, 0.25f},                                                          // finer LOD: the weight
        {0x06, 0.25f, 0x04, 0.75f},                                                          // coarser: one minus it
        {0x06, 0.0f, 0x02, 0.0001f}, {0x06, 0.0f, 0x04, 0.9999f}, {0x06, 0.5f, 0x02, 0.4999f}, {0x06, 0.4999999f, 0x04, 0.5001f},
        {0x03, 1.0f, 0x01, 0.9999f},
    };
    for (const Case& c : cases)
    {
        // Entry 0 is the reserved group, so the group under test sits at index 1.
        const uint8_t masks[2] = {0, c.groupMask};
        const float fades[2] = {0, c.fade};
        EXPECT_FLOAT_EQ(CalculateLODFade(1, c.rendererMask, masks, fades), c.expected)
            << int(c.groupMask) << " " << c.fade << " " << c.rendererMask;
    }
}
