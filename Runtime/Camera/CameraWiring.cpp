/*
 * Connects the camera code to the modules that reach it through hook tables: loading, graphics
 * device, textures, grab passes, screenshots, culling and scene quality. Small adapter functions
 * look up the current camera, a camera by ID or a manager, and answer false or null, or do
 * nothing, when it is missing. InstallCameraHooks puts them into the tables and
 * UninstallCameraHooks takes them out again. The camera's own table lives here too and is read
 * through GetCameraHooks.
 */
#include "Runtime/Camera/CameraHooks.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoopPlayerServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
// The one table behind GetCameraHooks and SetCameraHooks.
CameraHooks s_CameraHooks;

void CreateSceneAtStartUp(void*) { CreateRendererScene(); }
void DestroySceneAtShutdown(void*) { DestroyRendererScene(); }
// A static object, so both functions are registered during static initialization, without a call
// from InstallCameraHooks.
InitAndCleanupRegistration s_RendererSceneRegistration(&CreateSceneAtStartUp, &DestroySceneAtShutdown);

// The function that filled the renderer arrays before ours was installed. It is set only while
// installing and called first by our replacement.
void (*s_PrepareRendererArraysBefore)(Camera&, CullResults&) = nullptr;

// The graphics settings' preloaded collections: the settings hand over
// objects of class 200 only.
void WarmUpShaderVariantCollectionObject(Object& collection)
{
    // The class check guards the static cast; an object of another class is ignored.
    if (collection.IsDerivedFrom(ShaderVariantCollection::GetClassIDStatic()))
        static_cast<ShaderVariantCollection&>(collection).WarmUp();
}

// The scene's arrays as before, then both one-frame renderer lists.
void PrepareRendererArraysWithIntermediates(Camera& camera, CullResults& results)
{
    if (s_PrepareRendererArraysBefore != nullptr)
        s_PrepareRendererArraysBefore(camera, results);
    // The two intermediate slots are written after the earlier function has run, so it cannot
    // overwrite them. Without an earlier function they are the only slots filled here.
    SceneCullingParameters& p = results.sceneCullingParameters;
    p.renderers[kSceneIntermediate] = GetSceneIntermediateRenderers().GetCullData();
    p.renderers[kCameraIntermediate] = GetCameraIntermediateRenderers(camera).GetCullData();
}

// Drawing utilities draw with the view of the camera being rendered.
bool CurrentCameraView(Matrix4x4f& worldToCamera)
{
    // Neither the render manager nor a current camera has to exist. In both cases the caller's
    // matrix stays as it was, and the false answer says not to use it.
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    worldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}
} // namespace

// Hands out the live table: a caller that holds the reference sees later changes.
// InstallCameraHooks therefore copies it, edits the copy and writes it back whole.
const CameraHooks& GetCameraHooks() { return s_CameraHooks; }
void SetCameraHooks(const CameraHooks& hooks) { s_CameraHooks = hooks; }

// Lets the hook go first, so that whatever it changes is still picked up by the renderer update.
// Standalone renders call this directly; loading reaches it through its own hook table.
void UpdateAllRenderers()
{
    if (s_CameraHooks.preUpdateAllRenderers != nullptr)
        s_CameraHooks.preUpdateAllRenderers();
    Renderer::UpdateAllRenderersInternal(true);
}

namespace
{
// The two setters below go straight to the manager, so this check has to come first wherever the
// manager may not exist yet.
bool LODGroupManagerExists() { return GetLODGroupManagerPtr() != nullptr; }
void SetLODBias(float bias) { GetLODGroupManager().SetLODBias(bias); }
void SetMaximumLODLevel(int level) { GetLODGroupManager().SetMaximumLODLevel(level); }
} // namespace

// Does nothing while there is no renderer scene, such as before start-up has created it or after
// shutdown.
void SendRendererVisibilityNotifications()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyInvisible();
}

namespace
{
// The render manager's render of one culled camera: its render loops.
void RenderCulledCamera(Camera& camera, CullResults& results, Corvex::ShaderPassContext& context, int renderFlags)
{
    // A plain function is needed because the hook table holds function pointers, not member
    // functions.
    camera.Render(results, context, renderFlags);
}
} // namespace

namespace
{
// The pool's camera-relative sizes and the screen's viewport follow the
// camera being rendered.
bool CurrentCameraPixelRect(RectT<int>& out)
{
    // False leaves the rectangle untouched, so the caller has to fall back on a size of its own.
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    out = camera->GetScreenViewportRectInt();
    return true;
}

// A grab pass grabs what the camera being rendered has drawn so far.
void* GrabPassCurrentCamera()
{
    // Passed as an untyped pointer, so the grab pass code can hold the camera without knowing its
    // type; it comes back through GrabPassCameraRects.
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

void GrabPassCameraRects(void* camera, GrabPassCameraInfo& out)
{
    // The pointer must be a non-null one from GrabPassCurrentCamera, as the cast cannot check its
    // type.
    const Camera& c = *static_cast<const Camera*>(camera);
    const Rectf pixels = c.GetScreenViewportRect();
    const Rectf render = c.GetRenderRectangle();
    // Only the size of the viewport is passed on, while the render rectangle keeps its origin as
    // well.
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
Camera* LiveCamera(int instanceID)
{
    // The screenshot code keeps instance IDs instead of pointers, so the camera is looked up anew
    // on each call. An object that is not a camera gives null.
    return dynamic_cast<Camera*>(Object::IDToPointer(instanceID));
}

// Appends to the list without emptying it. The viewport recorded here is the value
// RestoreScreenshotCamera is meant to get back at the end.
void CollectOnScreenCameras(dynamic_array<ScreenshotCamera>& out)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (const PPtr<Camera>& ref : manager->GetOnscreenCameras())
        if (const Camera* camera = LiveCamera(ref.GetInstanceID()))
            out.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});
}

// Resets before reading, so the matrix handed out comes from the camera's settings and not from an
// earlier override. On false the three outputs are unchanged.
bool ResetScreenshotCameraProjection(int instanceID, Matrix4x4f& projection, RectT<float>& pixelRect, bool& orthographic)
{
    Camera* camera = LiveCamera(instanceID);
    if (camera == nullptr)
        return false;
    camera->ResetProjectionMatrix();
    projection = camera->GetProjectionMatrix();
    pixelRect = camera->GetScreenViewportRect();
    orthographic = camera->GetOrthographic();
    return true;
}

// A camera that has gone since the list was collected is skipped silently.
void SetScreenshotCameraProjection(int instanceID, const Matrix4x4f& projection)
{
    if (Camera* camera = LiveCamera(instanceID))
        camera->SetProjectionMatrix(projection);
}

// The end of the capture: the viewport as recorded, and the projection its
// settings give instead of the last tile's jittered one.
bool RestoreScreenshotCamera(int instanceID, const RectT<float>& viewport)
{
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
    // The manager may already be gone when a surface is released, for instance during shutdown.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->OnRenderSurfaceDestroyed(surface);
}
} // namespace

// Each table is copied, changed in a few fields and written back, so hooks that other modules have
// set in the same table survive. Calling it twice is harmless: the assignments repeat, and the
// culling service is guarded.
void InstallCameraHooks()
{
    CameraHooks hooks = GetCameraHooks();
    hooks.renderCamera = &RenderCulledCamera;
    hooks.warmUpShaderVariantCollection = &WarmUpShaderVariantCollectionObject;
    hooks.getScenePVS = &GetLoadedScenePVS;
    SetCameraHooks(hooks);

    LoadingHooks loading = GetLoadingHooks();
    loading.updateAllRenderers = &UpdateAllRenderers;
    SetLoadingHooks(loading);

    GfxDeviceHooks device = GetGfxDeviceHooks();
    device.currentCameraView = &CurrentCameraView;
    SetGfxDeviceHooks(device);

    TexturesHooks textures = GetTexturesHooks();
    textures.currentCameraPixelRect = &CurrentCameraPixelRect;
    textures.renderSurfaceReleased = &RenderSurfaceReleased;
    SetTexturesHooks(textures);

    GrabPassHooks grab = GetGrabPassHooks();
    grab.getCurrentCamera = &GrabPassCurrentCamera;
    grab.getCameraInfo = &GrabPassCameraRects;
    SetGrabPassHooks(grab);

    ScreenshotHooks screenshot = GetScreenshotHooks();
    screenshot.collectOnScreenCameras = &CollectOnScreenCameras;
    screenshot.resetCameraProjection = &ResetScreenshotCameraProjection;
    screenshot.setCameraProjection = &SetScreenshotCameraProjection;
    screenshot.setCameraNormalizedViewport = &RestoreScreenshotCamera;
    screenshot.renderCameras = &RenderAllCameras;
    SetScreenshotHooks(screenshot);

    CameraCullingServices services = GetCameraCullingServices();
    // Without this test a second install would save our own function as the earlier one, and it
    // would then call itself without end.
    if (services.prepareRendererArrays != &PrepareRendererArraysWithIntermediates)
    {
        s_PrepareRendererArraysBefore = services.prepareRendererArrays;
        services.prepareRendererArrays = &PrepareRendererArraysWithIntermediates;
        SetCameraCullingServices(services);
    }
    SceneHooks scene = GetSceneHooks();
    scene.quality.lodGroupManagerExists = &LODGroupManagerExists;
    scene.quality.setLODBias = &SetLODBias;
    scene.quality.setMaximumLODLevel = &SetMaximumLODLevel;
    SetSceneHooks(scene);
    // Installed last and removed first in UninstallCameraHooks.
    InstallRenderLoopPlayerServices();
}

// Mirrors InstallCameraHooks table by table. Each slot is passed together with the function
// installed there, so that one taken over by other code in the meantime can be told apart from
// ours.
void UninstallCameraHooks()
{
    UninstallRenderLoopPlayerServices();
    CameraHooks hooks = GetCameraHooks();
    ClearHookIf(hooks.renderCamera, &RenderCulledCamera);
    ClearHookIf(hooks.warmUpShaderVariantCollection, &WarmUpShaderVariantCollectionObject);
    ClearHookIf(hooks.getScenePVS, &GetLoadedScenePVS);
    SetCameraHooks(hooks);

    LoadingHooks loading = GetLoadingHooks();
    ClearHookIf(loading.updateAllRenderers, &UpdateAllRenderers);
    SetLoadingHooks(loading);

    GfxDeviceHooks device = GetGfxDeviceHooks();
    ClearHookIf(device.currentCameraView, &CurrentCameraView);
    SetGfxDeviceHooks(device);

    TexturesHooks textures = GetTexturesHooks();
    ClearHookIf(textures.currentCameraPixelRect, &CurrentCameraPixelRect);
    ClearHookIf(textures.renderSurfaceReleased, &RenderSurfaceReleased);
    SetTexturesHooks(textures);

    GrabPassHooks grab = GetGrabPassHooks();
    ClearHookIf(grab.getCurrentCamera, &GrabPassCurrentCamera);
    ClearHookIf(grab.getCameraInfo, &GrabPassCameraRects);
    SetGrabPassHooks(grab);

    ScreenshotHooks screenshot = GetScreenshotHooks();
    ClearHookIf(screenshot.collectOnScreenCameras, &CollectOnScreenCameras);
    ClearHookIf(screenshot.resetCameraProjection, &ResetScreenshotCameraProjection);
    ClearHookIf(screenshot.setCameraProjection, &SetScreenshotCameraProjection);
    ClearHookIf(screenshot.setCameraNormalizedViewport, &RestoreScreenshotCamera);
    ClearHookIf(screenshot.renderCameras, &RenderAllCameras);
    SetScreenshotHooks(screenshot);

    CameraCullingServices services = GetCameraCullingServices();
    // Puts the earlier function back only if ours is still in the slot; a later replacement is
    // left in place.
    if (services.prepareRendererArrays == &PrepareRendererArraysWithIntermediates)
    {
        services.prepareRendererArrays = s_PrepareRendererArraysBefore;
        SetCameraCullingServices(services);
    }
    // Forgotten only after it has been put back, so the next install starts from whatever is in
    // the slot then.
    s_PrepareRendererArraysBefore = nullptr;
    SceneHooks scene = GetSceneHooks();
    ClearHookIf(scene.quality.lodGroupManagerExists, &LODGroupManagerExists);
    ClearHookIf(scene.quality.setLODBias, &SetLODBias);
    ClearHookIf(scene.quality.setMaximumLODLevel, &SetMaximumLODLevel);
    SetSceneHooks(scene);
}
