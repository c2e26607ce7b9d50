/*
 * Connects the camera code to the hook tables of the loading, graphics device, texture, grab pass,
 * screenshot and scene code, and fills the camera's own table. Small adapters turn each hook's
 * arguments into calls on a camera or a manager, and a constant table pairs hook fields with
 * functions. Adapters that need the current camera ask the render manager on each call, since it
 * changes during a frame, and report failure or null when there is none. The screenshot adapters
 * identify cameras by instance ID instead.
 */
#include "Runtime/Camera/Wiring/CameraWiring.h"

#include <iterator>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderLoopPlayerServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/Shadows/ForwardShadowMaps.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
// The graphics settings' preloaded collections: the settings hand over
// objects of class 200 only.
void WarmUpShaderVariantCollectionObject(Object& collection)
{
    // The argument is a plain Object, so its class is checked before the static_cast; an object of
    // another class is passed over silently.
    if (collection.IsDerivedFrom(ShaderVariantCollection::GetClassIDStatic()))
        static_cast<ShaderVariantCollection&>(collection).WarmUp();
}

// Drawing utilities draw with the view of the camera being rendered.
bool CurrentCameraView(Matrix4x4f& worldToCamera)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // On false the output matrix is left as the caller set it, so the return value must be checked
    // before the matrix is used.
    if (camera == nullptr)
        return false;
    worldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}
// A free function because a pointer to a member function does not convert to an ordinary function
// pointer.
void RenderCameraInStereo(Camera& camera, int renderFlags) { camera.RenderStereo(renderFlags); }

// The two setters below use the manager by reference without testing for it, so a caller has to
// ask this first.
bool LODGroupManagerExists() { return GetLODGroupManagerPtr() != nullptr; }
void SetLODBias(float bias) { GetLODGroupManager().SetLODBias(bias); }
void SetMaximumLODLevel(int level) { GetLODGroupManager().SetMaximumLODLevel(level); }

// The render manager's render of one culled camera: its render loops.
void RenderCulledCamera(Camera& camera, CullResults& results, Corvex::ShaderPassContext& context, int renderFlags)
{
    camera.Render(results, context, renderFlags);
}

// The pool's camera-relative sizes and the screen's viewport follow the
// camera being rendered.
bool CurrentCameraPixelRect(RectT<int>& out)
{
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // As with the view, a false return leaves the rectangle unwritten. This happens between
    // cameras as well as before the render manager exists.
    if (camera == nullptr)
        return false;
    out = camera->GetScreenViewportRectInt();
    return true;
}

// A grab pass grabs what the camera being rendered has drawn so far.
void* GrabPassCurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    // Handed out as an untyped pointer, so the grab pass code need not know the Camera type;
    // GrabPassCameraRects casts it back. Null means that no camera is being rendered.
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

void GrabPassCameraRects(void* camera, GrabPassCameraInfo& out)
{
    // The cast checks nothing: the pointer must be a non-null one from GrabPassCurrentCamera, used
    // while that camera still exists.
    const Camera& c = *static_cast<const Camera*>(camera);
    // Two rectangles are read because they serve different fields: the pixel size comes from the
    // screen viewport, the offset and size of the drawn area from the render rectangle.
    const Rectf pixels = c.GetScreenViewportRect();
    const Rectf render = c.GetRenderRectangle();
    out.pixelWidth = pixels.width;
    out.pixelHeight = pixels.height;
    out.renderX = render.x;
    out.renderY = render.y;
    out.renderWidth = render.width;
    out.renderHeight = render.height;
    out.hdr = c.GetUsingHDR();
}

// A super-sized screenshot jitters the render manager's on-screen cameras
// tile by tile and renders the frame's cameras for each tile.
Camera* LiveCamera(int instanceID) { return dynamic_cast<Camera*>(Object::IDToPointer(instanceID)); }

void CollectOnScreenCameras(dynamic_array<ScreenshotCamera>& out)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // The manager's references can outlive their cameras, so each ID is resolved first and dead
    // ones are left out. The list stores the ID and not a pointer, which lets the later steps
    // notice a camera destroyed during the capture. The normalized viewport is recorded along with
    // it for the restore at the end.
    for (const PPtr<Camera>& ref : manager->GetOnscreenCameras())
        if (const Camera* camera = LiveCamera(ref.GetInstanceID()))
            out.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});
}

bool ResetScreenshotCameraProjection(int instanceID, Matrix4x4f& projection, RectT<float>& pixelRect, bool& orthographic)
{
    Camera* camera = LiveCamera(instanceID);
    if (camera == nullptr)
        return false;
    // Resetting first makes the matrix read on the next line the one the camera's settings give.
    // Without it, a projection left from an earlier override would be returned as the base for the
    // tiles.
    camera->ResetProjectionMatrix();
    projection = camera->GetProjectionMatrix();
    pixelRect = camera->GetScreenViewportRect();
    orthographic = camera->GetOrthographic();
    return true;
}

void SetScreenshotCameraProjection(int instanceID, const Matrix4x4f& projection)
{
    // A camera that has gone is skipped without a report. For a live one the matrix stays in force
    // from tile to tile until the next set or reset.
    if (Camera* camera = LiveCamera(instanceID))
        camera->SetProjectionMatrix(projection);
}

// The end of the capture: the viewport as recorded, and the projection its
// settings give instead of the last tile's jittered one.
bool RestoreScreenshotCamera(int instanceID, const RectT<float>& viewport)
{
    // False tells the caller that the camera no longer exists and that nothing was restored.
    Camera* camera = LiveCamera(instanceID);
    if (camera == nullptr)
        return false;
    camera->SetNormalizedViewportRect(viewport);
    camera->ResetProjectionMatrix();
    return true;
}

// Off-screen cameras drawing into a released surface go back to the screen.
void RenderSurfaceReleased(RenderSurfaceHandle surface)
{
    // Surfaces can also be released while no render manager exists; then there are no cameras to
    // move and the call does nothing.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->OnRenderSurfaceDestroyed(surface);
}

// The hook passes references with the camera first, while DrawSkybox takes pointers with the
// material first.
void DrawCameraSkybox(Camera& camera, Velka::Material& material) { DrawSkybox(&material, &camera); }

// Each row names a hook table, a field in it, with a dotted path for nested groups such as
// renderLoop.drawSkybox, and the function to put there. Functions that already fit the hook are
// named directly; the others go through the adapters above. A new adapter has no effect through
// this list until it has a row here.
constexpr HookRow kCameraOwnHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderCamera, &RenderCulledCamera),
    VELKA_HOOK_ROW(CameraHooks, renderStereo, &RenderCameraInStereo),
    VELKA_HOOK_ROW(CameraHooks, warmUpShaderVariantCollection, &WarmUpShaderVariantCollectionObject),
    VELKA_HOOK_ROW(CameraHooks, getScenePVS, &GetLoadedScenePVS),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.drawSkybox, &DrawCameraSkybox),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.renderPostLayers, &RenderCameraPostLayers),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.renderDeferredLoop, &DoDeferredShadingRenderLoop),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.renderPrePassLoop, &DoPrePassRenderLoop),
    VELKA_HOOK_ROW(CameraHooks, areShadowsEnabled, &AreShadowsEnabled),
    VELKA_HOOK_ROW(CameraHooks, culling.setupShadowCulling, &SetupShadowCulling),
    VELKA_HOOK_ROW(CameraHooks, forwardShadows.prepareShadowMap, &PrepareShadowMap),
    VELKA_HOOK_ROW(CameraHooks, forwardShadows.renderShadowLight, &RenderForwardShadowLight),
    VELKA_HOOK_ROW(CameraHooks, forwardShadows.releaseShadowCasterData, &ReleaseShadowLightCasterData),
    VELKA_HOOK_ROW(LoadingHooks, updateAllRenderers, &UpdateAllRenderers),
    VELKA_HOOK_ROW(GfxDeviceHooks, currentCameraView, &CurrentCameraView),
    VELKA_HOOK_ROW(TexturesHooks, currentCameraPixelRect, &CurrentCameraPixelRect),
    VELKA_HOOK_ROW(TexturesHooks, renderSurfaceReleased, &RenderSurfaceReleased),
    VELKA_HOOK_ROW(GrabPassHooks, getCurrentCamera, &GrabPassCurrentCamera),
    VELKA_HOOK_ROW(GrabPassHooks, getCameraInfo, &GrabPassCameraRects),
    VELKA_HOOK_ROW(ScreenshotHooks, collectOnScreenCameras, &CollectOnScreenCameras),
    VELKA_HOOK_ROW(ScreenshotHooks, resetCameraProjection, &ResetScreenshotCameraProjection),
    VELKA_HOOK_ROW(ScreenshotHooks, setCameraProjection, &SetScreenshotCameraProjection),
    VELKA_HOOK_ROW(ScreenshotHooks, setCameraNormalizedViewport, &RestoreScreenshotCamera),
    VELKA_HOOK_ROW(ScreenshotHooks, renderCameras, &RenderAllCameras),
    VELKA_HOOK_ROW(SceneHooks, quality.lodGroupManagerExists, &LODGroupManagerExists),
    VELKA_HOOK_ROW(SceneHooks, quality.setLODBias, &SetLODBias),
    VELKA_HOOK_ROW(SceneHooks, quality.setMaximumLODLevel, &SetMaximumLODLevel),
};
} // namespace

// The camera's own rows, then the render loop's player services: one list,
// made once.
std::span<const HookRow> CameraHookRows()
{
    // The returned span only points at the rows, so the vector must outlive the call: a plain
    // local would leave the span dangling. As a function-local static it is built on the first
    // call, once even if several threads arrive together, and later calls return the same rows.
    // Nothing may add to it afterwards, since a reallocation would invalidate spans already handed
    // out.
    static const std::vector<HookRow> s_Rows = JoinHookRows({HookRows(kCameraOwnHookRows), RenderLoopPlayerServiceRows()});
    return s_Rows;
}
