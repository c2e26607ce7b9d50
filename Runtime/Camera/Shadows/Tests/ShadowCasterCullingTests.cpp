/*
 * Checks which renderers land in each shadowed light's caster lists, for a camera's own lights and
 * for offscreen ones. A test fills scene lists with boxes, puts a camera context and one record
 * per light into a CullResults, schedules the culling, and calls SyncAllJobs before reading lists
 * it expects to be filled. Expected lists come from a plain loop over the same nodes or from boxes
 * placed by hand. The parameters hold views of the scene lists, so the scene, and the occlusion
 * double where one is installed, must outlive the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/TestSupport/CullingJobsTest.h"
#include "Runtime/Camera/TestSupport/SceneCullingTestSupport.h"
#include "Runtime/Camera/TestSupport/UmbraTestDouble.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
constexpr int kCasterLayerHidden = 5; // not in the camera's mask
constexpr int kCasterLayerNear = 2;   // culled beyond 30 units by the camera
constexpr float kCasterLayerNearDistance = 30.0f;

// A perspective camera at eye looking down +z: far 100, shadows to 60.
struct ShadowCamera
{
    // The eye is off the origin in y and z, so a mistake in the translation or in a plane's
    // distance changes the lists. The derived values in the constructor are computed from these
    // two vectors once; changing them afterwards leaves the matrices and planes stale.
    Vector3f eye{0, 5, -20};
    Vector3f view{0, 0, 1};
    Matrix4x4f worldToClip;
    ShadowCullContext context;

    ShadowCamera()
    {
        Matrix4x4f projection, viewMatrix;
        projection.SetPerspective(60.0f, 1.5f, 0.5f, 100.0f);
        // Camera space looks down its own -z, so z is flipped to make the camera face world +z.
        // The flip also reverses the sign of the z translation: camera z is eye.z - z, which for a
        // world z of 0 gives -20, a point 20 units in front of the eye.
        viewMatrix.SetScale(Vector3f(1, 1, -1));
        viewMatrix.Get(0, 3) = -eye.x;
        viewMatrix.Get(1, 3) = -eye.y;
        viewMatrix.Get(2, 3) = eye.z;
        worldToClip = projection * viewMatrix;
        context.worldToClip = context.cullingMatrix = worldToClip;
        Matrix4x4f::Invert_Full(worldToClip, context.clipToWorld);
        ExtractProjectionPlanes(worldToClip, context.shadowFrustumPlanes);
        context.eyePosition = eye;
        context.viewDirection = view;
        context.eyePlaneDistance = Dot(view, eye);
        context.shadowDistance = 60.0f;
        context.projectionNear = 0.5f;
        context.projectionFar = 100.0f;
        // The shadow distance over the far clip, 60 / 100. BruteForceCasters passes the same 0.6
        // as its far factor, so the two must change together or the expected planes no longer
        // match.
        context.shadowDistanceFraction = 0.6f;
        // Replaces the extracted far plane, which lies at the far clip, with one at the shadow
        // distance. The dot product is -20, so the plane's distance is 40 and points with z up to
        // 40 pass, 60 units from the eye. It has to follow ExtractProjectionPlanes, which would
        // overwrite it.
        context.shadowFrustumPlanes[5] = Plane(-view, Dot(view, eye) + 60.0f);
        context.layerCullDistances[kCasterLayerNear] = kCasterLayerNearDistance;
    }
};

// Dynamic, scene one-frame and camera one-frame lists with random boxes,
// layers, shadow modes, lightmaps and LOD masks, plus a few removed nodes
// and placeholders.
struct CasterWorld
{
    std::unique_ptr<ArrayScene> lists[kVisibleListCount];
    // A node with a LOD mask passes only if it shares a bit with its group's entry. With these
    // values group 0 passes mask 1, group 1 passes mask 2, group 2 passes neither and group 3
    // passes both, so both outcomes occur for either mask.
    uint8_t lodMasks[4] = {0x01, 0x02, 0x00, 0x03};
    float lodFades[4] = {};
    // Points into this object's own arrays, so the world must stay at the address where it was
    // built for as long as parameters filled from it are in use.
    LODDataArray lod[1] = {{lodMasks, lodFades, 4}};

    explicit CasterWorld(const int counts[kVisibleListCount], unsigned seed = 3)
    {
        // The fixed default seed repeats the same number sequence on each run. Expected lists are
        // worked out from the stored nodes and boxes, so no test needs to know a particular random
        // value.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> position(-80.0f, 80.0f);
        std::uniform_real_distribution<float> size(0.2f, 4.0f);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int l = 0; l < kVisibleListCount; ++l)
        {
            lists[l] = std::make_unique<ArrayScene>(size_t(counts[l]));
            ArrayScene& scene = *lists[l];
            for (size_t i = 0; i < scene.nodes.size(); ++i)
            {
                // Centres span -80 to 80 in x, -40 to 40 in y and -50 to 110 in z. That puts boxes
                // behind the eye at z -20, inside the shadow range that ends at z 40, and beyond
                // the far clip at z 80.
                scene.bounds[i] =
                    AABB(Vector3f(position(rng), position(rng) * 0.5f, position(rng) + 30.0f), Vector3f(size(rng), size(rng), size(rng)));
                SceneNode& node = scene.nodes[i];
                // Layers 0 to 7 cover both the hidden layer 5 and the distance-limited layer 2.
                node.layer = uint32_t(percent(rng) % 8);
                // The second draw happens only when the first fails, so about 20% cast no shadows
                // and about 8% (10% of the other 80%) cast shadows only. The latter must still
                // appear in caster lists.
                if (percent(rng) < 20)
                    scene.renderers[i].SetCastShadows(kShadowCastingOff);
                else if (percent(rng) < 10)
                    scene.renderers[i].SetCastShadows(kShadowCastingShadowsOnly);
                // Indices 0 to 3 all count as lightmapped, because the tests treat -1 as the value
                // for no lightmap. Index 0 is therefore not a special case.
                if (percent(rng) < 30)
                    scene.renderers[i].SetLightmapIndexIntNoDirty(percent(rng) % 4, kStaticLightmap);
                if (percent(rng) < 5)
                {
                    node.lodIndexMask = 1u << (percent(rng) % 2);
                    node.lodGroupIndex = uint16_t(percent(rng) % 4);
                }
                if (percent(rng) < 1)
                    node.pendingRemoval = true;
                // Done last, and only the node's pointer is cleared: the renderer object in the
                // scene's array stays, so the settings made above remain valid.
                if (percent(rng) < 1)
                    node.renderer = nullptr;
            }
        }
    }
    // Hands out views and a pointer to the LOD array rather than copies. The parameters depend on
    // this world until the jobs that read them are synced.
    void Fill(SceneCullingParameters& p)
    {
        for (int l = 0; l < kVisibleListCount; ++l)
            p.renderers[l] = lists[l]->View();
        p.lodData = lod;
    }
};

SceneCullingParameters CameraParameters(const ShadowCamera& camera, CasterWorld& world, int renderPath)
{
    SceneCullingParameters p;
    p.worldToClipMatrix = camera.worldToClip;
    p.position = camera.eye;
    p.cullingMask = ~(1u << kCasterLayerHidden);
    p.renderPath = renderPath;
    // Keeps the flag in step with the path number. In these tests 1 is Forward, 3 stands for
    // deferred and 0 for vertex lit.
    p.isForward = renderPath == 1;
    world.Fill(p);
    return p;
}

// Rejects a box only when it lies wholly behind one plane. A box that touches a plane passes, and
// so can one that is outside near an edge without being fully behind either plane. With no planes
// at all everything passes.
bool BoxInsidePlanes(const AABB& box, const ShadowCasterCullPlanes& planes)
{
    for (int i = 0; i < planes.count; ++i)
    {
        const Plane& p = planes.planes[i];
        const Vector3f& c = box.GetCenter();
        const Vector3f& e = box.GetExtent();
        // The box's half size measured along the plane normal, which reaches its furthest corner
        // in that direction. For normal (1, 0, 0) and distance 10, a box at x -11 with extent 2
        // gives -11 + 10 + 2 = 1 and stays; at x -13 it gives -1 and is dropped.
        const float reach = std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
        if (Dot(p.normal, c) + p.distance + reach < 0.0f)
            return false;
    }
    return true;
}

// The caster list one light should get, node by node.
std::vector<int> BruteForceCasters(const ShadowCamera& camera, const SceneCullingParameters& p, const ShadowCasterLight& light, int list,
                                   bool excludeLightmapped, bool (*extra)(int index) = nullptr)
{
    ShadowCasterCullPlanes planes;
    // A directional light is described by its direction and the other types by their position; the
    // plane function takes either through the same argument.
    const Vector3f vector = light.type == kShadowLightDirectional ? light.forward : light.position;
    // Uses the same plane function that ShadowCullingPlaneTests checks on its own, so a comparison
    // with this list tests the filtering and the ordering, not the plane geometry.
    CalculateShadowCasterCullPlanes(false, camera.context.shadowFrustumPlanes, camera.context.clipToWorld, camera.eye, 1.0f, 0.6f,
                                    light.type, vector, planes, nullptr);
    std::vector<int> out;
    const RendererCullData& data = p.renderers[list];
    for (int k = 0; k < data.rendererCount; ++k)
    {
        const SceneNode& node = data.nodes[k];
        const AABB& box = data.bounds[k];
        const uint32_t bit = 1u << node.layer;
        // The null check comes first because later conditions call through the renderer. A layer
        // must be set in both the camera's mask and the light's mask.
        if (node.renderer == nullptr || node.pendingRemoval || (p.cullingMask & bit) == 0 || (light.cullingMask & bit) == 0)
            continue;
        // A mask of 0 means the node belongs to no LOD group, so its group index is not looked up.
        if (node.lodIndexMask != 0 && (p.lodData[0].masks[node.lodGroupIndex] & node.lodIndexMask) == 0)
            continue;
        if (!BoxInsidePlanes(box, planes) || node.renderer->GetShadowCastingMode() == kShadowCastingOff)
            continue;
        if (excludeLightmapped && node.renderer->GetLightmapIndexInt(kStaticLightmap) != -1)
            continue;
        if (node.layer == kCasterLayerNear)
        {
            // In front of the plane kCasterLayerNearDistance out along the view.
            const float depth = Dot(box.GetCenter() - camera.eye, camera.view) - std::fabs(box.GetExtent().z);
            if (depth > kCasterLayerNearDistance)
                continue;
        }
        if (extra != nullptr && !extra(k))
            continue;
        out.push_back(k);
    }
    return out;
}

// A list that was never allocated has null indices and size 0, which gives an empty vector. Lists
// can thus be compared directly, order included.
std::vector<int> CasterIndices(const IndexList& list) { return std::vector<int>(list.indices, list.indices + list.size); }

ShadowCasterLight Directional(const Vector3f& direction)
{
    ShadowCasterLight light;
    light.type = kShadowLightDirectional;
    light.forward = Normalize(direction);
    return light;
}
// Leaves the forward vector at its default, so a test that cares about a spot light's direction
// has to set it itself.
ShadowCasterLight Positional(int type, const Vector3f& position, float range)
{
    ShadowCasterLight light;
    light.type = type;
    light.position = position;
    light.range = range;
    return light;
}

// Results owning a copy of the camera's context and one record per light.
void PrepareResults(CullResults& results, const ShadowCamera& camera, const SceneCullingParameters& p, int recordCount)
{
    // The context is allocated under the temp label and then belongs to the results. Code that
    // takes it away early must delete it with the same label and clear the pointer, as the test
    // without a context does.
    results.shadowCullContext = VELKA_NEW(ShadowCullContext, kMemTempAlloc)(camera.context);
    results.sceneCullingParameters = p;
    for (int i = 0; i < recordCount; ++i)
        results.shadowCullData.emplace_back().lightIndex = i;
}

// An occlusion module whose shadow query keeps the casters of even index
// and counts its contexts; the query fails when asked to.
class ShadowUmbra : public UmbraTestDouble
{
public:
    // The handle is just a heap int cast to the opaque type, so each context has its own address
    // and must be freed by the matching destroy call. The counter shows how many are alive.
    UmbraShadowCullContext* CreateShadowCullContext() override
    {
        ++contexts;
        return reinterpret_cast<UmbraShadowCullContext*>(new int(0));
    }
    void DestroyShadowCullContext(UmbraShadowCullContext* context) override
    {
        --contexts;
        delete reinterpret_cast<int*>(context);
    }
    // Compacts the indices in place and returns the new length: {0, 1, 4, 7, 8} becomes {0, 4, 8}
    // and 3. The write position never passes the read position, so no unread entry is overwritten
    // and the order is kept.
    int CullShadowCasters(const UmbraShadowCullContext*, int, const AABB*, int* indices, int count, int, int) override
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (indices[i] % 2 == 0)
                indices[kept++] = indices[i];
        return kept;
    }
    int QueryShadowVisibility(UmbraShadowCullContext*, const UmbraVisibility*, const CullingParameters&, const Vector3f& direction,
                              const AABB* receivers, int count) override
    {
        // Adds up over all lights instead of storing the latest count, so two lights that see the
        // same receivers report twice their number.
        receiverCounts.fetch_add(count);
        if (count > 0)
            firstReceiverCentreX = receivers[0].GetCenter().x;
        lastRayY = direction.y;
        // Zero stands for success; any other value makes the culling fall back to the frustum
        // planes.
        return failQuery ? 5 : 0;
    }
    // These are atomic because the module may be called from worker threads while the test thread
    // owns the object. failQuery can be a plain bool since it is set before scheduling and not
    // changed while jobs run.
    std::atomic<int> contexts{0};
    std::atomic<int> receiverCounts{0};
    std::atomic<float> firstReceiverCentreX{0};
    std::atomic<float> lastRayY{0};
    bool failQuery = false;
};

class ShadowCasterCullingJobs : public CullingJobsTest
{
};

// The 20,000 renderers are spread unevenly, with the first and last lists left empty so that
// zero-length lists are covered as well.
const int kJobTestCounts[kVisibleListCount] = {0, 16000, 2500, 1500, 0};
} // namespace

// 20,000 renderers, three shadowed lights: each light's caster lists are
// exactly what a node-by-node loop keeps, in node order, with every worker
// count.
TEST_P(ShadowCasterCullingJobs, CasterListsEqualABruteForceLoop)
{
    ShadowCamera camera;
    CasterWorld world(kJobTestCounts);
    const SceneCullingParameters p = CameraParameters(camera, world, 3);
    ShadowCasterLight lights[3] = {Directional(Vector3f(0.3f, -1.0f, 0.2f)), Positional(kShadowLightSpot, Vector3f(20, 30, 10), 40),
                                   Positional(kShadowLightPoint, Vector3f(-40, 10, 50), 30)};
    // Clears layer 1 for the spot light alone. Its lists must lose those nodes while the other two
    // lights keep them, which shows that masks are applied per light.
    lights[1].cullingMask = ~(1u << 1);
    CullResults results;
    PrepareResults(results, camera, p, 3);
    ScheduleShadowCasterCulling(3, p, results, lights);
    EXPECT_TRUE(results.shadowJobFence.IsNull());
    results.SyncAllJobs();
    for (int l = 0; l < 3; ++l)
    {
        const ShadowCasterCullData& record = results.shadowCullData[size_t(l)];
        EXPECT_LE(record.cullingParameters.cullingPlaneCount, kMaxShadowCasterCullPlanes);
        size_t total = 0;
        for (int list = 0; list < kVisibleListCount; ++list)
        {
            const std::vector<int> expected = BruteForceCasters(camera, p, lights[l], list, false);
            EXPECT_EQ(CasterIndices(record.visibleCasters[list]), expected) << "light " << l << " list " << list;
            // Each list reserves room for its full renderer count, so it still fits when no node
            // is filtered out.
            EXPECT_EQ(record.visibleCasters[list].reservedSize, kJobTestCounts[list]);
            total += expected.size();
        }
        // Neither everything nor nothing: the planes do cull.
        EXPECT_GT(total, 100u) << l;
        EXPECT_LT(total, 15000u) << l;
    }
}

// In the Forward path a mixed light that was actually lightmapped leaves the
// lightmapped renderers out; deferred, or for a light that is not mixed
// lightmapped, they stay.
TEST_P(ShadowCasterCullingJobs, ForwardMixedLightmappedLightLeavesLightmappedRenderersOut)
{
    ShadowCamera camera;
    CasterWorld world(kJobTestCounts);
    for (int path : {1, 3})
    {
        const SceneCullingParameters p = CameraParameters(camera, world, path);
        // Both lights are identical apart from the flag set on the next line, so a difference
        // between their lists can come only from the lightmap rule.
        ShadowCasterLight lights[2] = {Directional(Vector3f(0.3f, -1.0f, 0.2f)), Directional(Vector3f(0.3f, -1.0f, 0.2f))};
        lights[0].mixedLightmapped = true;
        CullResults results;
        PrepareResults(results, camera, p, 2);
        ScheduleShadowCasterCulling(2, p, results, lights);
        results.SyncAllJobs();
        for (int l = 0; l < 2; ++l)
        {
            // True for just one of the four combinations: path 1 with light 0.
            const bool excluded = path == 1 && l == 0;
            const std::vector<int> expected = BruteForceCasters(camera, p, lights[l], kDynamicRenderers, excluded);
            const IndexList& casters = results.shadowCullData[size_t(l)].visibleCasters[kDynamicRenderers];
            EXPECT_EQ(CasterIndices(casters), expected) << "path " << path << " light " << l;
            int lightmapped = 0;
            for (int i = 0; i < casters.size; ++i)
                lightmapped += world.lists[kDynamicRenderers]->renderers[size_t(casters[i])].GetLightmapIndexInt(kStaticLightmap) != -1;
            // Works in both directions. Where exclusion applies no lightmapped caster may remain,
            // and elsewhere at least one must be present, so the comparison above cannot pass on a
            // scene without lightmapped casters.
            EXPECT_EQ(lightmapped == 0, excluded) << "path " << path << " light " << l;
        }
    }
}

// With occlusion the receivers of lists 1-4 are gathered once, each light's
// query sees them and the module's caster test refines the frustum-free
// lists; a failed query falls back to the frustum. The results destroy every
// light's context.
TEST_P(ShadowCasterCullingJobs, OcclusionQueriesRefineTheListsAndFallBackOnFailure)
{
    ShadowCamera camera;
    const int counts[kVisibleListCount] = {0, 6000, 300, 200, 0};
    CasterWorld world(counts);
    for (bool fail : {false, true})
    {
        // Lives outside the inner block because the results call back into the module when they
        // are destroyed. The block ends their lifetime before the context count is checked and
        // before the module is uninstalled.
        ShadowUmbra umbra;
        umbra.failQuery = fail;
        SetIUmbra(&umbra);
        SceneCullingParameters p = CameraParameters(camera, world, 1);
        ShadowCasterLight lights[2] = {Directional(Vector3f(0, -1, 0)), Positional(kShadowLightPoint, Vector3f(0, 40, 20), 50)};
        {
            CullResults results;
            PrepareResults(results, camera, p, 2);
            // The camera's own output: every third node of lists 1-3 visible.
            results.AllocateSceneOutput(p.renderers);
            int visibleCount = 0;
            for (int list = 1; list < kVisibleListCount; ++list)
            {
                IndexList& visible = results.sceneCullingOutput.visible[list];
                visible.size = 0;
                for (int k = 0; k < counts[list]; k += 3)
                    visible.indices[visible.size++] = k;
                visibleCount += visible.size;
            }
            results.sceneCullingOutput.useOcclusion = true;
            results.sceneCullingOutput.umbraVisibility = umbra.CreateVisibility(nullptr, nullptr, kMemTempAlloc);
            ScheduleShadowCasterCulling(2, p, results, lights);
            results.SyncAllJobs();
            EXPECT_EQ(umbra.contexts.load(), 2);
            // Every third node gives 2000 + 100 + 67 = 2167 receivers. The last list rounds up
            // because index 198 of 200 is still taken. Two lights make 4334.
            EXPECT_EQ(umbra.receiverCounts.load(), 2 * visibleCount);
            // List 1 node 0 comes first; its box is where the receivers say.
            EXPECT_FLOAT_EQ(umbra.firstReceiverCentreX.load(), world.lists[kDynamicRenderers]->bounds[0].GetCenter().x);
            // Two vectors are stored per node for all 6500 nodes, visible or not; the checks below
            // show that the second one of a pair is centre plus extent.
            ASSERT_EQ(results.shadowReceiverBounds.size(), 2u * (6000 + 300 + 200));
            const AABB& last = world.lists[kCameraIntermediate]->bounds[199];
            EXPECT_EQ(results.shadowReceiverBounds.back(), last.GetCenter() + last.GetExtent());
            // Receiver indices run through the lists as one sequence, so a node's index is offset
            // by the sizes of the lists before it: node 198 of the third filled list becomes 6498.
            EXPECT_EQ(results.shadowReceiverIndices[size_t(visibleCount - 1)], 6000 + 300 + 198);
            for (int l = 0; l < 2; ++l)
                for (int list = 1; list < 4; ++list)
                {
                    std::vector<int> expected;
                    if (fail)
                        expected = BruteForceCasters(camera, p, lights[l], list, false);
                    else
                    {
                        // The module's survivors through the layer and caster filters: no planes.
                        const RendererCullData& data = p.renderers[list];
                        // Steps over even nodes only, since the double drops odd ones. The light's
                        // own mask is not tested because neither light changes its default.
                        for (int k = 0; k < data.rendererCount; k += 2)
                        {
                            const SceneNode& node = data.nodes[k];
                            const uint32_t bit = 1u << node.layer;
                            if (node.renderer == nullptr || node.pendingRemoval || (p.cullingMask & bit) == 0)
                                continue;
                            if (node.lodIndexMask != 0 && (p.lodData[0].masks[node.lodGroupIndex] & node.lodIndexMask) == 0)
                                continue;
                            if (node.renderer->GetShadowCastingMode() == kShadowCastingOff)
                                continue;
                            const float depth = Dot(data.bounds[k].GetCenter() - camera.eye, camera.view) - data.bounds[k].GetExtent().z;
                            if (node.layer == kCasterLayerNear && depth > kCasterLayerNearDistance)
                                continue;
                            expected.push_back(k);
                        }
                    }
                    EXPECT_EQ(CasterIndices(results.shadowCullData[size_t(l)].visibleCasters[list]), expected)
                        << "fail " << fail << " light " << l << " list " << list;
                }
            // Done after the sync, because the shadow queries take this visibility as input.
            // Clearing the pointer leaves the results with no reference to the destroyed object.
            umbra.DestroyVisibility(results.sceneCullingOutput.umbraVisibility, false, kMemTempAlloc);
            results.sceneCullingOutput.umbraVisibility = nullptr;
        }
        EXPECT_EQ(umbra.contexts.load(), 0) << "the results destroy every light's context";
        SetIUmbra(nullptr);
    }
}

// No record, the vertex-lit path, no context, or a light that is not finite:
// nothing is scheduled and the lists stay empty.
TEST_P(ShadowCasterCullingJobs, NothingIsScheduledWithoutWorkOrForLightsThatAreNotFinite)
{
    ShadowCamera camera;
    const int counts[kVisibleListCount] = {0, 500, 0, 0, 0};
    CasterWorld world(counts);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row breaks one precondition and leaves the others intact, so a failure names the check
    // that is missing. The last field is the light count passed to the scheduler.
    struct Case
    {
        const char* name;
        int path;
        bool context;
        ShadowCasterLight light;
        int records;
    };
    ShadowCasterLight nanPosition = Positional(kShadowLightPoint, Vector3f(0, nan, 0), 10);
    ShadowCasterLight infRange = Positional(kShadowLightSpot, Vector3f(0, 0, 0), inf);
    ShadowCasterLight nanDirection = Directional(Vector3f(0, -1, 0));
    nanDirection.forward.x = nan;
    // Position and range are finite here, so only a check of the forward vector can reject this
    // light.
    ShadowCasterLight nanSpotDirection = Positional(kShadowLightSpot, Vector3f(0, 0, 0), 10);
    nanSpotDirection.forward = Vector3f(nan, nan, nan);
    const Case cases[] = {
        {"no records", 1, true, Directional(Vector3f(0, -1, 0)), 0},
        {"vertex lit", 0, true, Directional(Vector3f(0, -1, 0)), 1},
        {"no context", 1, false, Directional(Vector3f(0, -1, 0)), 1},
        {"NaN position", 1, true, nanPosition, 1},
        {"infinite range", 1, true, infRange, 1},
        {"NaN direction", 1, true, nanDirection, 1},
        {"NaN spot direction", 1, true, nanSpotDirection, 1},
    };
    for (const Case& c : cases)
    {
        const SceneCullingParameters p = CameraParameters(camera, world, c.path);
        CullResults results;
        // One record is prepared even for the row that schedules none, so that there is something
        // to inspect afterwards.
        PrepareResults(results, camera, p, 1);
        if (!c.context)
        {
            // Uses the label the context was allocated with. The pointer is then cleared so that
            // the results do not free it a second time.
            VELKA_DELETE(results.shadowCullContext, kMemTempAlloc);
            results.shadowCullContext = nullptr;
        }
        ScheduleShadowCasterCulling(c.records, p, results, &c.light);
        const ShadowCasterCullData& record = results.shadowCullData[0];
        EXPECT_TRUE(record.cullJobGroup.IsNull()) << c.name;
        EXPECT_EQ(record.visibleCasters[kDynamicRenderers].indices, nullptr) << c.name;
        EXPECT_EQ(record.cullingParameters.cullingPlaneCount, 0) << c.name;
        results.SyncAllJobs();
    }
}

// With occlusion but no light that gets jobs nothing gathers receivers:
// the fence is cleared without waiting, so such a job could outlive the
// results.
TEST_P(ShadowCasterCullingJobs, NoReceiverGatheringWithoutALightThatGetsJobs)
{
    ShadowCamera camera;
    const int counts[kVisibleListCount] = {0, 500, 0, 0, 0};
    CasterWorld world(counts);
    ShadowUmbra umbra;
    SetIUmbra(&umbra);
    const SceneCullingParameters p = CameraParameters(camera, world, 1);
    ShadowCasterLight broken = Directional(Vector3f(0, -1, 0));
    broken.forward.y = std::numeric_limits<float>::quiet_NaN();
    {
        CullResults results;
        PrepareResults(results, camera, p, 1);
        results.AllocateSceneOutput(p.renderers);
        results.sceneCullingOutput.useOcclusion = true;
        results.sceneCullingOutput.umbraVisibility = umbra.CreateVisibility(nullptr, nullptr, kMemTempAlloc);
        // Everything occlusion needs is in place, so the broken light is the only reason for no
        // work. The checks come before the sync in order to see what scheduling itself left
        // behind.
        ScheduleShadowCasterCulling(1, p, results, &broken);
        EXPECT_TRUE(results.shadowJobFence.IsNull());
        EXPECT_TRUE(results.shadowReceiverBounds.empty());
        EXPECT_EQ(umbra.contexts.load(), 0);
        results.SyncAllJobs();
        umbra.DestroyVisibility(results.sceneCullingOutput.umbraVisibility, false, kMemTempAlloc);
        results.sceneCullingOutput.umbraVisibility = nullptr;
    }
    SetIUmbra(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Workers, ShadowCasterCullingJobs, ::testing::Values(-1, 1, 2, 8),
                         [](const ::testing::TestParamInfo<int>& workers) {
                             // Test names may not contain a minus sign, so the parameter -1 gets a
                             // word instead of its number.
                             return workers.param < 0 ? std::string("Inline") : std::to_string(workers.param) + "Workers";
                         });

// ---------------------------------------------------------------- offscreen lights

namespace
{
class OffscreenShadowCasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_QualitySettings, &RegisterClass_Camera});
        // Must follow StartScene, which registers the class this object is produced from.
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        QualitySettingsTestAccess::Current(*m_Quality).shadows = 1;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // The queue goes first so that no worker is running while the manager and the scene are
        // taken down. The manager pointer is cleared before its object is destroyed, so the
        // context never refers to a dead object.
        DestroyJobQueue();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        ResetScene();
    }
    QualitySettings* m_Quality = nullptr;
};

// Boxes around the camera's view, each given as (centre, extent) with a
// local box of its own under an identity world matrix.
struct OffscreenCase
{
    Vector3f centre;
    float extent;
    float localExtent;
};
} // namespace

// A point light (range 10) keeps the boxes that come within its range; a
// spot light (at the origin, looking down +z, 90 degrees, range 9) the boxes whose
// world box and local box both reach its frustum. Quality shadows off
// culls nothing.
TEST_F(OffscreenShadowCasterTest, PointSphereAndSpotFrustumSelectTheCasters)
{
    // Traced by hand: box 1's nearest point is exactly 10 away, and the range test is strict. The
    // spot's cone is |x| <= z, so box 4's world corner (4.5, 6.5) in x and z is inside but its
    // local corner (5.8, 5.2) is not. Box 5's corner (4.5, 7) is inside for both. Box 6 starts at
    // y 8.5 while its z ends at 1, so it misses the cone but lies within the point range.
    const OffscreenCase boxes[] = {
        {Vector3f(0, 0, 5), 0.5f, 0.5f},      // 0: inside both lights
        {Vector3f(0, 0, 10.5f), 0.5f, 0.5f},  // 1: touches the point range only: not within it
        {Vector3f(0, 0, -5), 0.5f, 0.5f},     // 2: behind the spot, inside the point range
        {Vector3f(0, 0, 15), 0.5f, 0.5f},     // 3: beyond both ranges
        {Vector3f(6, 0, 5), 1.5f, 0.2f},      // 4: the world box reaches the cone, the local box does not
        {Vector3f(5.5f, 0, 6), 1.0f, 1.0f},   // 5: both reach the spot cone; inside the point range
        {Vector3f(0, 9.0f, 0.5f), 0.5f, 0.5f} // 6: beside the spot's apex, outside its cone
    };
    ArrayScene scene(std::size(boxes));
    for (size_t i = 0; i < std::size(boxes); ++i)
    {
        scene.bounds[i] = AABB(boxes[i].centre, Vector3f(boxes[i].extent, boxes[i].extent, boxes[i].extent));
        TransformInfo info;
        info.worldMatrix = Matrix4x4f::identity;
        info.localAABB = AABB(boxes[i].centre, Vector3f(boxes[i].localExtent, boxes[i].localExtent, boxes[i].localExtent));
        info.worldAABB = scene.bounds[i];
        scene.renderers[i].SetTransformInfo(info);
    }
    // Everything passes the camera planes: a box frustum around it all.
    ShadowCullContext context;
    const float h = 100.0f;
    // Scaling by 100 maps the clip cube to a world box of 100 units each way. All the test boxes
    // lie well inside it, so only the lights' own shapes can remove them.
    context.clipToWorld.SetScale(Vector3f(h, h, h));
    Matrix4x4f worldToClip;
    worldToClip.SetScale(Vector3f(1 / h, 1 / h, 1 / h));
    ExtractProjectionPlanes(worldToClip, context.shadowFrustumPlanes);
    context.viewDirection = Vector3f(0, 0, 1);
    context.eyePosition = Vector3f(0, 0, -h);
    SceneCullingParameters p;
    p.cullingMask = 0xFFFFFFFFu;
    p.isOrthographic = true;
    p.renderers[kDynamicRenderers] = scene.View();

    ShadowCasterLight lights[2] = {Positional(kShadowLightPoint, Vector3f(0, 0, 0), 10),
                                   Positional(kShadowLightSpot, Vector3f(0, 0, 0), 9)};
    // The cotangent of 45 degrees, half of the 90 degree cone. With an identity worldToLocal the
    // light's space equals world space, so the boxes can be judged by their world coordinates.
    lights[1].cotanHalfSpotAngle = 1.0f;
    lights[1].worldToLocal = Matrix4x4f::identity;
    for (int shadows : {1, 0})
    {
        QualitySettingsTestAccess::Current(*m_Quality).shadows = shadows;
        CullResults results;
        results.shadowCullContext = VELKA_NEW(ShadowCullContext, kMemTempAlloc)(context);
        results.sceneCullingParameters = p;
        results.shadowCullData.emplace_back();
        results.shadowCullData.emplace_back();
        results.shadowCullData.emplace_back();
        // Record 0 belongs to a camera light; the offscreen ones follow.
        ScheduleOffscreenShadowCasterCulling(1, 3, results, lights);
        results.SyncAllJobs();
        EXPECT_EQ(results.shadowCullData[0].visibleCasters[kDynamicRenderers].indices, nullptr);
        if (shadows == 0)
        {
            EXPECT_EQ(results.shadowCullData[1].visibleCasters[kDynamicRenderers].indices, nullptr);
            EXPECT_EQ(results.shadowCullData[2].visibleCasters[kDynamicRenderers].indices, nullptr);
            continue;
        }
        EXPECT_EQ(CasterIndices(results.shadowCullData[1].visibleCasters[kDynamicRenderers]), (std::vector<int>{0, 2, 4, 5, 6}));
        EXPECT_EQ(CasterIndices(results.shadowCullData[2].visibleCasters[kDynamicRenderers]), (std::vector<int>{0, 5}));
    }
}

// The camera goes away while its lights' jobs may still run: the jobs read
// only the context's copies, and the results free every record's lists.
TEST_F(OffscreenShadowCasterTest, ACameraDestroyedMidFrameLeavesTheResultsToFreeEverything)
{
    Velka::GameObject* go = CreateGameObjectWithHideFlags("Camera", true, 0, "Transform", nullptr);
    VelkaStr error;
    auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
    ASSERT_NE(camera, nullptr) << error;
    // A long first list makes it likely that jobs are still running when the camera is destroyed
    // below.
    const int counts[kVisibleListCount] = {0, 20000, 100, 0, 0};
    CasterWorld world(counts);
    SceneCullingParameters p;
    p.cullingMask = 0xFFFFFFFFu;
    p.renderPath = 1;
    world.Fill(p);
    CullResults results;
    results.sceneCullingParameters = p;
    SetupShadowCulling(*camera, results);
    ShadowCasterLight lights[3] = {Directional(Vector3f(0, -1, 0)), Positional(kShadowLightSpot, Vector3f(0, 10, 0), 30),
                                   Positional(kShadowLightPoint, Vector3f(5, 5, 5), 20)};
    for (int i = 0; i < 3; ++i)
        results.shadowCullData.emplace_back().lightIndex = i;
    // The first two lights fill records 0 and 1 as camera lights. The call after it fills record 2
    // as an offscreen light, with the pointer moved on to that light.
    ScheduleShadowCasterCulling(2, p, results, lights);
    ScheduleOffscreenShadowCasterCulling(2, 3, results, lights + 2);
    // Has to stay between scheduling and the sync; syncing first would leave nothing running and
    // the test would no longer cover the case.
    DestroyObjectHighLevel(go);
    results.SyncAllJobs();
    for (const ShadowCasterCullData& record : results.shadowCullData)
    {
        // The storage must exist even if no caster survives, so the pointer is checked apart from
        // the size, which is bounded by the list's 20,000 renderers.
        EXPECT_NE(record.visibleCasters[kDynamicRenderers].indices, nullptr);
        EXPECT_LE(record.visibleCasters[kDynamicRenderers].size, 20000);
    }
}
