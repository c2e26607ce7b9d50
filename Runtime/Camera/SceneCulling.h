#pragma once
// Scene culling: one camera's five scene lists tested in parallel block jobs
// (layer mask and LOD, frustum or occlusion, per-layer distance, an optional
// custom test), compacted in range order, then turned into the
// visible-renderer records, the "will render" list and the per-type lists,
// with the culling-output and per-type callbacks and "OnWillRenderObject".
// Threading: scheduling, FinishSceneCulling and the callbacks on the main
// thread; block, combine, occlusion and output jobs on workers, each writing
// only its own range or records. The main thread changes nothing the jobs
// read until it waited for them. Without a job queue everything runs inline
// on the calling thread, in the same order.
// Ownership: index lists, job records and visibilities come from the
// temporary allocators and die with the CullResults (records with their
// combine step).
// Errors: none reported; a failed occlusion query makes the static list fall
// back to a frustum test.
#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneNode.h"

class AABB;
class Camera;
class Plane;
struct JobRange;
struct ShadowCullContext;

// Nodes per block job at least; a list is split into at most 16 blocks.
inline constexpr int kMinimumNodesPerCullingJob = 256;
// Occlusion queries run in this many jobs once the queue has 3 workers.
inline constexpr int kOcclusionQueryJobCount = 6;

void AllocateIndexLists(const RendererCullData* lists, IndexList* out);
void FreeIndexLists(IndexList* lists);
void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int count);

void ScheduleOcclusionQueryJobs(JobGroupID& fence, const SceneCullingParameters& parameters, SceneCullingOutput& output);
void ScheduleSceneCullingJobs(JobGroupID& fence, JobGroupID dependency, const SceneCullingParameters& parameters,
                              SceneCullingOutput& output);
void CullScene(SceneCullingParameters& parameters, Camera& camera, CullResults& results);
void ProcessSceneCullingOutput(CullResults& results);
void FinishSceneCulling(CullResults& results, dynamic_array<BaseRenderer*>& willRender, dynamic_array<BaseRenderer*>* byType,
                        Camera& camera);

// The node filters, shared with shadow-caster culling. Each keeps the
// survivors in order at the front of the list it is given and stores their
// count in its size.
// Every node of [first, end) whose box is not fully outside a culling plane.
void CullNodeRangeByPlanes(IndexList& out, const CullingParameters& parameters, const AABB* bounds, int first, int end);
void FilterNodesByPlanes(IndexList& list, const CullingParameters& parameters, const AABB* bounds);
// The node is in the mask, has a renderer, is not being removed and is
// drawn by its LOD group (only the low 8 bits of its LOD mask count).
// Inline: the per-node loops of scene and shadow-caster culling call it.
inline bool NodePassesMaskAndLOD(const SceneNode& node, const SceneCullingParameters& p)
{
    if ((p.cullingMask & (1u << (node.layer & 31))) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    const uint32_t lodBits = node.lodIndexMask & 0xFFu;
    if (node.lodIndexMask == 0)
        return true;
    if (lodBits == 0 || p.lodData == nullptr)
        return false;
    const LODDataArray& block = p.lodData[node.lodDataIndex];
    if (node.lodGroupIndex >= block.count || block.masks == nullptr)
        return false;
    return (block.masks[node.lodGroupIndex] & lodBits) != 0;
}
// Every node of [first, end) that passes NodePassesMaskAndLOD.
void FilterNodesByMaskAndLOD(IndexList& out, const SceneCullingParameters& parameters, const SceneNode* nodes, int first, int end);
void FilterNodesByLayerDistance(IndexList& list, const CullingParameters& parameters, const SceneNode* nodes, const AABB* bounds);
void FilterNodesByMaskLODAndDistance(IndexList& list, const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds);
// The combine step of the block jobs: each range's survivors, kept at its
// start, moved together at the front of the list in range order; the list's
// size becomes their total.
void JoinRangeSurvivors(IndexList& list, const JobRange* ranges, const int* survivors, int rangeCount);

struct ShadowCasterFilterSettings
{
    const ShadowCullContext* context = nullptr;
    bool excludeLightmapped = false;
    uint32_t cullingMask = 0;
};
bool ShadowCasterFilter(const SceneNode& node, const ShadowCasterFilterSettings& settings, const AABB& box);
void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilterSettings& settings);
