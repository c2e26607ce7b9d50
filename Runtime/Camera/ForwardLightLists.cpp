/*
 * Works out which active lights may touch each visible renderer and ranks them, giving one flat
 * entry array plus start offsets. ScheduleForwardLightLists decides up front which renderers need
 * lights, splits the renderers into ranges and starts the range jobs, which append to one list per
 * job through BuildForwardLightsForRenderer. CombineJob then joins those lists, makes the offsets
 * global and frees the shared job record. The order of the lights in ActiveLights matters, since
 * its groups are walked by their counts and entries store indices into that array.
 */
#include "Runtime/Camera/ForwardLightLists.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"

namespace
{
constexpr int kMaxForwardLightJobs = 16;
constexpr int kLightPairsPerJob = 500;
constexpr int kLightmapKindBakedOnly = 1;

// Shared by the range jobs and the combine step. A job writes only the offsets inside its own
// range and its own list, so the jobs need no lock. The pointers are borrowed: what they point to
// must stay in place until CombineJob has run.
struct ForwardLightsJobData
{
    dynamic_array<uint32_t> needsLights{kMemTempJobAlloc}; // one bit per visible renderer
    VisibleRenderer* renderers = nullptr;
    const ActiveLights* lights = nullptr;
    int renderPath = 1;
    bool tetrahedralizedProbes = false;
    bool anyProbes = false;
    dynamic_array<ForwardLightEntry>* forwardLights = nullptr;
    dynamic_array<int>* forwardLightOffsets = nullptr;
    JobRange ranges[kMaxForwardLightJobs];
    int jobCount = 0;
    dynamic_array<int> offsets{kMemTempJobAlloc};
    dynamic_array<ForwardLightEntry> lists[kMaxForwardLightJobs];
};

// Renderer 70 is bit 6 of word 2: 70 >> 5 is 2 and 70 & 31 is 6.
bool NeedsLights(const ForwardLightsJobData& data, int i) { return (data.needsLights[size_t(i) >> 5] >> (i & 31)) & 1u; }

void BuildRange(ForwardLightsJobData& data, int job)
{
    const JobRange& range = data.ranges[job];
    dynamic_array<ForwardLightEntry>& list = data.lists[job];
    for (int i = range.start; i < range.start + range.count; ++i)
    {
        // Relative to this job's list for now; CombineJob adds the list's place in the output. It
        // is written for skipped renderers too, so their span is empty rather than undefined.
        data.offsets[size_t(i)] = int(list.size());
        VisibleRenderer& visible = data.renderers[i];
        if (!NeedsLights(data, i))
        {
            visible.hasOffscreenLights = false;
            continue;
        }
        const BaseRenderer& renderer = *visible.renderer;
        const int layer = visible.layer != VisibleRenderer::kLayerUnknown ? visible.layer : renderer.GetLayer();
        const uint32_t layerMask = 1u << (layer & 31);
        // Setting bit 0 folds 0xFFFE and 0xFFFF together, so any other static index counts as
        // lightmapped. Probe-lit renderers are treated the same way except on path 0, the vertex
        // path. The result decides whether baked-only lights are left out.
        const bool lightmapped = (renderer.GetLightmapIndices().GetStatic() | 1) != (kLightmapIndexReserved | 1) ||
                                 (IsRendererLitByLightProbes(renderer, data.tetrahedralizedProbes, data.anyProbes) && data.renderPath != 0);
        BuildForwardLightsForRenderer(list, *data.lights, visible, layerMask, lightmapped);
    }
}

void BuildRangeJob(void* userData, unsigned index) { BuildRange(*static_cast<ForwardLightsJobData*>(userData), int(index)); }

// Runs after all range jobs. Lists are joined in job order: if job 0 produced 7 entries, a
// renderer at offset 0 of job 1 ends up at offset 7.
void CombineJob(void* userData)
{
    auto* data = static_cast<ForwardLightsJobData*>(userData);
    size_t total = 0;
    for (int j = 0; j < data->jobCount; ++j)
        total += data->lists[j].size();
    dynamic_array<ForwardLightEntry>& out = *data->forwardLights;
    dynamic_array<int>& offsets = *data->forwardLightOffsets;
    out.clear();
    out.reserve(total);
    const size_t rendererCount = data->offsets.size();
    offsets.resize_uninitialized(rendererCount + 1);
    for (int j = 0; j < data->jobCount; ++j)
    {
        const JobRange& range = data->ranges[j];
        const int base = int(out.size());
        for (int i = range.start; i < range.start + range.count; ++i)
            offsets[size_t(i)] = data->offsets[size_t(i)] + base;
        for (const ForwardLightEntry& e : data->lists[j])
            out.push_back(e);
    }
    // The extra last offset closes the last renderer's span, so renderer i reads from offsets[i]
    // up to offsets[i + 1] without a special case.
    offsets[rendererCount] = int(out.size());
    // Nothing may use the record after this, neither the scheduling function nor a caller of
    // CombineJob.
    delete data;
}

// What the per-pair tests read of one renderer, worked out once per renderer.
struct RendererBounds
{
    Vector3f centre;
    Vector3f boxMin, boxMax;
    // The local-box sphere test adds nothing when the world matrix is a pure
    // translation and the world box is the local box moved by it.
    bool localTestNeeded;
};

// Each axis adds only the part by which the point lies outside the box, so a point inside gives 0.
inline float SqrDistanceToBox(const Vector3f& p, const Vector3f& lo, const Vector3f& hi)
{
    const float dx = p.x < lo.x ? lo.x - p.x : (p.x > hi.x ? p.x - hi.x : 0.0f);
    const float dy = p.y < lo.y ? lo.y - p.y : (p.y > hi.y ? p.y - hi.y : 0.0f);
    const float dz = p.z < lo.z ? lo.z - p.z : (p.z > hi.z ? p.z - hi.z : 0.0f);
    return dx * dx + dy * dy + dz * dz;
}

RendererBounds BoundsOf(const TransformInfo& info)
{
    RendererBounds b;
    const AABB& world = info.worldAABB;
    b.centre = world.GetCenter();
    b.boxMin = world.GetCenter() - world.GetExtent();
    b.boxMax = world.GetCenter() + world.GetExtent();
    const Matrix4x4f& m = info.worldMatrix;
    // The comparisons are exact on purpose: a near match keeps the second test, which costs time
    // but cannot change a correct answer.
    const bool translationOnly = m.Get(0, 0) == 1.0f && m.Get(1, 0) == 0.0f && m.Get(2, 0) == 0.0f && m.Get(0, 1) == 0.0f &&
                                 m.Get(1, 1) == 1.0f && m.Get(2, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 2) == 0.0f &&
                                 m.Get(2, 2) == 1.0f;
    b.localTestNeeded = !(translationOnly && info.localAABB.GetExtent() == world.GetExtent() &&
                          info.localAABB.GetCenter() + m.GetPosition() == world.GetCenter());
    return b;
}

// Ranks a light for one renderer. Attenuation is 1 at the bounds' centre, 1/2 at a fifth of the
// range and 1/26 at the full range. The bias of 1000 for render modes 1 and 2 lifts or sinks a
// light past others of ordinary luminance.
float Importance(const ActiveLight& light, const RendererBounds& bounds, bool shadowed)
{
    float base = light.luminance;
    float attenuation = 1.0f;
    if (light.lightType == 1)
    {
        if (shadowed)
            base *= 16.0f;
    }
    else
    {
        const Vector3f position(light.positionRange.x, light.positionRange.y, light.positionRange.z);
        const float range = light.positionRange.w;
        const float d2 = SqrMagnitude(position - bounds.centre);
        attenuation = 1.0f / (1.0f + 25.0f * d2 / (range * range));
    }
    const float bias = light.renderMode == 1 ? 1000.0f : (light.renderMode == 2 ? -1000.0f : 0.0f);
    return base * attenuation + bias;
}

// A cheap world box test comes first. The spot's frustum planes are then taken in the renderer's
// local space, so the tight local box is tested rather than the world box around it.
bool SpotTouches(const ActiveLight& light, const VisibleRenderer& renderer)
{
    const TransformInfo& info = renderer.transformInfo;
    if (!IntersectAABBAABB(info.worldAABB, light.bounds))
        return false;
    const CameraForwardLightHooks& hooks = GetCameraHooks().forwardLights;
    // Without a projection the box test is all there is, so the light is kept: an extra light
    // costs time, a dropped one would be missing from the picture.
    if (hooks.getSpotLightProjection == nullptr || light.light == nullptr)
        return true;
    float cotangent = 1.0f;
    Matrix4x4f worldToLocal;
    hooks.getSpotLightProjection(*light.light, cotangent, worldToLocal);
    const float range = light.positionRange.w;
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(cotangent, std::max(range * 0.00001f, 0.0001f), range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f a, b, m;
    MultiplyMatrices4x4(&projection, &flip, &a);
    MultiplyMatrices4x4(&a, &worldToLocal, &b);
    // The product reads right to left: renderer local to world, to light local, z flipped, then
    // projected. Planes extracted from it are therefore in renderer local space, as the local box
    // requires.
    MultiplyMatrices4x4(&b, &info.worldMatrix, &m);
    Plane planes[6];
    ExtractProjectionPlanes(m, planes);
    return IntersectAABBPlaneBounds(info.localAABB, planes, 6);
}

bool PointTouches(const ActiveLight& light, const VisibleRenderer& renderer, const RendererBounds& bounds)
{
    const Vector3f& centre = light.bounds.GetCenter();
    const float radius = light.bounds.GetExtent().x;
    // A box exactly at the radius does not count as touched: distance 5 and radius 5 compare 25 <
    // 25. The negated form also rejects a NaN distance.
    if (!(SqrDistanceToBox(centre, bounds.boxMin, bounds.boxMax) < radius * radius))
        return false;
    if (!bounds.localTestNeeded)
        return true;
    const TransformInfo& info = renderer.transformInfo;
    return IntersectSphereTransformedAABB(info.localAABB, info.worldMatrix, info.transformType & 3, Sphere(centre, radius));
}
} // namespace


bool IsRendererLitByLightProbes(const BaseRenderer& renderer, bool tetrahedralizedProbes, bool anyProbes)
{
    const LightmapIndices indices = renderer.GetLightmapIndices();
    // Both indices, bit 0 ignored, must say "no lightmap" (0xFFFE or 0xFFFF).
    if ((indices.GetStatic() | 1) != (kLightmapIndexReserved | 1) || (indices.GetDynamic() | 1) != (kLightmapIndexReserved | 1))
        return false;
    const int mode = renderer.GetLightProbeMode();
    return (mode == kLightProbeUsageBlendProbes && tetrahedralizedProbes) || (mode == kLightProbeUsageUseProxy && anyProbes);
}

// One material that needs forward lights is enough to return true. Null materials are judged as
// the default material, and a renderer without materials returns false.
bool RendererNeedsForwardLights(const BaseRenderer& renderer, int passKind)
{
    const int count = renderer.GetMaterialCount();
    for (int i = 0; i < count; ++i)
    {
        Velka::Material* material = renderer.GetMaterial(i);
        if (material == nullptr)
            material = Velka::Material::GetDefault();
        if (material == nullptr)
            continue;
        if (material->GetActualRenderQueue() > 2500)
            return true;
        Shader* shader = material->GetShader();
        Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            return true;
        bool hasPass = false;
        for (const Corvex::Pass* pass : parsed->GetActiveSubShader().passes)
            if (pass != nullptr && Corvex::GetLightModePathKind(pass->GetLightMode()) == passKind)
            {
                hasPass = true;
                break;
            }
        if (!hasPass)
            return true;
    }
    return false;
}

void BuildForwardLightsForRenderer(dynamic_array<ForwardLightEntry>& list, const ActiveLights& activeLights, VisibleRenderer& renderer,
                                   uint32_t layerMask, bool lightmapped)
{
    const size_t first = list.size();
    // These counts must be in the order the lights are stored in, because index runs on through
    // all five groups. With 1 directional light and 2 visible spots, visible point lights start at
    // index 3.
    const int groups[5] = {activeLights.directionalCount, activeLights.visibleSpotCount, activeLights.visiblePointCount,
                           activeLights.offscreenSpotCount, activeLights.offscreenPointCount};
    const ActiveLight* lights = activeLights.lights.data();
    const int total = int(activeLights.lights.size());
    const RendererBounds bounds = BoundsOf(renderer.transformInfo);
    const auto castsShadows = GetCameraHooks().forwardLights.lightCastsShadows;
    int index = 0;
    size_t beforeOffscreen = first;
    for (int group = 0; group < 5; ++group)
    {
        if (group == 3)
            beforeOffscreen = list.size();
        // Clamped so that counts adding up to more than the array holds cannot read past its end.
        const int end = std::min(index + groups[group], total);
        for (; index < end; ++index)
        {
            const ActiveLight& light = lights[index];
            // Baked-only lights are skipped for lightmapped renderers, which would otherwise
            // receive them a second time. The culling mask must share the renderer's layer bit.
            if ((lightmapped && light.lightmapMode == kLightmapKindBakedOnly) || (light.cullingMask & layerMask) == 0)
                continue;
            bool touches = true;
            if (group == 1 || group == 3)
                touches = SpotTouches(light, renderer);
            else if (group == 2 || group == 4)
                touches = PointTouches(light, renderer, bounds);
            if (!touches)
                continue;
            const bool shadowed = group == 0 && light.light != nullptr && castsShadows != nullptr && castsShadows(*light.light);
            list.push_back(ForwardLightEntry{index, Importance(light, bounds, shadowed)});
        }
    }
    // Lists are short: an insertion sort beats the general one here.
    ForwardLightEntry* begin = list.data() + first;
    // Only the entries appended by this call are sorted; the earlier ones belong to other
    // renderers of the same job. The begin pointer is taken after the last push_back, since growth
    // may move the storage.
    const size_t n = list.size() - first;
    if (n > 32)
        std::sort(begin, begin + n, [](const ForwardLightEntry& a, const ForwardLightEntry& b) { return a.importance > b.importance; });
    else
        for (size_t i = 1; i < n; ++i)
        {
            const ForwardLightEntry e = begin[i];
            size_t j = i;
            for (; j > 0 && begin[j - 1].importance < e.importance; --j)
                begin[j] = begin[j - 1];
            begin[j] = e;
        }
    // Only list sizes are compared, so the sort before it does not matter. The off-screen groups
    // come last, hence anything added after beforeOffscreen came from them.
    renderer.hasOffscreenLights = list.size() > beforeOffscreen;
}

void ScheduleForwardLightLists(JobGroupID& fence, int renderPath, dynamic_array<VisibleRenderer>& visibleRenderers,
                               const ActiveLights& activeLights, dynamic_array<ForwardLightEntry>& forwardLights,
                               dynamic_array<int>& forwardLightOffsets)
{
    fence = JobGroupID();
    const int rendererCount = int(visibleRenderers.size());
    const int lightCount = int(activeLights.lights.size());
    // Returns with a null fence and without writing to the output arrays, which stay as the caller
    // passed them.
    if (rendererCount == 0 || lightCount == 0)
        return;
    auto* data = new ForwardLightsJobData();
    // Counted in 64 bits so that large products do not overflow. For 100 renderers and 20 lights,
    // 2000 pairs want 4 jobs of at least 25 renderers. For 3 renderers and 1000 lights, 6 jobs are
    // wanted and 3 / 6 is 0, so the minimum is raised to 1.
    const int64_t pairs = int64_t(lightCount) * rendererCount;
    const int64_t jobsWanted = (pairs + kLightPairsPerJob - 1) / kLightPairsPerJob;
    const int minimumPerJob = std::max(1, int(rendererCount / jobsWanted));
    data->jobCount = ConfigureJobRanges(data->ranges, rendererCount, minimumPerJob);
    data->renderers = visibleRenderers.data();
    data->lights = &activeLights;
    data->renderPath = renderPath;
    const CameraForwardLightHooks& hooks = GetCameraHooks().forwardLights;
    data->tetrahedralizedProbes = hooks.hasTetrahedralizedLightProbes != nullptr && hooks.hasTetrahedralizedLightProbes();
    data->anyProbes = hooks.hasLightProbes != nullptr && hooks.hasLightProbes();
    data->forwardLights = &forwardLights;
    data->forwardLightOffsets = &forwardLightOffsets;
    data->offsets.resize_uninitialized(size_t(rendererCount));
    for (int j = 0; j < data->jobCount; ++j)
    {
        data->lists[j].set_memory_label(kMemTempJobAlloc);
        // Five lights per renderer is only a first guess to save regrowth; lists may grow beyond
        // it.
        data->lists[j].reserve(size_t(data->ranges[j].count) * 5);
    }
    data->needsLights.resize_initialized((size_t(rendererCount) + 31) / 32, 0u);
    for (int i = 0; i < rendererCount; ++i)
    {
        // The material check is made here, before any job starts, and only for the pre-pass and
        // deferred paths. On the others every renderer gets a list.
        bool needs = true;
        if (renderPath == kForwardLightPathPrePass || renderPath == kForwardLightPathDeferred)
            needs = RendererNeedsForwardLights(*visibleRenderers[size_t(i)].renderer, renderPath == kForwardLightPathPrePass ? 3 : 4);
        if (needs)
            data->needsLights[size_t(i) >> 5] |= 1u << (i & 31);
    }
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        for (int j = 0; j < data->jobCount; ++j)
            BuildRange(*data, j);
        CombineJob(data);
        return;
    }
    // From here on the record belongs to the jobs, and CombineJob deletes it, so it must not be
    // touched after scheduling.
    fence = queue->ScheduleJobsForEach(&BuildRangeJob, data, uint32_t(data->jobCount), &CombineJob, JobGroupID());
}

void ScheduleForwardLightLists(CullResults& results, int renderPath)
{
    ScheduleForwardLightLists(results.forwardLightsFence, renderPath, results.visibleRenderers, results.activeLights, results.forwardLights,
                              results.forwardLightOffsets);
}
