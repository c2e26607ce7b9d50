#pragma once
// What the camera library asks of subsystems above it, as one table with
// groups: the frame's and the render manager's steps at the top, then what
// a camera's render and its render loops ask (renderLoop, renderLoopLights),
// what a camera's cull asks (culling), the director component's animation
// graphs (director), the forward light lists' light answers (forwardLights)
// and the culling groups' scripting side (cullingGroupScripting). A null
// entry does what its comment says; with every entry null a camera still
// clears and draws its renderers with unlit passes.
// The culling group starts with the renderer scene's own steps (its renderer
// arrays with both one-frame renderer lists, its occlusion data, culling
// groups, LOD data and the scene culling jobs); tests swap them for fakes.
// The camera's installer (CameraHookRows in Runtime/Camera/Wiring/) fills
// the loading library's per-frame renderer update, the entries of lower
// libraries the camera answers and the render loop's services the camera and
// texture libraries answer in the player; the player's wiring calls it with
// every other one.
// Threading: the table is set on the main thread at start-up and shutdown,
// while the threads that read it are not running.
// Errors: none; a null entry does what its comment says.
#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class AABB;
class BaseRenderer;
class Camera;
class CommandBufferEventLists;
class DirectorPlayer;
namespace director
{
class Playable;
}
using Playable = director::Playable;
class Light;
class Object;
class PlayerGraph;
class RenderTexture;
struct ActiveLight;
struct CullResults;
struct ColorRGBAf;
struct CullingGroupEvent;
struct ForwardLightParams;
struct ForwardLightRecord;
struct ForwardShadowLight;
struct LightShadowState;
struct DeferredLightState;
struct DeferredReflectionProbe;
class Texture;
class Matrix4x4f;
class MinMaxAABB;
struct ReflectionProbeShaderValues;
struct RenderLoop;
struct RendererScenePVSSource;
struct ShadowMapJobData;
struct ScriptingObject;
struct SphericalHarmonicsL2;
struct TempRenderTextureDesc;
struct Vector3f;
struct Vector4f;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{
class Material;
}

// What a camera's render and its render loops ask: script calls, the GUI
// and post layers, the skybox, render textures and their temporary pool,
// image filters, command-buffer events, queue renderers, the deferred loops
// and the realtime-GI step.
struct CameraRenderLoopHooks
{
    // Managed "FireOnPreRender" / "FireOnPostRender" of "Camera" (null: none).
    void (*fireOnPreRender)(Camera& camera) = nullptr;
    void (*fireOnPostRender)(Camera& camera) = nullptr;
    // Lens flares and "OnRenderObject" callbacks (null: none).
    void (*renderPostLayers)(Camera& camera) = nullptr;
    // The camera's enabled GUI layer (null: none).
    void (*renderGUILayer)(Camera& camera) = nullptr;
    // The scene's skybox material (the render settings'), asked when the
    // camera has no enabled Skybox component with a material (null: none).
    // Filled with drawSkybox: a material without its drawing leaves the
    // colour of a skybox camera uncleared.
    Velka::Material* (*getSkyboxMaterial)(Camera& camera) = nullptr;
    // Draws the skybox material for the camera (null: nothing drawn).
    void (*drawSkybox)(Camera& camera, Velka::Material& material) = nullptr;
    // The realtime-GI runtime's after-camera step (null: no runtime).
    void (*afterCameraRender)(Camera& camera) = nullptr;
    // The canvas UI's two steps before a standalone render: its canvases
    // brought up to date, then their geometry handed to the camera (null:
    // no canvases).
    void (*updateCanvasesForStandaloneRender)(Camera& camera) = nullptr;
    void (*emitCanvasGeometryForStandaloneRender)(Camera& camera) = nullptr;

    // Render textures. Render textures are enabled (null: false).
    bool (*renderTexturesEnabled)() = nullptr;
    // The resolved target texture of the camera (null: none).
    RenderTexture* (*resolveTargetTexture)(const Camera& camera) = nullptr;
    // Creates the texture when it is not yet; false when it cannot be.
    bool (*createRenderTexture)(RenderTexture& texture) = nullptr;
    // Activates the texture's colour and depth surfaces, or the back
    // buffer for null (null entry: nothing).
    void (*setActiveRenderTexture)(RenderTexture* texture) = nullptr;
    RenderTexture* (*getActiveRenderTexture)() = nullptr;
    RenderSurfaceHandle (*getColorSurface)(RenderTexture& texture) = nullptr;
    RenderSurfaceHandle (*getDepthSurface)(RenderTexture& texture) = nullptr;
    int (*getAntiAliasing)(RenderTexture& texture) = nullptr;
    // The temporary pool (null: no texture, so the passes needing one are skipped).
    RenderTexture* (*getTempBuffer)(const TempRenderTextureDesc& desc) = nullptr;
    void (*releaseTempBuffer)(RenderTexture* texture) = nullptr;
    // Names it and sets point filtering (null: nothing).
    void (*prepareDepthTexture)(RenderTexture& texture, const char* name) = nullptr;
    // Binds the texture to a global texture property of the context.
    void (*setGlobalTexture)(Corvex::ShaderPassContext& context, const char* name, RenderTexture& texture) = nullptr;
    // Copies the target texture into a filter target that the camera does
    // not fully clear (null: nothing).
    void (*blitCopy)(RenderTexture& source, RenderTexture& destination) = nullptr;
    // Copies the screen rectangle into the texture (grab, then the vertical
    // texel fix-up; null: nothing).
    void (*grabPixels)(RenderTexture& texture, int x, int y, int width, int height) = nullptr;
    void (*getTextureSize)(RenderTexture& texture, int* width, int* height) = nullptr;

    // The loop's image-filter set (null entries: an empty set).
    bool (*hasImageFilters)(RenderLoop& loop) = nullptr;
    bool (*hasOpaqueImageFilters)(RenderLoop& loop) = nullptr;
    void (*prepareImageFilterTargets)(RenderLoop& loop, bool needsRT, bool hdr, int samples) = nullptr;
    RenderTexture* (*getImageFilterTarget)(RenderLoop& loop, int index) = nullptr;
    // The texture the filters read for needsRT (opaque only: the opaque filters').
    RenderTexture* (*getImageFilterTexture)(RenderLoop& loop, bool needsRT, bool opaqueOnly) = nullptr;
    void (*runImageFilters)(RenderLoop& loop, RenderTexture* target, bool needsRT, bool opaqueOnly, bool usesScreen, bool hdr) = nullptr;

    // The camera's command buffers of one event (null: none).
    void (*executeCommandBuffers)(Camera& camera, int event, Corvex::ShaderPassContext& context) = nullptr;
    // Every command buffer of the camera and of the results' lights
    // finishes its render (null: nothing).
    void (*finishCommandBuffers)(Camera& camera, CullResults* results) = nullptr;
    // The results' after-render step, run once per results (null: nothing).
    void (*afterCullResultsRender)(CullResults& results) = nullptr;
    // Deletes the camera's one-frame renderers (null: it has none).
    void (*clearIntermediateRenderers)(Camera& camera) = nullptr;
    // The render manager's queue renderers with queue in [fromQueue, toQueue]
    // (null: none).
    void (*callQueueRenderers)(int fromQueue, int toQueue, CullResults& results, Corvex::ShaderPassContext& context) = nullptr;

    // The deferred-shading (3) and light pre-pass (2) loops: draw the opaque
    // entries, append what they cannot draw to leftovers, and hand back their
    // depth and depth-normals textures (null: the camera takes the forward
    // path).
    void (*renderDeferredLoop)(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, dynamic_array<RenderQueueEntry>& leftovers,
                               RenderTexture** depth, RenderTexture** depthNormals, bool* depthWasCopied) = nullptr;
    void (*renderPrePassLoop)(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, dynamic_array<RenderQueueEntry>& leftovers,
                              RenderTexture** depth, RenderTexture** depthNormals, bool* depthWasCopied) = nullptr;
};

// The per-object light set-up of the render loops, which the lighting
// library fills.
struct CameraRenderLoopLightHooks
{
    // Fills the object's record from the lights the results list for the
    // visible renderer (null: no lights, the ambient harmonics only).
    void (*buildObjectLightSet)(const CullResults& results, int visibleRendererIndex, const ForwardLightParams& params,
                                ForwardLightRecord& out) = nullptr;
    // Main light, vertex lights and fades of a base pass (null: nothing).
    void (*setupForwardBaseLights)(const ForwardLightRecord& record, Corvex::ShaderPassContext& context) = nullptr;
    // One additive light with its fade (null: nothing).
    void (*setupForwardAddLight)(const ActiveLight& light, float fade, Corvex::ShaderPassContext& context) = nullptr;
    // Vertex lights of vertex-lit passes (null: nothing).
    void (*setupVertexLights)(int count, const ActiveLight* const* lights, Corvex::ShaderPassContext& context) = nullptr;
    // Unlit passes: no vertex lights (null: nothing).
    void (*setupNoLights)(Corvex::ShaderPassContext& context) = nullptr;
    // The render settings' ambient set-up and harmonics (null: nothing, zero).
    void (*setupAmbient)() = nullptr;
    void (*getAmbientSH)(float out[27]) = nullptr;
    // The render settings' sun: its final colour and the world direction of
    // its local (0, 0, -1); false without a sun (null: none).
    bool (*getSun)(ColorRGBAf& color, Vector3f& direction) = nullptr;
    // A lightmap of that index exists with a colour texture (null: no
    // lightmaps); the lightmap settings hold them.
    bool (*hasLightmap)(int index) = nullptr;
    // A renderer's lightmap keywords into the context and its baked and
    // realtime lightmap textures into the device's built-in slots, by its
    // two indices (null: nothing is bound).
    void (*setupLightmaps)(uint16_t bakedIndex, uint16_t realtimeIndex, Corvex::ShaderPassContext& context) = nullptr;
    // The renderer's two reflection probes and their blend for its world
    // bounds (null: no probe values are bound).
    void (*getRendererReflectionProbeData)(const BaseRenderer& renderer, const AABB& worldBounds,
                                           ReflectionProbeShaderValues& out) = nullptr;
    // The reflection probes for the deferred reflections pass and the
    // default reflection the sky takes (null: no probes, the black cube).
    void (*getDeferredReflectionProbes)(std::vector<DeferredReflectionProbe>& probes, DeferredReflectionProbe& sky) = nullptr;
};

// What a camera asks while it culls (Camera::CustomCull): terrain culling,
// the occlusion job, culling groups, the renderer update, the renderer
// arrays and LOD data, shadow set-up, the scene culling jobs and the light
// steps. Null: that step does nothing.
struct CameraCullingHooks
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

// The director component's graphs, which belong to the animation subsystem.
using DirectorProcessCallback = void (*)(DirectorPlayer& owner, void* userData);
struct CameraDirectorHooks
{
    // The director manager's process pass, which walks the component's
    // roots and calls the visitor; null: nothing to list.
    DirectorProcessCallback processPass = nullptr;
    // A new graph (under kMemDirector); null: no graph is made.
    PlayerGraph* (*createPlayerGraph)() = nullptr;
    // DirectorManager::RemovePlayerComponent; null: nothing to tell.
    void (*removePlayerComponent)(DirectorPlayer& component) = nullptr;
    // The native playable of a script's playable; null: none (as for a null one).
    Playable* (*playableFromScript)(ScriptingObject* playable) = nullptr;
};

// What the forward light lists need of a light beyond its ActiveLight
// record, and the light-probe availability of the lightmap settings. Null:
// no shadows, no spot-frustum test (the box test alone), no probes.
struct CameraForwardLightHooks
{
    bool (*lightCastsShadows)(const Light& light) = nullptr;
    // The cotangent of the half spot angle and the world-to-local matrix without scale.
    void (*getSpotLightProjection)(const Light& light, float& cotangent, Matrix4x4f& worldToLocal) = nullptr;
    bool (*hasTetrahedralizedLightProbes)() = nullptr;
    bool (*hasLightProbes)() = nullptr;
};

// What the scripting side does for culling groups; each null entry does
// nothing (no events, pins read as given).
struct CameraCullingGroupHooks
{
    // "CullingGroup.SendEvents" of the wrapper with the events.
    void (*sendEvents)(uint32_t scriptHandle, const CullingGroupEvent* events, int count) = nullptr;
    // The pinned array's current data and element count.
    bool (*readPinnedSpheres)(uint32_t pinHandle, const Vector4f*& data, int& length) = nullptr;
    void (*releasePin)(uint32_t pinHandle) = nullptr;
    void (*releaseScriptHandle)(uint32_t scriptHandle) = nullptr;
};

// What the shadow-map set-up needs of a light: its placement and shadow
// settings (Runtime/Camera/ShadowReceivers.h); false or null: no shadow map.
struct CameraShadowHooks
{
    bool (*getLightShadowState)(const Light& light, LightShadowState& out) = nullptr;
    // The light's command buffers of a light event, 0 to 3 (null: none).
    void (*executeLightCommandBuffers)(Light& light, int event, Corvex::ShaderPassContext& context) = nullptr;
    // The light's instance ID, the key of the camera's shadow-map cache
    // (null: 0, every light shares one entry).
    int (*getLightInstanceID)(const Light& light) = nullptr;
    // Whether the light has any command buffer (null: it may have some).
    bool (*lightHasCommandBuffers)(const Light& light) = nullptr;
};

// The forward loop's shadow maps, one light at a time, which the shadow
// library answers (Runtime/Camera/Shadows/ForwardShadowMaps.h).
struct CameraForwardShadowHooks
{
    // Culls the light's casters within the receivers' bounds and starts its
    // map's set-up (null: no map).
    ShadowMapJobData* (*prepareShadowMap)(CullResults& results, const ActiveLight& light, const MinMaxAABB& receivers) = nullptr;
    // Renders the light's map, or takes the cached one, and resolves the
    // screen-space mask where the light has one (null: nothing).
    void (*renderShadowLight)(RenderLoop& loop, ForwardShadowLight& shadow, bool soft, const MinMaxAABB& receivers,
                              Corvex::ShaderPassContext& context) = nullptr;
    // Hands the light's caster-culling result back (null: nothing).
    void (*releaseShadowCasterData)(ForwardShadowLight& light) = nullptr;
};

// What the deferred loops' lighting needs of lights and the render
// settings (Runtime/Camera/Deferred/DeferredLights.h). Null: the light is
// skipped, every layer is lit alike, no default cookie.
struct CameraDeferredLightHooks
{
    bool (*getDeferredLightState)(const Light& light, DeferredLightState& out) = nullptr;
    // The AND of the culling masks of the light manager's lights whose
    // mask is not 0 (all ones when there is none).
    uint32_t (*getCombinedLightCullingMask)() = nullptr;
    Texture* (*getDefaultSpotCookie)() = nullptr;
};

struct CameraHooks
{
    // Before the per-frame renderer update: the particle module's.
    void (*preUpdateAllRenderers)() = nullptr;
    // The screen manager's current size; null answers 0 x 0.
    void (*getScreenSize)(int* width, int* height) = nullptr;
    // The number of displays; null answers 1 (the main display).
    int (*getDisplayCount)() = nullptr;
    // A display's rendering size; false when it does not exist (null: none).
    bool (*getDisplaySize)(int index, int* width, int* height) = nullptr;

    // The camera's render of culled results (null: culling only).
    void (*renderCamera)(Camera& camera, CullResults& results, Corvex::ShaderPassContext& context, int renderFlags) = nullptr;
    // Stereo for this camera (null: off), and its render of both eyes.
    bool (*getStereoEnabled)(const Camera& camera) = nullptr;
    void (*renderStereo)(Camera& camera, int renderFlags) = nullptr;
    // Between the two camera loops: the realtime reflection probes.
    void (*updateRealtimeReflectionProbes)() = nullptr;
    // A behaviour's render-object entry (its start first, then "OnRenderObject").
    void (*invokeRenderObject)(Object& behaviour) = nullptr;
    // The render settings' fog factor at a distance (null: no fog).
    float (*calcFogFactor)(float distance) = nullptr;
    // The lightmap settings' decode vectors (null: the no-lightmap values).
    void (*getLightmapDecodeValues)(Vector4f& staticDecode, Vector4f& dynamicDecode) = nullptr;
    // Interpolated and stored probes (null: none; the helper answers false).
    bool (*getInterpolatedLightProbe)(const Vector3f& position, int& lastTetIndex, SphericalHarmonicsL2& out) = nullptr;
    bool (*getLightProbe)(int index, SphericalHarmonicsL2& out) = nullptr;
    // A shader variant collection's warm-up (null: nothing to warm).
    void (*warmUpShaderVariantCollection)(Object& collection) = nullptr;
    // Shadows are supported and on in the quality level, with a shadow
    // distance above 0 when asked (null: no shadows).
    bool (*areShadowsEnabled)(bool requireDistance) = nullptr;
    // The loaded scene's precomputed visibility: the scene settings' tome
    // and object list; false when there is none (null: none).
    bool (*getScenePVS)(RendererScenePVSSource& out) = nullptr;

    CameraRenderLoopHooks renderLoop;
    CameraRenderLoopLightHooks renderLoopLights;
    CameraCullingHooks culling;
    CameraDirectorHooks director;
    CameraForwardLightHooks forwardLights;
    CameraCullingGroupHooks cullingGroupScripting;
    CameraShadowHooks shadows;
    CameraForwardShadowHooks forwardShadows;
    CameraDeferredLightHooks deferredLights;
};

inline constexpr HookEntry kCameraHookEntries[] = {
    VELKA_HOOK(CameraHooks, preUpdateAllRenderers),
    VELKA_HOOK(CameraHooks, getScreenSize),
    VELKA_HOOK(CameraHooks, getDisplayCount),
    VELKA_HOOK(CameraHooks, getDisplaySize),
    VELKA_HOOK(CameraHooks, renderCamera),
    VELKA_HOOK(CameraHooks, getStereoEnabled),
    VELKA_HOOK(CameraHooks, renderStereo),
    VELKA_HOOK(CameraHooks, updateRealtimeReflectionProbes),
    VELKA_HOOK(CameraHooks, invokeRenderObject),
    VELKA_HOOK(CameraHooks, calcFogFactor),
    VELKA_HOOK(CameraHooks, getLightmapDecodeValues),
    VELKA_HOOK(CameraHooks, getInterpolatedLightProbe),
    VELKA_HOOK(CameraHooks, getLightProbe),
    VELKA_HOOK(CameraHooks, warmUpShaderVariantCollection),
    VELKA_HOOK(CameraHooks, areShadowsEnabled),
    VELKA_HOOK(CameraHooks, getScenePVS),

    VELKA_HOOK(CameraHooks, renderLoop.fireOnPreRender),
    VELKA_HOOK(CameraHooks, renderLoop.fireOnPostRender),
    VELKA_HOOK(CameraHooks, renderLoop.renderPostLayers),
    VELKA_HOOK(CameraHooks, renderLoop.renderGUILayer),
    VELKA_HOOK(CameraHooks, renderLoop.getSkyboxMaterial),
    VELKA_HOOK(CameraHooks, renderLoop.drawSkybox),
    VELKA_HOOK(CameraHooks, renderLoop.afterCameraRender),
    VELKA_HOOK(CameraHooks, renderLoop.updateCanvasesForStandaloneRender),
    VELKA_HOOK(CameraHooks, renderLoop.emitCanvasGeometryForStandaloneRender),
    VELKA_HOOK(CameraHooks, renderLoop.renderTexturesEnabled),
    VELKA_HOOK(CameraHooks, renderLoop.resolveTargetTexture),
    VELKA_HOOK(CameraHooks, renderLoop.createRenderTexture),
    VELKA_HOOK(CameraHooks, renderLoop.setActiveRenderTexture),
    VELKA_HOOK(CameraHooks, renderLoop.getActiveRenderTexture),
    VELKA_HOOK(CameraHooks, renderLoop.getColorSurface),
    VELKA_HOOK(CameraHooks, renderLoop.getDepthSurface),
    VELKA_HOOK(CameraHooks, renderLoop.getAntiAliasing),
    VELKA_HOOK(CameraHooks, renderLoop.getTempBuffer),
    VELKA_HOOK(CameraHooks, renderLoop.releaseTempBuffer),
    VELKA_HOOK(CameraHooks, renderLoop.prepareDepthTexture),
    VELKA_HOOK(CameraHooks, renderLoop.setGlobalTexture),
    VELKA_HOOK(CameraHooks, renderLoop.blitCopy),
    VELKA_HOOK(CameraHooks, renderLoop.grabPixels),
    VELKA_HOOK(CameraHooks, renderLoop.getTextureSize),
    VELKA_HOOK(CameraHooks, renderLoop.hasImageFilters),
    VELKA_HOOK(CameraHooks, renderLoop.hasOpaqueImageFilters),
    VELKA_HOOK(CameraHooks, renderLoop.prepareImageFilterTargets),
    VELKA_HOOK(CameraHooks, renderLoop.getImageFilterTarget),
    VELKA_HOOK(CameraHooks, renderLoop.getImageFilterTexture),
    VELKA_HOOK(CameraHooks, renderLoop.runImageFilters),
    VELKA_HOOK(CameraHooks, renderLoop.executeCommandBuffers),
    VELKA_HOOK(CameraHooks, renderLoop.finishCommandBuffers),
    VELKA_RESERVED_HOOK(CameraHooks, renderLoop.afterCullResultsRender, OcclusionCulling),
    VELKA_HOOK(CameraHooks, renderLoop.clearIntermediateRenderers),
    VELKA_HOOK(CameraHooks, renderLoop.callQueueRenderers),
    VELKA_HOOK(CameraHooks, renderLoop.renderDeferredLoop),
    VELKA_HOOK(CameraHooks, renderLoop.renderPrePassLoop),

    VELKA_HOOK(CameraHooks, renderLoopLights.buildObjectLightSet),
    VELKA_HOOK(CameraHooks, renderLoopLights.setupForwardBaseLights),
    VELKA_HOOK(CameraHooks, renderLoopLights.setupForwardAddLight),
    VELKA_HOOK(CameraHooks, renderLoopLights.setupVertexLights),
    VELKA_HOOK(CameraHooks, renderLoopLights.setupNoLights),
    VELKA_HOOK(CameraHooks, renderLoopLights.setupAmbient),
    VELKA_HOOK(CameraHooks, renderLoopLights.getAmbientSH),
    VELKA_HOOK(CameraHooks, renderLoopLights.getSun),
    VELKA_HOOK(CameraHooks, renderLoopLights.hasLightmap),
    VELKA_HOOK(CameraHooks, renderLoopLights.setupLightmaps),
    VELKA_HOOK(CameraHooks, renderLoopLights.getRendererReflectionProbeData),
    VELKA_HOOK(CameraHooks, renderLoopLights.getDeferredReflectionProbes),

    VELKA_HOOK(CameraHooks, culling.fireOnPreCull),
    VELKA_HOOK(CameraHooks, culling.hasTerrainManager),
    VELKA_HOOK(CameraHooks, culling.cullTerrains),
    VELKA_HOOK(CameraHooks, culling.sceneHasOcclusionData),
    VELKA_HOOK(CameraHooks, culling.startOcclusionCulling),
    VELKA_HOOK(CameraHooks, culling.processCullingGroups),
    VELKA_HOOK(CameraHooks, culling.updateRenderers),
    VELKA_HOOK(CameraHooks, culling.prepareRendererArrays),
    VELKA_HOOK(CameraHooks, culling.prepareLODData),
    VELKA_HOOK(CameraHooks, culling.setupShadowCulling),
    VELKA_HOOK(CameraHooks, culling.cullScene),
    VELKA_HOOK(CameraHooks, culling.cullCameraLights),
    VELKA_HOOK(CameraHooks, culling.scheduleForwardLightLists),

    VELKA_HOOK(CameraHooks, director.processPass),
    VELKA_HOOK(CameraHooks, director.createPlayerGraph),
    VELKA_HOOK(CameraHooks, director.removePlayerComponent),
    VELKA_HOOK(CameraHooks, director.playableFromScript),

    VELKA_HOOK(CameraHooks, forwardLights.lightCastsShadows),
    VELKA_HOOK(CameraHooks, forwardLights.getSpotLightProjection),
    VELKA_HOOK(CameraHooks, forwardLights.hasTetrahedralizedLightProbes),
    VELKA_HOOK(CameraHooks, forwardLights.hasLightProbes),

    VELKA_HOOK(CameraHooks, cullingGroupScripting.sendEvents),
    VELKA_HOOK(CameraHooks, cullingGroupScripting.readPinnedSpheres),
    VELKA_HOOK(CameraHooks, cullingGroupScripting.releasePin),
    VELKA_HOOK(CameraHooks, cullingGroupScripting.releaseScriptHandle),

    VELKA_HOOK(CameraHooks, shadows.getLightShadowState),
    VELKA_HOOK(CameraHooks, shadows.executeLightCommandBuffers),
    VELKA_HOOK(CameraHooks, shadows.getLightInstanceID),
    VELKA_HOOK(CameraHooks, shadows.lightHasCommandBuffers),

    VELKA_HOOK(CameraHooks, forwardShadows.prepareShadowMap),
    VELKA_HOOK(CameraHooks, forwardShadows.renderShadowLight),
    VELKA_HOOK(CameraHooks, forwardShadows.releaseShadowCasterData),

    VELKA_HOOK(CameraHooks, deferredLights.getDeferredLightState),
    VELKA_HOOK(CameraHooks, deferredLights.getCombinedLightCullingMask),
    VELKA_HOOK(CameraHooks, deferredLights.getDefaultSpotCookie),
};
static_assert(HookEntriesCoverTable(kCameraHookEntries, sizeof(CameraHooks)));

const CameraHooks& GetCameraHooks();
void SetCameraHooks(const CameraHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(CameraHooks, GetCameraHooks, SetCameraHooks);

// The per-frame renderer update: the pre-update entry, then every queued
// renderer with the deferred ones merged in.
void UpdateAllRenderers();
// The first step of the frame: the renderer scene's became-invisible
// notifications of the last frame (nothing without a scene).
void SendRendererVisibilityNotifications();
