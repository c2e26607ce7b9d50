/*
 * Reduces one camera's scene lists to the indices of visible nodes, then turns those indices into
 * draw records and callback lists. PrepareOcclusion has to come before AllocateSceneOutput,
 * because the visibility it creates decides who owns the static list's memory. Occlusion queries,
 * block tests and record building are chained by the fences in CullResults, and CullScene starts
 * the last two and finishes on the main thread. The filters compact index lists in place, so node
 * order survives from the scene list to the final records. Occlusion is optional throughout:
 * clearing useOcclusion sends the static list through the frustum test.
 */
#include "Runtime/Camera/SceneCulling.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Length of both per-range arrays in CullingJobData, so a list must not be split into more blocks
// than this.
constexpr int kMaxCullingJobsPerList = 16;

// A count of zero or less gives null, which FreeIndexList accepts.
int* AllocateIndices(int count)
{
    return count > 0 ? static_cast<int*>(VELKA_MALLOC(kMemTempAlloc, sizeof(int) * size_t(count))) : nullptr;
}

// The list starts with size 0 and room for count entries. It overwrites the old pointer without
// freeing it, so callers free the list first.
void AllocateIndexList(IndexList& list, int count) { list = IndexList(AllocateIndices(count), 0, count); }

// Resetting the list makes a second call harmless, which lets the allocation functions free before
// they allocate.
void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        VELKA_FREE(kMemTempAlloc, list.indices);
    list = IndexList();
}

// Without a queue the work already ran inline, so there is nothing to wait for. Clearing the fence
// lets later waits on it return at once.
void Wait(JobGroupID& fence)
{
    if (!fence.IsNull() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(fence, false);
    fence = JobGroupID();
}

bool PassesMaskAndLOD(const SceneNode& node, const SceneCullingParameters& p) { return NodePassesMaskAndLOD(node, p); }

bool PassesLayerDistance(const SceneNode& node, const AABB& box, const CullingParameters& p)
{
    // The mask keeps the index inside a table of 32 layers.
    const float distance = p.layerCullDistances[node.layer & 31];
    switch (p.layerCull)
    {
    case kLayerCullPlanar:
    {
        // Works on a copy of the far plane, since other jobs read the shared one. The table value
        // replaces the plane's distance term outright, so in planar mode it has to be a plane
        // distance and not a range from the eye, and zero does not mean unlimited here.
        Plane far = p.cullingPlanes[5];
        far.distance = distance;
        return IntersectAABBPlaneBounds(box, &far, 1);
    }
    // Here the value is a radius around the camera position, and zero means no limit. Only the box
    // centre counts: with distance 50, a centre offset by (30, 40, 0) gives 2500 <= 2500 and is
    // kept, however large the box.
    case kLayerCullSpherical: return distance == 0.0f || SqrMagnitude(box.GetCenter() - p.position) <= distance * distance;
    default: return true;
    }
}

// One scene list of one camera as its block jobs see it.
struct CullingJobData
{
    // Borrowed, like output and visible: the caller keeps all three alive and in place until the
    // combine step has run.
    const SceneCullingParameters* parameters;
    const UmbraOcclusionBuffer* occlusionBuffer;
    const SceneCullingOutput* output;
    RendererCullData list;
    int listIndex;
    IndexList* visible;
    int rangeCount;
    JobRange ranges[kMaxCullingJobsPerList];
    // Each block writes only its own slot, so the counts need no lock.
    int survivors[kMaxCullingJobsPerList];
};

// Reads useOcclusion, which OcclusionCombineJob may still clear. The answer is final only after
// the occlusion jobs, so the block jobs depend on their fence.
bool ListUsesOcclusionQuery(const CullingJobData& job)
{
    return job.listIndex == kStaticRenderers && job.output->useOcclusion && job.occlusionBuffer != nullptr;
}

void CullingBlockJob(void* userData, unsigned rangeIndex)
{
    CullingJobData& job = *static_cast<CullingJobData*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    job.survivors[rangeIndex] = 0;
    // The query already produced this list; the combine step filters it.
    if (ListUsesOcclusionQuery(job))
        return;
    const SceneCullingParameters& p = *job.parameters;
    // A window into the shared list's memory that begins at the range's own start, so parallel
    // blocks write to separate parts. The stored values stay indices into the whole node list: in
    // a block starting at 256, a first survivor 300 is written to entry 256 of the shared list.
    IndexList block(job.visible->indices + range.start, 0, range.count);
    IUmbra* umbra = GetIUmbra();
    // Reached by the non-static lists when occlusion is on. Their boxes are tested against the
    // occlusion buffer, and the plane test below is not run for them.
    if (job.output->useOcclusion && job.occlusionBuffer != nullptr && umbra != nullptr)
    {
        FilterNodesByMaskAndLOD(block, p, job.list.nodes, range.start, range.start + range.count);
        umbra->CullIndexedAABBs(job.list.bounds, job.occlusionBuffer, block);
    }
    else
    {
        // The mask and plane tests in one pass: the same survivors as the
        // two filters one after the other, read once.
        int size = 0;
        for (int k = range.start; k < range.start + range.count; ++k)
            if (PassesMaskAndLOD(job.list.nodes[k], p) &&
                IntersectAABBPackedPlanes(job.list.bounds[k], p.packedCullingPlanes, p.packedCullingPlaneVectorCount))
                block.indices[size++] = k;
        block.size = size;
    }
    FilterNodesByLayerDistance(block, p, job.list.nodes, job.list.bounds);
    // Comes last, so the custom test sees only nodes that passed the others. The survivor count is
    // stored after it to include its effect.
    if (p.customCullFunction != nullptr)
        p.customCullFunction(job.list.nodes, job.list.bounds, block, p.customCullUserData);
    job.survivors[rangeIndex] = block.size;
}

// Runs once after all blocks of the list. On the query path the indices are already in the list
// and only mask, LOD and layer distance remain to be tested.
void CullingCombineJob(void* userData)
{
    CullingJobData* job = static_cast<CullingJobData*>(userData);
    IndexList& visible = *job->visible;
    if (ListUsesOcclusionQuery(*job))
    {
        FilterNodesByMaskLODAndDistance(visible, *job->parameters, job->list.nodes, job->list.bounds);
    }
    else
    {
        JoinRangeSurvivors(visible, job->ranges, job->survivors, job->rangeCount);
    }
    // The record belongs to the jobs from scheduling on and ends here, so nothing may use it after
    // this step.
    VELKA_DELETE(job, kMemTempJobAlloc);
}

struct OcclusionQueryJobData
{
    const SceneCullingParameters* parameters;
    SceneCullingOutput* output;
    int jobCount;
    // Slot 0 is borrowed from the output; the others are temporary and are destroyed by the
    // combine step.
    UmbraVisibility* visibilities[kOcclusionQueryJobCount];
    bool failed[kOcclusionQueryJobCount];
};

void OcclusionQueryJob(void* userData, unsigned index)
{
    OcclusionQueryJobData& job = *static_cast<OcclusionQueryJobData*>(userData);
    IUmbra* umbra = GetIUmbra();
    // A failure is only noted in the job's own slot, because the other queries may still be
    // running; the combine step acts on it.
    job.failed[index] = umbra == nullptr || umbra->QueryPortalVisibility(job.visibilities[index], *job.parameters,
                                                                         job.parameters->umbraQueryFlags | 2, int(index), job.jobCount);
}

void OcclusionCombineJob(void* userData)
{
    OcclusionQueryJobData* job = static_cast<OcclusionQueryJobData*>(userData);
    IUmbra* umbra = GetIUmbra();
    // One failed part discards the whole query result, since a list merged from the remaining
    // parts could lack visible objects.
    for (int i = 0; i < job->jobCount; ++i)
        if (job->failed[i])
            job->output->useOcclusion = false;
    // A failed query sends the whole static list through one frustum block:
    // correct, but far slower than the query for large static scenes.
    if (job->output->useOcclusion && umbra != nullptr)
        umbra->MergeVisibility(job->output->visible, job->parameters->umbraTome, job->visibilities, job->jobCount);
    // Starts at 1 because slot 0 belongs to the SceneCullingOutput and is destroyed with the
    // CullResults.
    for (int i = 1; i < job->jobCount; ++i)
        if (umbra != nullptr)
            umbra->DestroyVisibility(job->visibilities[i], true, kMemTempJobAlloc);
    VELKA_DELETE(job, kMemTempJobAlloc);
}

void ProcessOutputJob(void* userData) { ProcessSceneCullingOutput(*static_cast<CullResults*>(userData)); }

// The cast is valid only for objects that report themselves as Renderer. Others yield null and so
// get no "OnWillRenderObject" message.
Renderer* AsRenderer(BaseRenderer* renderer)
{
    return renderer != nullptr && renderer->IsRenderer() ? static_cast<Renderer*>(renderer) : nullptr;
}
} // namespace

// Does not wait for jobs, so they must have finished before the results are destroyed.
CullResults::~CullResults()
{
    IUmbra* umbra = GetIUmbra();
    // Destroyed before the index lists are freed, because it was created over the static list's
    // memory.
    if (sceneCullingOutput.umbraVisibility != nullptr && umbra != nullptr)
        umbra->DestroyVisibility(sceneCullingOutput.umbraVisibility, false, kMemTempAlloc);
    sceneCullingOutput.umbraVisibility = nullptr;
    FreeIndexLists(sceneCullingOutput.visible);
    for (ShadowCasterCullData& record : shadowCullData)
    {
        FreeIndexLists(record.visibleCasters);
        if (record.occlusionQuery != nullptr && umbra != nullptr)
            umbra->DestroyShadowCullContext(record.occlusionQuery);
        record.occlusionQuery = nullptr;
    }
    VELKA_DELETE(shadowCullContext, kMemTempAlloc);
    shadowCullContext = nullptr;
}

// Covers the occlusion, light and shadow fences. The scene culling and output fences are waited
// for in FinishSceneCulling.
void CullResults::SyncAllJobs()
{
    Wait(occlusionJobFence);
    Wait(forwardLightsFence);
    Wait(shadowJobFence);
    for (ShadowCasterCullData& record : shadowCullData)
        Wait(record.cullJobGroup);
}

void CullResults::PrepareOcclusion(const UmbraTome* tome)
{
    activeLights.ClearGroupCounts();
    IUmbra* umbra = GetIUmbra();
    if (tome == nullptr || umbra == nullptr)
    {
        // A null visibility is the signal for the later steps: AllocateSceneOutput then allocates
        // the static list itself, and ScheduleOcclusionQueryJobs turns occlusion off.
        sceneCullingOutput.umbraVisibility = nullptr;
        return;
    }
    FreeIndexList(sceneCullingOutput.visible[kStaticRenderers]);
    // Sized by the static object count of the tome, not by the scene list's renderer count. The
    // visibility receives this memory for its indices, so the list must not be reallocated while
    // the visibility exists.
    AllocateIndexList(sceneCullingOutput.visible[kStaticRenderers], umbra->GetStaticObjectCount(tome));
    sceneCullingOutput.umbraVisibility = umbra->CreateVisibility(tome, sceneCullingOutput.visible[kStaticRenderers].indices, kMemTempAlloc);
}

void CullResults::AllocateSceneOutput(const RendererCullData* lists)
{
    for (int i = 0; i < kVisibleListCount; ++i)
    {
        // PrepareOcclusion already allocated this list and gave its pointer to the visibility;
        // replacing it here would leave that pointer dangling.
        if (i == kStaticRenderers && sceneCullingOutput.umbraVisibility != nullptr)
            continue;
        FreeIndexList(sceneCullingOutput.visible[i]);
        AllocateIndexList(sceneCullingOutput.visible[i], lists[i].rendererCount);
    }
}

// Each list gets room for all its renderers, since all of them may survive. The lists passed in
// must be initialised, because their old memory is freed first.
void AllocateIndexLists(const RendererCullData* lists, IndexList* out)
{
    for (int i = 0; i < kVisibleListCount; ++i)
    {
        FreeIndexList(out[i]);
        AllocateIndexList(out[i], lists[i].rendererCount);
    }
}

void FreeIndexLists(IndexList* lists)
{
    for (int i = 0; i < kVisibleListCount; ++i)
        FreeIndexList(lists[i]);
}

void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int count)
{
    // Clamps to the array size, and a negative count becomes 0. Planar layer culling reads plane 5
    // whatever the count, so it needs at least six planes set.
    count = count < 0 ? 0 : (count > kMaxCullingPlanes ? kMaxCullingPlanes : count);
    for (int i = 0; i < count; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingPlaneCount = count;
    // The box tests read only this packed form. Changing cullingPlanes without repacking would
    // leave the frustum test on the old planes.
    parameters.packedCullingPlaneVectorCount = PackPlanesForSimd(parameters.cullingPlanes, count, parameters.packedCullingPlanes);
}

// Survivors are written from the front of out, not at offset first: with first 256, a surviving
// node 300 lands in entry 0. The list needs room for end - first indices.
void CullNodeRangeByPlanes(IndexList& out, const CullingParameters& parameters, const AABB* bounds, int first, int end)
{
    int size = 0;
    for (int k = first; k < end; ++k)
        if (IntersectAABBPackedPlanes(bounds[k], parameters.packedCullingPlanes, parameters.packedCullingPlaneVectorCount))
            out.indices[size++] = k;
    out.size = size;
}

void FilterNodesByPlanes(IndexList& list, const CullingParameters& parameters, const AABB* bounds)
{
    int size = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int k = list.indices[i];
        // The write position never passes the read position, so compacting in place loses nothing.
        // A list of 4, 7, 9 with node 7 outside becomes 4, 9 with size 2.
        if (IntersectAABBPackedPlanes(bounds[k], parameters.packedCullingPlanes, parameters.packedCullingPlaneVectorCount))
            list.indices[size++] = k;
    }
    list.size = size;
}

void FilterNodesByMaskAndLOD(IndexList& out, const SceneCullingParameters& parameters, const SceneNode* nodes, int first, int end)
{
    int size = 0;
    for (int k = first; k < end; ++k)
        if (PassesMaskAndLOD(nodes[k], parameters))
            out.indices[size++] = k;
    out.size = size;
}

void FilterNodesByLayerDistance(IndexList& list, const CullingParameters& parameters, const SceneNode* nodes, const AABB* bounds)
{
    // Without layer culling the list stays as it is, with no pass over its nodes.
    if (parameters.layerCull == kLayerCullNone)
        return;
    int size = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int k = list.indices[i];
        if (PassesLayerDistance(nodes[k], bounds[k], parameters))
            list.indices[size++] = k;
    }
    list.size = size;
}

void FilterNodesByMaskLODAndDistance(IndexList& list, const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds)
{
    int size = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int k = list.indices[i];
        // Both tests share one pass, so each node is visited once; the distance test is skipped
        // for nodes the mask or LOD already rejects.
        if (PassesMaskAndLOD(nodes[k], parameters) && PassesLayerDistance(nodes[k], bounds[k], parameters))
            list.indices[size++] = k;
    }
    list.size = size;
}

// Decides whether a node may cast a shadow: it needs a renderer with casting on and a layer in the
// mask, and must lie within its layer's cull distance from the eye. Without a context there is no
// distance limit.
bool ShadowCasterFilter(const SceneNode& node, const ShadowCasterFilterSettings& settings, const AABB& box)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || renderer->GetShadowCastingMode() == kShadowCastingOff)
        return false;
    if (settings.excludeLightmapped && renderer->GetLightmapIndex(kStaticLightmap) != kLightmapIndexNone)
        return false;
    if ((settings.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    const ShadowCullContext* context = settings.context;
    if (context == nullptr)
        return true;
    const float distance = context->layerCullDistances[node.layer & 31];
    // Zero means no limit for this layer, in both the spherical and the planar case.
    if (distance == 0.0f)
        return true;
    if (context->layerCullSpherical)
        return SqrMagnitude(box.GetCenter() - context->eyePosition) <= distance * distance;
    // The normal points back towards the eye, so boxes wholly beyond the plane are dropped.
    // Looking along +z with eyePlaneDistance 10 and a layer distance of 50, the limit lies at z =
    // 60, and a box that straddles it is kept.
    const Plane far(-context->viewDirection, context->eyePlaneDistance + distance);
    return IntersectAABBPlaneBounds(box, &far, 1);
}

void JoinRangeSurvivors(IndexList& list, const JobRange* ranges, const int* survivors, int rangeCount)
{
    int size = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const int count = survivors[r];
        // With starts 0, 256, 512 and survivors 100, 0, 30, the first block stays, the last moves
        // from 512 to 100, and the size becomes 130. Ranges must be in ascending order, so a move
        // never overwrites a block not yet handled. Source and target can overlap, as when 100
        // indices move from 256 to 200, hence memmove.
        if (count > 0 && ranges[r].start != size)
            std::memmove(list.indices + size, list.indices + ranges[r].start, sizeof(int) * size_t(count));
        size += count;
    }
    list.size = size;
}

void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilterSettings& settings)
{
    int size = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int k = list.indices[i];
        // Keeps the casters in their original order, as the other in-place filters do.
        if (ShadowCasterFilter(nodes[k], settings, bounds[k]))
            list.indices[size++] = k;
    }
    list.size = size;
}

void ScheduleOcclusionQueryJobs(JobGroupID& fence, const SceneCullingParameters& parameters, SceneCullingOutput& output)
{
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr || output.umbraVisibility == nullptr)
    {
        // The fence is left untouched on this path. Nothing in these steps ever sets useOcclusion
        // to true, so it has to be set beforehand for a query result to count.
        output.useOcclusion = false;
        return;
    }
    JobQueue* queue = GetJobQueue();
    OcclusionQueryJobData* job = VELKA_NEW(OcclusionQueryJobData, kMemTempJobAlloc)();
    job->parameters = &parameters;
    job->output = &output;
    // The three tests together form the condition: no queue, fewer than 3 threads or any debug
    // flag gives a single job. Visibility slots from jobCount upwards are then unused.
    job->jobCount = queue == nullptr || queue->GetThreadCount() < 3 || parameters.umbraDebugFlags != 0 ? 1 : kOcclusionQueryJobCount;
    job->visibilities[0] = output.umbraVisibility;
    // The extra visibilities get no index memory of their own, because MergeVisibility gathers all
    // parts into the output's lists.
    for (int i = 1; i < job->jobCount; ++i)
        job->visibilities[i] = umbra->CreateVisibility(parameters.umbraTome, nullptr, kMemTempJobAlloc);
    if (queue == nullptr)
    {
        for (int i = 0; i < job->jobCount; ++i)
            OcclusionQueryJob(job, unsigned(i));
        // Deletes the job record, so it must come after all queries and be the last use of job.
        OcclusionCombineJob(job);
        fence = JobGroupID();
        return;
    }
    fence = queue->ScheduleJobsForEach(&OcclusionQueryJob, job, uint32_t(job->jobCount), &OcclusionCombineJob, JobGroupID());
}

void ScheduleSceneCullingJobs(JobGroupID& fence, JobGroupID dependency, const SceneCullingParameters& parameters,
                              SceneCullingOutput& output)
{
    IUmbra* umbra = GetIUmbra();
    // Whether the query succeeds is known only once its jobs ran: the block
    // jobs read the flag then, so the main thread never reads it here.
    const UmbraOcclusionBuffer* buffer =
        umbra != nullptr && output.umbraVisibility != nullptr ? umbra->GetOcclusionBuffer(output.umbraVisibility) : nullptr;
    JobQueue* queue = GetJobQueue();
    JobFence combined;
    if (queue != nullptr)
        BeginCombinedFence(combined, kVisibleListCount);
    for (int i = 0; i < kVisibleListCount; ++i)
    {
        const RendererCullData& list = parameters.renderers[i];
        if (list.rendererCount == 0)
        {
            // An empty list gets no job, so its size is set here; otherwise
            // ProcessSceneCullingOutput could read an old count.
            output.visible[i].size = 0;
            continue;
        }
        CullingJobData* job = VELKA_NEW(CullingJobData, kMemTempJobAlloc)();
        job->parameters = &parameters;
        job->occlusionBuffer = buffer;
        job->output = &output;
        job->list = list;
        job->listIndex = i;
        job->visible = &output.visible[i];
        // The query yields one result for the whole static list, so a single block is enough: it
        // returns at once if the query succeeded. If it failed, that block runs the frustum test
        // over all static nodes.
        if (i == kStaticRenderers && buffer != nullptr)
        {
            job->ranges[0] = JobRange{0, list.rendererCount, 1};
            job->rangeCount = 1;
        }
        else
        {
            job->rangeCount = ConfigureJobRanges(job->ranges, list.rendererCount, kMinimumNodesPerCullingJob);
        }
        if (queue == nullptr)
        {
            // Relies on the occlusion queries having run inline before, since the dependency is
            // not waited for here.
            for (int r = 0; r < job->rangeCount; ++r)
                CullingBlockJob(job, unsigned(r));
            CullingCombineJob(job);
            continue;
        }
        // The dependency makes the blocks start only after the occlusion result is final. Once
        // added, the job may finish and delete its record at any time, so job must not be touched
        // afterwards.
        AddJobForEachToCombinedFence(combined, &CullingBlockJob, job, job->rangeCount, dependency, &CullingCombineJob,
                                     dependency.IsNull() ? kJobFlagNoDependency : 0);
    }
    if (queue != nullptr)
        EndCombinedFence(combined);
    fence = combined.id;
}

// The output step reads results.sceneCullingParameters and not this argument, so both must
// describe the same scene lists.
void CullScene(SceneCullingParameters& parameters, Camera& camera, CullResults& results)
{
    parameters.sceneCullingOutput = results.sceneCullingOutput.visible;
    ScheduleSceneCullingJobs(results.sceneCullingJobFence, results.occlusionJobFence, parameters, results.sceneCullingOutput);
    // Scheduled before the light culling below, so records can be built on a worker while the main
    // thread handles lights. A null culling fence means there is nothing to wait for.
    if (JobQueue* queue = GetJobQueue())
        results.processOutputFence = queue->ScheduleJob(
            &ProcessOutputJob, &results, results.sceneCullingJobFence.IsNull() ? queue->GetAnyJobGroupID() : results.sceneCullingJobFence);
    const CameraCullingHooks& services = GetCameraHooks().culling;
    if (parameters.needsLighting && services.cullCameraLights != nullptr)
        services.cullCameraLights(camera, results);
    // Without a queue the lists are already final at this point, and the records must exist before
    // FinishSceneCulling walks them.
    if (GetJobQueue() == nullptr)
        ProcessSceneCullingOutput(results);
    FinishSceneCulling(results, results.willRenderRenderers, results.visibleRenderersByType, camera);
    // Comes after FinishSceneCulling, when the visible records are complete with their transforms.
    if (parameters.needsLighting && services.scheduleForwardLightLists != nullptr)
        services.scheduleForwardLightLists(camera, results);
}

void ProcessSceneCullingOutput(CullResults& results)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Looked up once per type, so the node loop tests a local flag and builds no list for a type
    // without callbacks.
    bool typeHasCallbacks[kRendererTypeCount];
    for (int t = 0; t < kRendererTypeCount; ++t)
        typeHasCallbacks[t] = callbacks.rendererCullCallbacks[t].AnyRegistered();
    const SceneCullingParameters& p = results.sceneCullingParameters;
    for (int i = 0; i < kVisibleListCount; ++i)
    {
        const IndexList& visible = results.sceneCullingOutput.visible[i];
        const SceneNode* nodes = p.renderers[i].nodes;
        // Records are appended and nothing is cleared, so the result lists must be empty when a
        // culling pass starts.
        results.visibleRenderers.reserve(results.visibleRenderers.size() + size_t(visible.size));
        for (int v = 0; v < visible.size; ++v)
        {
            const SceneNode& node = nodes[visible.indices[v]];
            BaseRenderer* renderer = node.renderer;
            // Only collected here, because the message has to be sent from the main thread.
            if (node.needsCullCallback)
                results.willRenderRenderers.push_back(renderer);
            // From the node: the renderer itself is first read when its transform is copied.
            const int type = node.rendererType != SceneNode::kTypeUnknown ? int(node.rendererType) : int(renderer->GetRendererType());
            if (type < kRendererTypeCount && typeHasCallbacks[type])
                results.visibleRenderersByType[type].push_back(renderer);
            float lodFade = 0.0f;
            // A zero mask marks a node outside any LOD group, and its fade stays 0. The index
            // check below also keeps the fade at 0 for a group beyond the block.
            if (node.lodIndexMask != 0 && p.lodData != nullptr)
            {
                const LODDataArray& block = p.lodData[node.lodDataIndex];
                if (node.lodGroupIndex < block.count)
                    lodFade = CalculateLODFade(node.lodGroupIndex, node.lodIndexMask, block.masks, block.fades);
            }
            // The transform record is copied in on the main thread afterwards.
            results.visibleRenderers.resize_uninitialized(results.visibleRenderers.size() + 1);
            // The new record holds undefined memory. A field added to VisibleRenderer must be set
            // here or in FinishSceneCulling, as transformInfo is.
            VisibleRenderer& record = results.visibleRenderers.back();
            record.renderer = renderer;
            record.lodFade = lodFade;
            record.hasOffscreenLights = false;
            record.layer = uint8_t(node.layer & 31);
        }
    }
}

void FinishSceneCulling(CullResults& results, dynamic_array<BaseRenderer*>& willRender, dynamic_array<BaseRenderer*>* byType,
                        Camera& camera)
{
    Wait(results.sceneCullingJobFence);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The index lists are final by now, but the output job may still be reading them, so the
    // handlers must not change them.
    callbacks.cullingOutputReady.Invoke(results.sceneCullingOutput.visible, results.sceneCullingParameters.renderers);
    // That job fills willRender, byType and the visible records, all of which are read below.
    Wait(results.processOutputFence);
    for (int t = 0; t < kRendererTypeCount; ++t)
        callbacks.rendererCullCallbacks[t].Invoke(byType[t].data(), unsigned(byType[t].size()), &camera);

    RendererScene* scene = GetRendererScenePtr();
    // Handlers of the message may run arbitrary code. Holding back additions and removals keeps
    // the collected renderer pointers and node indices usable during the loop.
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(true);
    // Sent before the transforms are fetched, so changes a handler makes to a renderer still reach
    // this camera's records.
    for (BaseRenderer* renderer : willRender)
        if (Renderer* component = AsRenderer(renderer))
            component->SendMessage(kOnWillRenderObject);
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(false);

    // Refreshes a renderer whose transform or bounds are marked dirty first.
    // The renderers lie apart: their dirty flags and transform info are
    // asked for a few renderers ahead, and nearer, once those flags are in,
    // the info the scene holds for some of them.
    const size_t count = results.visibleRenderers.size();
    for (size_t i = 0; i < count; ++i)
    {
        // At i = 10 the loop asks for the object of record 18 and the transform info of record 14,
        // whose object was requested at i = 6. PrefetchTransformInfo reads the object, so
        // kInfoAhead must stay below kAhead.
        constexpr size_t kAhead = 8;
        constexpr size_t kInfoAhead = 4;
        if (i + kAhead < count)
            if (const char* ahead = reinterpret_cast<const char*>(results.visibleRenderers[i + kAhead].renderer))
                for (size_t offset = 0; offset < sizeof(BaseRenderer); offset += 64)
                    __builtin_prefetch(ahead + offset);
        if (i + kInfoAhead < count)
            if (const BaseRenderer* ahead = results.visibleRenderers[i + kInfoAhead].renderer)
                ahead->PrefetchTransformInfo();
        VisibleRenderer& visible = results.visibleRenderers[i];
        // The renderer is used without a null test because the mask and LOD filter already dropped
        // nodes that have none.
        visible.transformInfo = visible.renderer->GetTransformInfo();
    }
}
