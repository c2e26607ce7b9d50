/*
 * Finds which renderers may cast shadows into a camera's view, light by light, mostly on worker
 * jobs. A context is prepared from the camera first; each light then gets its own culling
 * parameters, with planes around the frustum and the space its light crosses to reach it. Each
 * non-empty scene list becomes one job block, split into ranges that filter their own slice of a
 * shared index array, and a combine step joins the slices and frees the block. With occlusion the
 * order is receiver gathering, light query, ranges, combine; a failed query falls back to the
 * plane test. Offscreen lights skip occlusion.
 */
#include "Runtime/Camera/Shadows/ShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Distance from a face plane, in world units, within which a point or spot light counts as lying
// on it.
constexpr float kShadowPlaneTolerance = 0.01f;
// Lower limit for the cross product of a unit edge and the light direction. With a unit direction
// that is the sine of their angle, so about 0.06 degrees.
constexpr float kEdgePlaneDegeneracyLimit = 0.001f;
constexpr float kShadowVectorLengthGuard = 1e-5f;

// These values index the frustum planes, the clip directions and the two flag arrays alike, so
// they must keep the order left, right, bottom, top, near, far.
constexpr int kFaceLeft = 0, kFaceRight = 1, kFaceBottom = 2, kFaceTop = 3, kFaceNear = 4, kFaceFar = 5;
// The side faces in ring order.
constexpr int kSideRing[4] = {kFaceLeft, kFaceBottom, kFaceRight, kFaceTop};
// Outward direction of each face of the clip cube. Adding those of two neighbouring faces gives
// the middle of their shared edge: left plus bottom is (-1, -1, 0).
const Vector3f kFaceClipDirections[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0),  Vector3f(0, -1, 0),
                                         Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};


// Working state of one plane calculation. It borrows the plane array, the matrix and the output
// from its caller, so it must not outlive that call.
struct ShadowPlaneBuilder
{
    bool orthographic;
    const Plane* planes;
    const Matrix4x4f* clipToWorld;
    Vector3f eye;
    float nearFactor;
    float farFactor;
    bool directional;
    Vector3f lightVector;
    // True for a face whose plane bounds the casters: the light leaves the frustum through it, or
    // a positioned light is on its inner side.
    bool inSet[6];
    // False for a face the light practically lies in; a plane through such a face's edge and the
    // light would have no dependable direction.
    bool usable[6];
    ShadowCasterCullPlanes* out;

    bool Full() const { return out->count >= kMaxShadowCasterCullPlanes; }
    // Has no bounds check of its own. Callers test Full() before adding or stop right after the
    // array fills; a plane left out for lack of room only lets more casters through.
    void Add(const Plane& plane) { out->planes[out->count++] = plane; }

    Vector3f EndPoint(const Vector3f& clip) const
    {
        Vector3f p;
        clipToWorld->PerspectiveMultiplyPoint3(clip, p);
        // Slides a perspective corner along its eye ray. With a far distance of 1000 and a factor
        // of 0.15, a far corner ends up at depth 150 while keeping its screen position.
        // Orthographic corners stay where the matrix puts them.
        if (!orthographic)
            p = eye + (p - eye) * (clip.z >= 0.0f ? farFactor : nearFactor);
        return p;
    }

    void AddEdge(int i, int j, int k)
    {
        // An edge counts only where one face is kept and the other is not, which is the frustum's
        // outline as seen from the light. Between two kept faces their own planes already bound
        // the volume.
        if (Full() || inSet[i] == inSet[j] || !usable[i] || !usable[j])
            return;
        // The edge of i and j runs along k. For left, bottom and far, the sum (-1, -1, 0) minus
        // and plus (0, 0, 1) gives the end points (-1, -1, -1) and (-1, -1, 1).
        const Vector3f dirs = kFaceClipDirections[i] + kFaceClipDirections[j];
        const Vector3f p0 = EndPoint(dirs - kFaceClipDirections[k]);
        const Vector3f p1 = EndPoint(dirs + kFaceClipDirections[k]);
        Vector3f normal;
        if (directional)
        {
            const Vector3f edge = p1 - p0;
            const float length = Magnitude(edge);
            // An edge too short to normalise becomes a zero vector. Its cross product is then zero
            // as well, so the degeneracy test below drops it without a division by zero.
            const Vector3f e = length > kShadowVectorLengthGuard ? edge / length : Vector3f(0, 0, 0);
            normal = Cross(e, lightVector);
            const float n = Magnitude(normal);
            // The negated comparison also rejects a NaN length, which a plain "less than" would
            // let through.
            if (!(n >= kEdgePlaneDegeneracyLimit))
                return;
            normal = normal / n;
        }
        else
        {
            // The plane holds the edge and the light's position. Its limit scales with both
            // lengths, so it measures the angle between them and does not reject a short edge
            // merely for being short.
            const Vector3f edge = p1 - p0;
            const Vector3f toLight = lightVector - p0;
            normal = Cross(edge, toLight);
            // A light on the edge's line spans no plane; the band test makes
            // that rare, but a NaN normal must never reach the culling.
            const float n = Magnitude(normal);
            if (!(n > 1e-7f * Magnitude(edge) * Magnitude(toLight)) || !std::isfinite(n))
                return;
            normal = normal / n;
        }
        // The sign of the cross product depends on the edge's direction. The face normals point
        // into the frustum, so agreeing with their sum makes the inside positive for this plane
        // too.
        if (Dot(normal, planes[i].normal + planes[j].normal) < 0.0f)
            normal = -normal;
        Add(Plane(normal, -Dot(normal, p0)));
    }
};
} // namespace

// Works in two passes: first the frustum faces that bound the casters, then a plane through each
// outline edge, along the light direction or through the light's position. The edge pass needs the
// flags of all six faces, so it cannot be merged into the first loop.
void CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                     const Vector3f& eyePosition, float nearFactor, float farFactor, int lightType,
                                     const Vector3f& lightVector, ShadowCasterCullPlanes& out, const bool excludedPlanes[6])
{
    out.count = 0;
    // Planes through a NaN light would cull by accident; no planes keep everything.
    if (!IsFinite(lightVector))
        return;
    const bool noneExcluded[6] = {};
    const bool* excluded = excludedPlanes != nullptr ? excludedPlanes : noneExcluded;
    // A local copy, because a face close to the light may be shifted below and the caller's planes
    // must stay as they are. The builder points at it before it is filled, and reads it only in
    // the edge pass.
    Plane planes[6];
    ShadowPlaneBuilder b{orthographic, planes, &clipToWorld, eyePosition, nearFactor, farFactor, lightType == kShadowLightDirectional,
                         lightVector,  {},     {},           &out};
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustumPlanes[i];
        float s = Dot(planes[i].normal, lightVector);
        if (b.directional)
        {
            // Light moving against the inward normal leaves through this face, so nothing beyond
            // it can shadow the inside. For light going straight down, a floor with normal (0, 1,
            // 0) gives -1 and is kept; a ceiling with (0, -1, 0) gives 1 and is dropped, so
            // casters above stay in.
            b.inSet[i] = s < 0.0f;
            b.usable[i] = true;
        }
        else
        {
            s += planes[i].distance;
            // With the plane distance added, s is the light's signed distance to the face. A light
            // inside, or outside by less than the tolerance, keeps the face.
            b.inSet[i] = s > -kShadowPlaneTolerance;
            b.usable[i] = !(s > -kShadowPlaneTolerance && s < kShadowPlaneTolerance);
            // Moves the face outwards until the light lies exactly on it. At s = -0.004 the
            // distance grows by 0.004, and casters between the old face and the light are not cut
            // off.
            if (s > -kShadowPlaneTolerance && s < 0.0f)
                planes[i].distance -= s;
        }
        if (b.inSet[i] && !excluded[i])
        {
            b.Add(planes[i]);
            // Leaving here skips the edge planes as well. The result is a looser volume, not a
            // wrong one, since each plane can only remove casters.
            if (b.Full())
                return;
        }
    }
    // The four edges running from near to far, each shared by two neighbours in the ring; the
    // modulo closes it from top back to left.
    for (int r = 0; r < 4; ++r)
    {
        const int i = kSideRing[r];
        if (!excluded[i])
            b.AddEdge(i, kSideRing[(r + 1) % 4], kFaceFar);
    }
    // The eight remaining edges, four around the near face and four around the far face. Each runs
    // along the next side's direction, so its ends are the two corners of that side of the face.
    for (int face : {kFaceNear, kFaceFar})
    {
        if (excluded[face])
            continue;
        for (int r = 0; r < 4; ++r)
            b.AddEdge(face, kSideRing[r], kSideRing[(r + 1) % 4]);
    }
}

void CalculateLightShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                          const Vector3f& eyePosition, float nearFactor, float farFactor, int lightType,
                                          const Transform& lightTransform, ShadowCasterCullPlanes& out)
{
    // A directional light shines along its local +z axis and its position has no effect; other
    // types are described by position alone.
    const Vector3f lightVector =
        lightType == kShadowLightDirectional ? lightTransform.TransformDirection(Vector3f(0, 0, 1)) : lightTransform.GetPosition();
    CalculateShadowCasterCullPlanes(orthographic, frustumPlanes, clipToWorld, eyePosition, nearFactor, farFactor, lightType, lightVector,
                                    out, nullptr);
}

bool IsShadowRenderingSupported()
{
    const GraphicsCaps& caps = gGraphicsCaps;
    return caps.hasRenderToTexture && caps.hasRenderToCubemap && caps.hasDeferredAndShadowPaths && caps.npotRenderTextures >= 1;
}

bool AreShadowsSupportedForScripting() { return RenderTexture::IsEnabled() && IsShadowRenderingSupported(); }

bool AreShadowsEnabled(bool requireDistance)
{
    if (!IsShadowRenderingSupported())
        return false;
    // Without quality settings shadows count as off, so the pointer is not read before this test.
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    return !requireDistance || quality->GetCurrent().shadowDistance > 0.0f;
}

// ---------------------------------------------------------------- caster culling

namespace
{
constexpr int kMinimumNodesPerShadowJob = 4096;
constexpr int kMaxShadowJobsPerList = 16;
constexpr float kShadowProjectionTolerance = 0.01f;
// Stands for "no limit". Its square, 1e30, still fits a float, so squared-distance tests against
// it stay finite.
constexpr float kNoShadowSphereRadius = 1e15f;
constexpr float kOffscreenSpotNear = 0.0001f;
constexpr int kVertexLitPath = 0;
constexpr int kForwardPath = 1;

// One scene list of one light as its range jobs see it; freed by its combine step.
struct ShadowCasterJobData
{
    // Points into the light's record, as does the visible list below; the record must stay in
    // place until the combine step has run.
    const SceneCullingParameters* parameters; // the light's own
    const UmbraShadowCullContext* occlusion;  // null: frustum culling
    // Cleared by the light's shadow query job when the query failed; the
    // range jobs run after it.
    bool useOcclusion;
    ShadowCasterFilterSettings filter;
    bool offscreen;
    int lightType;
    Vector3f sphereCentre;
    float sphereRadiusSq;
    Matrix4x4f spotMatrix;
    Plane spotPlanes[6];
    RendererCullData list;
    int listIndex;
    IndexList* visible;
    int rangeCount;
    // Filled up to rangeCount and paired by index with survivors, where each range job stores its
    // own count.
    JobRange ranges[kMaxShadowJobsPerList];
    int survivors[kMaxShadowJobsPerList];
};

// The light's shadow query over the camera's receivers; frees itself.
struct ShadowQueryJobData
{
    // The job blocks it points to belong to their combine steps. This job may write to them
    // because the range jobs wait for it.
    UmbraShadowCullContext* context;
    const CullResults* results;
    const SceneCullingParameters* parameters;
    Vector3f rayDirection;
    ShadowCasterJobData* lists[kVisibleListCount];
    int listCount;
};

bool PassesSpotLocalBounds(const ShadowCasterJobData& job, const BaseRenderer& renderer)
{
    const TransformInfo& info = renderer.GetTransformInfoDoNotUpdate();
    Plane planes[6];
    // Multiplying in the world matrix yields spot planes in the renderer's own space. The local
    // box can then be tested directly, which is tighter for a rotated object than its enlarged
    // world box.
    ExtractProjectionPlanes(job.spotMatrix * info.worldMatrix, planes);
    return IntersectAABBPlaneBounds(info.localAABB, planes, 6);
}

void FilterOffscreenLightVolume(IndexList& block, const ShadowCasterJobData& job)
{
    if (job.lightType != kShadowLightPoint && job.lightType != kShadowLightSpot)
        return;
    int size = 0;
    // Compacts in place: size cannot pass i, so no index is overwritten before it has been read.
    for (int i = 0; i < block.size; ++i)
    {
        const int k = block.indices[i];
        const AABB& box = job.list.bounds[k];
        bool keep;
        // A box exactly at the light's range is dropped, since the comparison is strict. For a
        // spot, the cheaper world box test runs first and spares most of the matrix work when it
        // fails.
        if (job.lightType == kShadowLightPoint)
            keep = CalculateSqrDistance(job.sphereCentre, box) < job.sphereRadiusSq;
        else
            keep = IntersectAABBPlaneBounds(box, job.spotPlanes, 6) && PassesSpotLocalBounds(job, *job.list.nodes[k].renderer);
        if (keep)
            block.indices[size++] = k;
    }
    block.size = size;
}

void ShadowCasterRangeJob(void* userData, unsigned rangeIndex)
{
    ShadowCasterJobData& job = *static_cast<ShadowCasterJobData*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    const SceneCullingParameters& p = *job.parameters;
    const SceneNode* nodes = job.list.nodes;
    const AABB* bounds = job.list.bounds;
    // A window onto the shared index array that starts at this range. A range from 4096 with 1000
    // nodes writes only entries 4096 to 5095, so ranges can run side by side without a lock.
    IndexList block(job.visible->indices + range.start, 0, range.count);
    IUmbra* umbra = GetIUmbra();
    if (job.occlusion != nullptr && job.useOcclusion && umbra != nullptr)
    {
        // The occlusion call works on a list of candidates, so the slice first holds each node
        // index of the range.
        for (int i = 0; i < range.count; ++i)
            block.indices[i] = range.start + i;
        const int kept = umbra->CullShadowCasters(job.occlusion, job.listIndex, bounds, block.indices, range.count, range.count, 0);
        // Keeps a negative or oversized return value from sending the filters below outside the
        // slice.
        block.size = std::clamp(kept, 0, range.count);
        FilterNodesByMaskLODAndDistance(block, p, nodes, bounds);
        FilterShadowCasters(block, nodes, bounds, job.filter);
    }
    else
    {
        // The mask, LOD, plane and caster tests in one pass, read once: the
        // same survivors as the filters one after the other.
        int size = 0;
        for (int k = range.start; k < range.start + range.count; ++k)
            if (NodePassesMaskAndLOD(nodes[k], p) &&
                IntersectAABBPackedPlanes(bounds[k], p.packedCullingPlanes, p.packedCullingPlaneVectorCount) &&
                ShadowCasterFilter(nodes[k], job.filter, bounds[k]))
                block.indices[size++] = k;
        block.size = size;
        FilterNodesByLayerDistance(block, p, nodes, bounds);
    }
    if (job.offscreen)
        FilterOffscreenLightVolume(block, job);
    // Runs last, so the callback sees only nodes that passed the built-in tests and can cut the
    // block further.
    if (p.customCullFunction != nullptr)
        p.customCullFunction(nodes, bounds, block, p.customCullUserData);
    // The callback can change the size, and the combine step relies on it fitting the range, so it
    // is clamped once more.
    job.survivors[rangeIndex] = std::clamp(block.size, 0, range.count);
}

void ShadowCasterCombineJob(void* userData)
{
    ShadowCasterJobData* job = static_cast<ShadowCasterJobData*>(userData);
    // Filtering leaves gaps between the slices. Two ranges with 100 and 50 survivors become one
    // list of 150.
    JoinRangeSurvivors(*job->visible, job->ranges, job->survivors, job->rangeCount);
    // No range job of this list may still be running here, as they all read this block.
    VELKA_DELETE(job, kMemTempJobAlloc);
}

// Flattens the lists after the static one into one array of box corners and one of visible nodes,
// shared by the queries of all lights. It reads the camera's visible lists, so scene culling must
// have finished.
void GatherShadowReceiversJob(void* userData)
{
    CullResults& results = *static_cast<CullResults*>(userData);
    const RendererCullData* lists = results.sceneCullingParameters.renderers;
    const IndexList* visible = results.sceneCullingOutput.visible;
    int nodeCount = 0, visibleCount = 0;
    for (int i = kStaticRenderers + 1; i < kVisibleListCount; ++i)
    {
        nodeCount += lists[i].rendererCount;
        visibleCount += visible[i].size;
    }
    // Sized exactly: two corners per node and one index per visible node. The loops below write
    // each element, so leaving them uninitialised is sound.
    results.shadowReceiverBounds.resize_uninitialized(2 * size_t(nodeCount));
    results.shadowReceiverIndices.resize_uninitialized(size_t(visibleCount));
    Vector3f* corners = results.shadowReceiverBounds.data();
    int* indices = results.shadowReceiverIndices.data();
    int offset = 0, written = 0;
    for (int i = kStaticRenderers + 1; i < kVisibleListCount; ++i)
    {
        const RendererCullData& list = lists[i];
        for (int k = 0; k < list.rendererCount; ++k)
        {
            const AABB& box = list.bounds[k];
            corners[2 * (offset + k)] = box.GetCenter() - box.GetExtent();
            corners[2 * (offset + k) + 1] = box.GetCenter() + box.GetExtent();
        }
        // Turns an index within a list into one across all gathered lists. If the first holds 10
        // nodes, node 2 of the second becomes 12, with its corners at 24 and 25.
        for (int v = 0; v < visible[i].size; ++v)
            indices[written++] = offset + visible[i].indices[v];
        offset += list.rendererCount;
    }
}

void ShadowQueryJob(void* userData)
{
    ShadowQueryJobData* job = static_cast<ShadowQueryJobData*>(userData);
    const CullResults& results = *job->results;
    IUmbra* umbra = GetIUmbra();
    // Stays false unless the query really ran and returned 0, so each missing precondition leads
    // to the same fallback as a failed query.
    bool ok = false;
    if (umbra != nullptr && job->context != nullptr && results.sceneCullingOutput.useOcclusion &&
        results.sceneCullingOutput.umbraVisibility != nullptr)
    {
        const int count = int(results.shadowReceiverIndices.size());
        AABB* boxes = count > 0 ? static_cast<AABB*>(VELKA_MALLOC(kMemTempJobAlloc, sizeof(AABB) * size_t(count))) : nullptr;
        const Vector3f* corners = results.shadowReceiverBounds.data();
        for (int i = 0; i < count; ++i)
        {
            const int k = results.shadowReceiverIndices[size_t(i)];
            const Vector3f& lo = corners[2 * k];
            const Vector3f& hi = corners[2 * k + 1];
            // Converts the corners back to centre and half size: 2 and 6 on one axis give centre 4
            // and extent 2.
            boxes[i] = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        }
        ok = umbra->QueryShadowVisibility(job->context, results.sceneCullingOutput.umbraVisibility, *job->parameters, job->rayDirection,
                                          boxes, count) == 0;
        if (boxes != nullptr)
            VELKA_FREE(kMemTempJobAlloc, boxes);
    }
    // Without an answer the light's lists fall back to the frustum test.
    if (!ok)
        for (int i = 0; i < job->listCount; ++i)
            job->lists[i]->useOcclusion = false;
    VELKA_DELETE(job, kMemTempJobAlloc);
}

int CountNonEmptyLists(const SceneCullingParameters& parameters)
{
    int count = 0;
    for (const RendererCullData& list : parameters.renderers)
        count += list.rendererCount > 0 ? 1 : 0;
    return count;
}

Vector3f LightVector(const ShadowCasterLight& light) { return light.type == kShadowLightDirectional ? light.forward : light.position; }

// The job data of every non-empty list of the record.
int MakeListJobs(const ShadowCullContext& context, ShadowCasterCullData& record, const ShadowCasterLight& light, bool excludeLightmapped,
                 bool occlusion, bool offscreen, ShadowCasterJobData* out[kVisibleListCount])
{
    int count = 0;
    for (int i = 0; i < kVisibleListCount; ++i)
    {
        const RendererCullData& list = record.cullingParameters.renderers[i];
        // Cleared before the empty-list test, so a list without renderers reads as having no
        // casters.
        record.visibleCasters[i].size = 0;
        if (list.rendererCount == 0)
            continue;
        ShadowCasterJobData* job = VELKA_NEW(ShadowCasterJobData, kMemTempJobAlloc)();
        job->parameters = &record.cullingParameters;
        // The context may be null even when occlusion was asked for; the list then uses the plane
        // test from the start.
        job->occlusion = occlusion ? record.occlusionQuery : nullptr;
        job->useOcclusion = job->occlusion != nullptr;
        job->filter.context = &context;
        job->filter.excludeLightmapped = excludeLightmapped;
        // A layer must be in both masks: a light mask of 0xFF and a camera mask of 0x0F leave
        // 0x0F.
        job->filter.cullingMask = light.cullingMask & record.cullingParameters.cullingMask;
        job->offscreen = offscreen;
        job->lightType = light.type;
        job->sphereCentre = light.position;
        job->sphereRadiusSq = light.range * light.range;
        // The spot matrix and planes are filled in just for this case, which is also the only one
        // where the volume filter reads them.
        if (offscreen && light.type == kShadowLightSpot)
        {
            Matrix4x4f projection, flip;
            projection.SetPerspectiveCotan(light.cotanHalfSpotAngle, kOffscreenSpotNear, light.range);
            // The light looks along +z in its own space while the projection looks along -z, so z
            // is mirrored between the two.
            flip.SetScale(Vector3f(1, 1, -1));
            job->spotMatrix = projection * flip * light.worldToLocal;
            ExtractProjectionPlanes(job->spotMatrix, job->spotPlanes);
        }
        job->list = list;
        job->listIndex = i;
        job->visible = &record.visibleCasters[i];
        if (i == kStaticRenderers && job->occlusion != nullptr)
        {
            // The module writes the static casters of the whole list at once.
            job->ranges[0] = JobRange{0, list.rendererCount, 1};
            job->rangeCount = 1;
        }
        else
        {
            job->rangeCount = ConfigureJobRanges(job->ranges, list.rendererCount, kMinimumNodesPerShadowJob);
        }
        out[count++] = job;
    }
    return count;
}

// Runs inline without a job queue; otherwise one combined group for the
// light, kicked at once.
void ScheduleListJobs(ShadowCasterJobData* const* jobs, int count, JobGroupID dependency, ShadowCasterCullData& record)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        // The ranges must all run before the combine call, which deletes the block; nothing may
        // touch jobs[j] afterwards.
        for (int j = 0; j < count; ++j)
        {
            for (int r = 0; r < jobs[j]->rangeCount; ++r)
                ShadowCasterRangeJob(jobs[j], unsigned(r));
            ShadowCasterCombineJob(jobs[j]);
        }
        record.cullJobGroup = JobGroupID();
        return;
    }
    JobFence fence;
    BeginCombinedFence(fence, count);
    // Each list adds its range jobs with its own combine step. The flag states outright that there
    // is nothing to wait for when the dependency is null.
    for (int j = 0; j < count; ++j)
        AddJobForEachToCombinedFence(fence, &ShadowCasterRangeJob, jobs[j], jobs[j]->rangeCount, dependency, &ShadowCasterCombineJob,
                                     dependency.IsNull() ? kJobFlagNoDependency : 0);
    EndCombinedFence(fence);
    // Waiting for this one group covers all of the light's lists, and must happen before its
    // visible casters are read.
    record.cullJobGroup = fence.id;
}
} // namespace

bool IsShadowCasterLightValid(const ShadowCasterLight& light)
{
    if (!IsFinite(light.forward))
        return false;
    if (light.type == kShadowLightDirectional)
        return true;
    return IsFinite(light.position) && std::isfinite(light.range) && std::isfinite(light.cotanHalfSpotAngle);
}

bool IsStandardProjectionFrustum(const Matrix4x4f& clipToWorld, const Vector3f& eyePosition, float projectionNear, float projectionFar)
{
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(clipToWorld, corners);
    // For a perspective view, a far corner is its near corner pushed away from the eye by this
    // ratio: 0.5 and 100 give 200. A near distance of zero makes the ratio infinite or NaN, and
    // the test below then fails.
    const float scale = projectionFar / projectionNear;
    for (int i = 0; i < 4; ++i)
    {
        // Corners 0 to 3 are the near ones and 4 to 7 the far ones in the same order, so i and i +
        // 4 lie on one edge.
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f predicted = eyePosition + (nearCorner - eyePosition) * scale;
        // Written so a NaN error fails the test too.
        if (!(SqrMagnitude(predicted - farCorner) <= kShadowProjectionTolerance * SqrMagnitude(nearCorner - farCorner)))
            return false;
    }
    return true;
}

void PrepareShadowCullContext(const Camera& camera, const Vector3f& eyePosition, Shader* replacementShader, int replacementTag,
                              const SceneCullingParameters* cullingParameters, ShadowCullContext& out)
{
    out.camera = &camera;
    out.eyePosition = eyePosition;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // Cameras look along their negative z axis, hence the sign change below. A matrix too small to
    // normalise gives a zero view direction.
    const Vector3f back = cameraToWorld.GetAxisZ();
    const float backLength = Magnitude(back);
    out.viewDirection = backLength >= kShadowVectorLengthGuard ? -back / backLength : Vector3f(0, 0, 0);
    const Rectf rect = camera.GetCameraRect(true);
    out.cameraPixelWidth = rect.width;
    out.cameraPixelHeight = rect.height;
    out.shadowDistance = camera.CalculateShadowDistance();
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    // Serves as the far factor for the light planes: a shadow distance of 150 with a far distance
    // of 1000 gives 0.15. A zero far distance gives 0 instead of a division by zero.
    out.shadowDistanceFraction = out.projectionFar != 0.0f ? out.shadowDistance / out.projectionFar : 0.0f;

    out.worldToClip = camera.GetWorldToClipMatrix();
    // The inverse is needed first to test the projection's corners. If the test fails it is
    // computed again below, so that it matches the matrix really used for culling.
    Matrix4x4f::Invert_Full(out.worldToClip, out.clipToWorld);
    if (IsStandardProjectionFrustum(out.clipToWorld, eyePosition, out.projectionNear, out.projectionFar))
    {
        out.cullingMatrix = out.worldToClip;
    }
    else
    {
        // An unusual projection is replaced by one rebuilt from the camera's near and far
        // distances, because scaling corners along eye rays relies on a regular frustum.
        Matrix4x4f projection;
        camera.GetImplicitProjectionMatrix(camera.GetNear(), camera.GetFar(), projection);
        out.cullingMatrix = projection * camera.GetWorldToCameraMatrix();
        Matrix4x4f::Invert_Full(out.cullingMatrix, out.clipToWorld);
    }

    camera.CalculateFrustumPlanes(out.shadowFrustumPlanes, out.cullingMatrix, out.shadowDistance, out.eyePlaneDistance, true, 0.0f);
    for (int i = 0; i < 6; ++i)
        out.cameraFrustumPlanes[i] = out.shadowFrustumPlanes[i];
    // Both sets share five planes. The shadow set ends at the shadow distance, while this one has
    // its far plane moved out to the camera's far distance.
    out.cameraFrustumPlanes[5].distance = camera.GetFar() + out.eyePlaneDistance;

    if (!CalculateStableShadowSphere(camera, out.shadowSphereCenter, out.shadowSphereRadius))
    {
        out.shadowSphereCenter = Vector3f(0, 0, 0);
        out.shadowSphereRadius = kNoShadowSphereRadius;
        out.useShadowSphere = false;
    }
    else
    {
        out.useShadowSphere = true;
    }
    out.shadowSphereRadiusSq = out.shadowSphereRadius * out.shadowSphereRadius;

    const float* distances = camera.GetLayerCullDistances();
    // One distance per layer, copied so that reading them later does not go through the camera.
    std::copy(distances, distances + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    // Kept as a pointer, so the parameters must live as long as the context does.
    out.cullingParameters = cullingParameters;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
}

void SetupShadowCulling(Camera& camera, CullResults& results)
{
    // Allocated on first use and refilled on later calls; the context then points at the
    // parameters stored in the same results.
    if (results.shadowCullContext == nullptr)
        results.shadowCullContext = VELKA_NEW(ShadowCullContext, kMemTempAlloc)();
    PrepareShadowCullContext(camera, camera.GetPosition(), results.replacementShader, results.replacementTag,
                             &results.sceneCullingParameters, *results.shadowCullContext);
}

void SetupLightShadowCullingParameters(const ShadowCullContext& context, const SceneCullingParameters& cameraParameters,
                                       const ShadowCasterLight& light, ShadowCasterCullData& record)
{
    record.cullingParameters = cameraParameters;
    AllocateIndexLists(cameraParameters.renderers, record.visibleCasters);
    ShadowCasterCullPlanes planes;
    const bool orthographic = context.camera != nullptr ? context.camera->GetOrthographic() : cameraParameters.isOrthographic;
    // The near factor of 1 leaves near corners in place, while the far factor pulls far corners in
    // to the shadow distance, in line with the far plane of the shadow frustum.
    CalculateShadowCasterCullPlanes(orthographic, context.shadowFrustumPlanes, context.clipToWorld, context.eyePosition, 1.0f,
                                    context.shadowDistanceFraction, light.type, LightVector(light), planes, nullptr);
    SceneCullingParameters& p = record.cullingParameters;
    p.worldToClipMatrix = cameraParameters.worldToClipMatrix;
    p.position = cameraParameters.position;
    if (context.camera != nullptr)
    {
        context.camera->CalculateCustomCullingParameters(p, planes.planes, planes.count);
    }
    else
    {
        // Without a camera the planes are set directly and layer distances are switched off.
        SetCullingPlanes(p, planes.planes, planes.count);
        p.layerCull = kLayerCullNone;
    }
}

void ScheduleShadowCasterCulling(int recordCount, const SceneCullingParameters& cameraParameters, CullResults& results,
                                 const ShadowCasterLight* lights)
{
    const ShadowCullContext* context = results.shadowCullContext;
    if (recordCount <= 0 || cameraParameters.renderPath == kVertexLitPath || context == nullptr || lights == nullptr)
        return;
    // Limits the count to the records that exist; lights must hold at least that many entries.
    recordCount = std::min(recordCount, int(results.shadowCullData.size()));
    JobQueue* queue = GetJobQueue();
    IUmbra* umbra = GetIUmbra();
    // Whether the camera's query succeeds is known only once its jobs ran;
    // the shadow query job reads that flag, the main thread only whether a
    // visibility exists.
    const bool occlusion = umbra != nullptr && results.sceneCullingOutput.umbraVisibility != nullptr;
    // The receiver gathering starts with the first light that gets jobs: the
    // fence is cleared without waiting, so a gathering no light's group
    // depends on could outlive the results.
    bool receiversScheduled = false;
    for (int r = 0; r < recordCount; ++r)
    {
        ShadowCasterCullData& record = results.shadowCullData[size_t(r)];
        const ShadowCasterLight& light = lights[r];
        if (!IsShadowCasterLightValid(light))
            continue;
        SetupLightShadowCullingParameters(*context, cameraParameters, light, record);
        if (CountNonEmptyLists(record.cullingParameters) == 0)
            continue;
        if (occlusion && !receiversScheduled)
        {
            receiversScheduled = true;
            if (queue != nullptr)
                results.shadowJobFence =
                    queue->ScheduleJob(&GatherShadowReceiversJob, &results,
                                       results.sceneCullingJobFence.IsNull() ? queue->GetAnyJobGroupID() : results.sceneCullingJobFence);
            else
                GatherShadowReceiversJob(&results);
        }
        // Created once per record and kept. It must exist before the job blocks are made, since
        // they copy the pointer.
        if (occlusion && record.occlusionQuery == nullptr)
            record.occlusionQuery = umbra->CreateShadowCullContext();
        // Lightmapped casters are left out only on the forward path, and only for a light with
        // mixed lightmapping.
        const bool excludeLightmapped = cameraParameters.renderPath == kForwardPath && light.mixedLightmapped;
        ShadowCasterJobData* jobs[kVisibleListCount];
        const int count = MakeListJobs(*context, record, light, excludeLightmapped, occlusion, false, jobs);
        JobGroupID dependency;
        // Comes after the blocks are made, because the query must be able to switch their
        // occlusion off, and before they are scheduled, because the combine steps free them.
        if (occlusion)
        {
            ShadowQueryJobData* query = VELKA_NEW(ShadowQueryJobData, kMemTempJobAlloc)();
            query->context = record.occlusionQuery;
            query->results = &results;
            query->parameters = &record.cullingParameters;
            query->rayDirection = light.forward;
            query->listCount = count;
            for (int j = 0; j < count; ++j)
                query->lists[j] = jobs[j];
            if (queue != nullptr)
                dependency = queue->ScheduleJob(&ShadowQueryJob, query,
                                                results.shadowJobFence.IsNull() ? queue->GetAnyJobGroupID() : results.shadowJobFence);
            else
                ShadowQueryJob(query);
        }
        // Without occlusion the dependency is null and the ranges can start at once: they filter
        // the full scene lists, not the camera's visible ones.
        ScheduleListJobs(jobs, count, dependency, record);
    }
    // Every light's jobs depend on the receiver gathering: waiting for a
    // light's group covers it.
    results.shadowJobFence = JobGroupID();
}

void ScheduleOffscreenShadowCasterCulling(int first, int end, CullResults& results, const ShadowCasterLight* lights)
{
    const ShadowCullContext* context = results.shadowCullContext;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (context == nullptr || lights == nullptr || quality == nullptr || quality->GetCurrent().shadows == 0)
        return;
    first = std::max(first, 0);
    end = std::min(end, int(results.shadowCullData.size()));
    const SceneCullingParameters& cameraParameters = results.sceneCullingParameters;
    for (int r = first; r < end; ++r)
    {
        ShadowCasterCullData& record = results.shadowCullData[size_t(r)];
        // The light array starts at the first record: with first = 3, record 3 takes lights[0].
        const ShadowCasterLight& light = lights[r - first];
        if (!IsShadowCasterLightValid(light))
            continue;
        SetupLightShadowCullingParameters(*context, cameraParameters, light, record);
        if (CountNonEmptyLists(record.cullingParameters) == 0)
            continue;
        const bool excludeLightmapped = cameraParameters.renderPath == kForwardPath && light.mixedLightmapped;
        ShadowCasterJobData* jobs[kVisibleListCount];
        // No occlusion, but the extra light volume filter is on, so casters outside the point
        // light's sphere or the spot's cone planes are dropped as well.
        const int count = MakeListJobs(*context, record, light, excludeLightmapped, false, true, jobs);
        ScheduleListJobs(jobs, count, results.sceneCullingJobFence, record);
    }
}
