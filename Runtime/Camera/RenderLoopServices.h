#pragma once
// What a camera's render and its render loops ask of subsystems above or
// beside the camera library, as two hook tables: RenderLoopServices (script
// calls, the GUI and post layers, the skybox, render textures and their
// temporary pool, image filters, command-buffer events, queue renderers,
// the deferred loops and the realtime-GI step) and RenderLoopLightServices
// (the per-object light set-up the lighting library fills). Each entry's
// null default is stated beside it; with every entry null a camera still
// clears and draws its renderers with unlit passes.
// Threading: set on the main thread at start-up and shutdown; called on the
// main thread while a camera renders.
// Errors: none; a null entry does what its comment says.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class RenderTexture;
class Shader;
struct ActiveLight;
struct CullResults;
struct RenderLoop;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{
}

// A temporary render texture request.
struct TempRenderTextureDesc
{
    int width = -1;  // -1: the current camera's pixel width
    int height = -1; // -1: its height
    int depthBits = 0;
    int colorFormat = 0; // RenderTextureFormat
    int readWrite = 0;   // 0 default, 1 linear, 2 sRGB
    int antiAliasing = 1;
};

struct RenderLoopServices
{
    // Managed "FireOnPreRender" / "FireOnPostRender" of "Camera" (null: none).
    void (*fireOnPreRender)(Camera& camera) = nullptr;
    void (*fireOnPostRender)(Camera& camera) = nullptr;
    // Lens flares and "OnRenderObject" callbacks (null: none).
    void (*renderPostLayers)(Camera& camera) = nullptr;
    // The camera's enabled GUI layer (null: none).
    void (*renderGUILayer)(Camera& camera) = nullptr;
    // The skybox material in force for the camera: an enabled Skybox
    // component's, else the render settings' (null: none). Filled with
    // drawSkybox: a material without its drawing leaves the colour of a
    // skybox camera uncleared.
    Velka::Material* (*getSkyboxMaterial)(Camera& camera) = nullptr;
    // Draws the skybox material for the camera (null: nothing drawn).
    void (*drawSkybox)(Camera& camera, Velka::Material& material) = nullptr;
    // The realtime-GI runtime's after-camera step (null: no runtime).
    void (*afterCameraRender)(Camera& camera) = nullptr;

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
    // depth and depth-normals textures (null: the forward loop draws the
    // opaque list, said once in the log).
    void (*renderDeferredLoop)(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, dynamic_array<RenderQueueEntry>& leftovers,
                               RenderTexture** depth, RenderTexture** depthNormals, bool* depthWasCopied) = nullptr;
    void (*renderPrePassLoop)(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, dynamic_array<RenderQueueEntry>& leftovers,
                              RenderTexture** depth, RenderTexture** depthNormals, bool* depthWasCopied) = nullptr;
};

inline constexpr HookEntry kRenderLoopServiceEntries[] = {
    VELKA_RESERVED_HOOK(RenderLoopServices, fireOnPreRender, ScriptingBridge),
    VELKA_RESERVED_HOOK(RenderLoopServices, fireOnPostRender, ScriptingBridge),
    VELKA_RESERVED_HOOK(RenderLoopServices, renderPostLayers, SpritesAndOtherRenderers),
    VELKA_RESERVED_HOOK(RenderLoopServices, renderGUILayer, UserInterface),
    VELKA_RESERVED_HOOK(RenderLoopServices, getSkyboxMaterial, Skybox),
    VELKA_RESERVED_HOOK(RenderLoopServices, drawSkybox, Skybox),
    VELKA_RESERVED_HOOK(RenderLoopServices, afterCameraRender, GlobalIllumination),
    VELKA_HOOK(RenderLoopServices, renderTexturesEnabled),
    VELKA_HOOK(RenderLoopServices, resolveTargetTexture),
    VELKA_HOOK(RenderLoopServices, createRenderTexture),
    VELKA_HOOK(RenderLoopServices, setActiveRenderTexture),
    VELKA_HOOK(RenderLoopServices, getActiveRenderTexture),
    VELKA_HOOK(RenderLoopServices, getColorSurface),
    VELKA_HOOK(RenderLoopServices, getDepthSurface),
    VELKA_HOOK(RenderLoopServices, getAntiAliasing),
    VELKA_HOOK(RenderLoopServices, getTempBuffer),
    VELKA_HOOK(RenderLoopServices, releaseTempBuffer),
    VELKA_HOOK(RenderLoopServices, prepareDepthTexture),
    VELKA_HOOK(RenderLoopServices, setGlobalTexture),
    VELKA_HOOK(RenderLoopServices, blitCopy),
    VELKA_HOOK(RenderLoopServices, grabPixels),
    VELKA_HOOK(RenderLoopServices, getTextureSize),
    VELKA_HOOK(RenderLoopServices, hasImageFilters),
    VELKA_HOOK(RenderLoopServices, hasOpaqueImageFilters),
    VELKA_HOOK(RenderLoopServices, prepareImageFilterTargets),
    VELKA_HOOK(RenderLoopServices, getImageFilterTarget),
    VELKA_HOOK(RenderLoopServices, getImageFilterTexture),
    VELKA_HOOK(RenderLoopServices, runImageFilters),
    VELKA_HOOK(RenderLoopServices, executeCommandBuffers),
    VELKA_HOOK(RenderLoopServices, finishCommandBuffers),
    VELKA_RESERVED_HOOK(RenderLoopServices, afterCullResultsRender, SceneCulling),
    VELKA_HOOK(RenderLoopServices, clearIntermediateRenderers),
    VELKA_HOOK(RenderLoopServices, callQueueRenderers),
    VELKA_RESERVED_HOOK(RenderLoopServices, renderDeferredLoop, DeferredShading),
    VELKA_RESERVED_HOOK(RenderLoopServices, renderPrePassLoop, LightPrePass),
};
static_assert(HookEntriesCoverTable(kRenderLoopServiceEntries, sizeof(RenderLoopServices)));

// The first eight lights the results list for a visible renderer.
struct VertexLightRecord;
void BuildVertexLightRecord(const CullResults& results, int visibleRendererIndex, VertexLightRecord& out);

// One object's lights as the forward loop reads them: spherical harmonics
// (nine per channel: red, green, blue), the main directional light, then
// pixelLightCount additive lights and vertexLightCount vertex lights in
// `lights`. Lights are the cull results' visible-light records.
inline constexpr int kMaxForwardRecordLights = 16;
struct ForwardLightRecord
{
    float sh[27] = {};
    const ActiveLight* mainLight = nullptr;
    int pixelLightCount = 0;
    int vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float secondFade = 1.0f;
    const ActiveLight* lights[kMaxForwardRecordLights] = {};
};
bool operator==(const ForwardLightRecord& a, const ForwardLightRecord& b);

// Flags of the per-object light look-up.
enum ForwardLightFlags : uint32_t
{
    kForwardLightLightmapped = 1u << 0,
    kForwardLightVertexLitSubShader = 1u << 1,
    kForwardLightNoAdditivePass = 1u << 2,
};

struct ForwardLightParams
{
    int pixelLightCount = 0;
    float ambientSH[27] = {};
    uint32_t flags = 0;
};

inline constexpr int kMaxVertexLights = 8;
struct VertexLightRecord
{
    int count = 0;
    const ActiveLight* lights[kMaxVertexLights] = {};
};
inline bool operator==(const VertexLightRecord& a, const VertexLightRecord& b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.lights[i] != b.lights[i])
            return false;
    return true;
}

struct RenderLoopLightServices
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
    // A lightmap of that index exists with a colour texture (null: no
    // lightmaps); the lightmap settings hold them.
    bool (*hasLightmap)(int index) = nullptr;
};

inline constexpr HookEntry kRenderLoopLightServiceEntries[] = {
    VELKA_HOOK(RenderLoopLightServices, buildObjectLightSet),
    VELKA_HOOK(RenderLoopLightServices, setupForwardBaseLights),
    VELKA_HOOK(RenderLoopLightServices, setupForwardAddLight),
    VELKA_HOOK(RenderLoopLightServices, setupVertexLights),
    VELKA_HOOK(RenderLoopLightServices, setupNoLights),
    VELKA_HOOK(RenderLoopLightServices, setupAmbient),
    VELKA_HOOK(RenderLoopLightServices, getAmbientSH),
    VELKA_RESERVED_HOOK(RenderLoopLightServices, hasLightmap, LightmapSettings),
};
static_assert(HookEntriesCoverTable(kRenderLoopLightServiceEntries, sizeof(RenderLoopLightServices)));

const RenderLoopServices& GetRenderLoopServices();
void SetRenderLoopServices(const RenderLoopServices& services);
VELKA_HOOK_TABLE_ACCESS(RenderLoopServices, GetRenderLoopServices, SetRenderLoopServices);
const RenderLoopLightServices& GetRenderLoopLightServices();
void SetRenderLoopLightServices(const RenderLoopLightServices& services);
VELKA_HOOK_TABLE_ACCESS(RenderLoopLightServices, GetRenderLoopLightServices, SetRenderLoopLightServices);
