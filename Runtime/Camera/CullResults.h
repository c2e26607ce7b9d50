#pragma once
// The culling output of one camera: the visible node indices per scene list,
// the visible-renderer records the render loops draw, the per-type renderer
// lists of the culling callbacks, the camera's lights, the per-renderer
// light lists and the shadow culling records, with the job fences that guard
// each of them.
// Threading: jobs fill their own ranges; the main thread reads or frees
// nothing before it waited for the matching fence.
// Ownership: every array and list belongs to the results and dies with them
// within the frame: kMemTempAlloc for what only the main thread frees,
// kMemTempJobAlloc where a worker may free it. `umbraVisibility` and
// `shadowCullContext` are owned; the construction and destruction steps that
// allocate and release them are part of scene culling.
#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"

class BaseRenderer;
class Shader;
struct ShadowCullContext;
struct UmbraVisibility;
struct UmbraShadowCullContext;
struct UmbraTome;

// Renderer types 0-10 each get a visible list and a callback array.
inline constexpr int kRendererTypeCount = 11;

// The visible lists of one camera, then its occlusion state.
struct SceneCullingOutput
{
    IndexList visible[kVisibleListCount];
    bool useOcclusion = false;
    UmbraVisibility* umbraVisibility = nullptr; // owned
};

// One shadow-casting light's caster culling.
struct ShadowCasterCullData
{
    int lightIndex = 0; // into the camera's ActiveLights
    IndexList visibleCasters[kVisibleListCount];
    JobGroupID cullJobGroup;
    SceneCullingParameters cullingParameters;         // the light's own
    UmbraShadowCullContext* occlusionQuery = nullptr; // owned; null without occlusion
};

// A per-renderer light: an index into ActiveLights and its importance.
struct ForwardLightEntry
{
    int lightIndex;
    float importance;
};

struct CullResults
{
    JobGroupID occlusionJobFence;
    JobGroupID sceneCullingJobFence;
    SceneCullingOutput sceneCullingOutput;
    JobGroupID processOutputFence;
    dynamic_array<VisibleRenderer> visibleRenderers{kMemTempJobAlloc};
    dynamic_array<BaseRenderer*> willRenderRenderers{kMemTempJobAlloc};
    dynamic_array<BaseRenderer*> visibleRenderersByType[kRendererTypeCount];
    ActiveLights activeLights{kMemTempAlloc};
    dynamic_array<AABB> lightBounds{kMemTempAlloc};
    JobGroupID forwardLightsFence;
    dynamic_array<ForwardLightEntry> forwardLights{kMemTempJobAlloc};
    dynamic_array<int> forwardLightOffsets{kMemTempJobAlloc};
    dynamic_array<ShadowCasterCullData> shadowCullData{kMemTempAlloc};
    SceneCullingParameters sceneCullingParameters;
    dynamic_array<LODDataArray> lodDataArrays{kMemTempAlloc};
    dynamic_array<uint8_t> terrainLodMasks{kMemTempAlloc};
    dynamic_array<float> terrainLodFades{kMemTempAlloc};
    // The terrains' tree entries (the tree culling list) of this cull.
    dynamic_array<SceneNode> treeSceneNodes{kMemTempAlloc};
    dynamic_array<AABB> treeBounds{kMemTempAlloc};
    ShadowCullContext* shadowCullContext = nullptr; // owned
    JobGroupID shadowJobFence;
    dynamic_array<int> shadowReceiverIndices{kMemTempJobAlloc};
    dynamic_array<Vector3f> shadowReceiverBounds{kMemTempJobAlloc}; // min, max per node
    Shader* replacementShader = nullptr;
    int replacementTag = -1;
    bool isValid = false;
    bool afterRenderStepDone = false; // set by the first camera render of these results

    CullResults()
    {
        // Made with the array default, then moved to the job allocator: a
        // worker's follow-up job frees them.
        for (dynamic_array<BaseRenderer*>& list : visibleRenderersByType)
            list.set_memory_label(kMemTempJobAlloc);
    }
    // Frees what culling allocated; waits for nothing (SyncAllJobs first).
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for the occlusion, light-list and shadow jobs that were started.
    void SyncAllJobs();
    // With a tome: list 0 sized for its static objects and the camera's
    // visibility over it; without: no visibility.
    void PrepareOcclusion(const UmbraTome* tome);
    // Lists 1-4, and list 0 when PrepareOcclusion made none.
    void AllocateSceneOutput(const RendererCullData* lists);
};
