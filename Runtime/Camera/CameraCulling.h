#pragma once
// What a camera asks of the culling machinery while it culls, as one table:
// terrain culling, the occlusion job, culling groups, the renderer update,
// the renderer arrays and LOD data, shadow set-up and the scene culling
// jobs. The defaults cull the renderer scene (its renderer arrays, its
// occlusion data through the occlusion module, the scene culling jobs) and
// have no terrain; the LOD and culling-group entries are filled by the
// camera library's installer. The managed pre-cull call goes through the same
// table (the scripting bridge fills it).
// Threading: set on the main thread at start-up and shutdown; called from
// Camera::CustomCull on the main thread.
// Errors: none; a null entry does nothing.
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Utilities/HookTable.h"

class Camera;
class Shader;

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = -1;
    int cullFlags = 0;
    int umbraDebugFlags = 0;
    int umbraQueryFlags = 0;
};

enum CameraCullFlags
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
};

struct CameraCullingServices
{
    // "FireOnPreCull" of the managed "Camera" class.
    void (*fireOnPreCull)(Camera& camera) = nullptr;
    // Whether a terrain manager is registered.
    bool (*hasTerrainManager)() = nullptr;
    void (*cullTerrains)(Camera& camera, CullResults& results) = nullptr;
    // The scene's occlusion data, or false when it has none.
    bool (*sceneHasOcclusionData)() = nullptr;
    void (*startOcclusionCulling)(CullResults& results) = nullptr;
    void (*processCullingGroups)(int cameraInstanceID, CullResults& results) = nullptr;
    void (*updateRenderers)() = nullptr;
    void (*prepareRendererArrays)(Camera& camera, CullResults& results) = nullptr;
    void (*prepareLODData)(Camera& camera, CullResults& results) = nullptr;
    void (*setupShadowCulling)(Camera& camera, CullResults& results) = nullptr;
    void (*cullScene)(Camera& camera, CullResults& results) = nullptr;
    // The light steps of the scene cull, which the lighting library fills:
    // the camera's active lights (before the visible renderers are final),
    // then the per-renderer forward light lists on the results' fence.
    // Null: no lights, no lists.
    void (*cullCameraLights)(Camera& camera, CullResults& results) = nullptr;
    void (*scheduleForwardLightLists)(Camera& camera, CullResults& results) = nullptr;
};

// The table in force; the defaults are set until someone replaces them.
const CameraCullingServices& GetCameraCullingServices();
void SetCameraCullingServices(const CameraCullingServices& services);
VELKA_HOOK_TABLE_ACCESS(CameraCullingServices, GetCameraCullingServices, SetCameraCullingServices);
// The renderer scene's table.
CameraCullingServices GetDefaultCameraCullingServices();
