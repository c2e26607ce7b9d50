// The render loop's services in the player: render textures over the
// texture library's RenderTexture and its temporary pool, the camera's
// image filters and command buffers at its events, its one-frame renderers and the render
// manager's queue renderers.
#include "Runtime/Camera/RenderLoopPlayerServices.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
bool TexturesEnabled() { return RenderTexture::IsEnabled(); }

RenderTexture* ResolveTargetTexture(const Camera& camera)
{
    // The camera names its target by instance ID; dynamic_cast yields null when the ID finds no
    // object or one that is not a render texture.
    return dynamic_cast<RenderTexture*>(Object::IDToPointer(camera.GetTargetTexture().GetInstanceID()));
}

// A texture that already exists counts as success without being made again, so this can be called
// before each use.
bool CreateTexture(RenderTexture& texture) { return texture.IsCreated() || texture.Create(); }
void SetActive(RenderTexture* texture) { RenderTexture::SetActive(texture); }
RenderTexture* GetActive() { return RenderTexture::GetActive(0); }
RenderSurfaceHandle ColorSurface(RenderTexture& texture) { return texture.GetColorSurfaceHandle(); }
RenderSurfaceHandle DepthSurface(RenderTexture& texture) { return texture.GetDepthSurfaceHandle(); }
int AntiAliasing(RenderTexture& texture) { return texture.GetAntiAliasing(); }

// Returns null when there is no pool, or when a size is left open and no current camera with a
// non-empty viewport can supply it. Callers must expect that.
RenderTexture* GetTemp(const TempRenderTextureDesc& desc)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    int width = desc.width, height = desc.height;
    if (width <= 0 || height <= 0)
    {
        // The current camera's pixel size; without one nothing can be sized.
        const Camera* camera = GetRenderManagerPtr() != nullptr ? GetRenderManager().GetCurrentCamera() : nullptr;
        if (camera == nullptr)
            return nullptr;
        const RectT<int> rect = camera->GetScreenViewportRectInt();
        // Only the open side is filled in: a request of 512 by 0 under a 1920 by 1080 viewport
        // becomes 512 by 1080.
        width = width <= 0 ? rect.width : width;
        height = height <= 0 ? rect.height : height;
        if (width <= 0 || height <= 0)
            return nullptr;
    }
    // Depth bits are fitted to the formats on offer: 24 and up get stencil too, 1 to 23 become the
    // 16-bit format, 0 or less means no depth.
    const DepthBufferFormat depth = desc.depthBits >= 24 ? kDepthFormatWithStencil : desc.depthBits > 0 ? kDepthFormat16 : kDepthFormatNone;
    return pool->GetTempBuffer(width, height, depth, RenderTextureFormat(desc.colorFormat), 0, RenderTextureReadWrite(desc.readWrite),
                               desc.antiAliasing);
}

void ReleaseTemp(RenderTexture* texture)
{
    // Without a pool this does nothing, matching GetTemp, which then hands out no texture.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}

void PrepareDepthTexture(RenderTexture& texture, const char* name)
{
    texture.SetName(name);
    // Depth must not be averaged between texels: across an edge, neighbouring depths of 1 and 9
    // would read as 5, which belongs to neither surface.
    texture.SetFilterMode(kTexFilterNearest);
}

void SetGlobalTexture(Corvex::ShaderPassContext& context, const char* name, RenderTexture& texture)
{
    // Lands in the property sheet of the context passed in, so despite the name the binding
    // reaches only what reads that context.
    context.properties.SetTexture(Corvex::FastPropertyName(name), &texture.GetShaderTexture());
}

void Copy(RenderTexture& source, RenderTexture& destination) { BlitCopy(&source, &destination); }

void GrabPixels(RenderTexture& texture, int x, int y, int width, int height) { texture.GrabPixels(x, y, width, height); }

void TextureSize(RenderTexture& texture, int* width, int* height)
{
    *width = texture.GetWidth();
    *height = texture.GetHeight();
}
void ClearIntermediates(Camera& camera) { ClearCameraIntermediateRenderers(camera); }

bool HasFilters(RenderLoop& loop) { return GetRenderLoopImageFilters(loop).HasFilters(); }
// Asked by GrabScreenForImageEffects, so that a set with only late filters does not cost a screen
// grab before the transparent list.
bool HasOpaqueFilters(RenderLoop& loop) { return !GetRenderLoopImageFilters(loop).GetOpaqueFilters().empty(); }
void PrepareFilters(RenderLoop& loop, bool needsRT, bool hdr, int samples)
{
    GetRenderLoopImageFilters(loop).Prepare(needsRT, hdr, samples);
}
// The camera renders into the first; the second is the one after the opaque filters.
RenderTexture* FilterTarget(RenderLoop& loop, int index)
{
    const ImageFilters& filters = GetRenderLoopImageFilters(loop);
    // Any index other than 0 gives the second texture.
    return index == 0 ? filters.GetSceneTexture() : filters.GetSecondTexture();
}
// What the filters read: the opaque ones the scene texture, the others the
// texture the camera's picture is in when they run.
RenderTexture* FilterTexture(RenderLoop& loop, bool needsRT, bool opaqueOnly)
{
    const ImageFilters& filters = GetRenderLoopImageFilters(loop);
    if (opaqueOnly)
        return filters.GetSceneTexture();
    // The same test RenderImageEffects makes for usesScreen, so the texture given back fits the
    // mode the filters are run in; if one changes, the other has to follow.
    const bool usesScreen = filters.HasFilters() && loop.camera->GetUsesScreenForCompositing(needsRT);
    return filters.GetTargetTexture(needsRT, usesScreen);
}
void RunFilters(RenderLoop& loop, RenderTexture* target, bool needsRT, bool opaqueOnly, bool usesScreen, bool hdr)
{
    // The target can be null, which is what ResolveTargetTexture reports for a camera without a
    // render texture.
    GetRenderLoopImageFilters(loop).DoRender(target, needsRT, opaqueOnly, usesScreen, hdr);
}

void ExecuteCameraCommandBuffers(Camera& camera, int event, Corvex::ShaderPassContext& context)
{
    // Events outside the table are ignored, so a bad number cannot index past the per-event lists.
    if (event >= 0 && event < kRenderCameraEventCount)
        camera.InvokeRenderEventCB(event, context);
}

// Temporaries obtained at any event stay valid until the camera is done.
// Lights keep command buffers only for their shadow-map events, which no
// pass here runs, so only the camera's lists are finished.
void FinishCameraCommandBuffers(Camera& camera, CullResults*) { camera.GetCommandBufferEventLists().ReleaseTemporaries(); }

void CallQueueRenderers(int fromQueue, int toQueue, CullResults& results, Corvex::ShaderPassContext&)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    const RenderManager::Renderables& renderables = manager->GetRenderables();
    // The renderables are ordered by queue, so the walk starts at the first key not below
    // fromQueue and includes toQueue itself: with keys 1000, 2500 and 3000, a range of 2000 to
    // 2500 runs only 2500. A renderable must not remove itself while it is being run, since the
    // loop steps on from its entry.
    for (auto it = renderables.lower_bound(fromQueue); it != renderables.end() && it->first <= toQueue; ++it)
        it->second->RenderRenderable(results);
}
} // namespace

namespace
{
// Each row ties one hook field to the function above that serves it. The render loop tests several
// of these hooks for null and skips the step, so a row left out here can show up as missing
// output, not as an error.
constexpr HookRow kRenderLoopPlayerServiceRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderLoop.renderTexturesEnabled, &TexturesEnabled),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.resolveTargetTexture, &ResolveTargetTexture),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.createRenderTexture, &CreateTexture),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.setActiveRenderTexture, &SetActive),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getActiveRenderTexture, &GetActive),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getColorSurface, &ColorSurface),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getDepthSurface, &DepthSurface),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getAntiAliasing, &AntiAliasing),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getTempBuffer, &GetTemp),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.releaseTempBuffer, &ReleaseTemp),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.prepareDepthTexture, &PrepareDepthTexture),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.setGlobalTexture, &SetGlobalTexture),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.blitCopy, &Copy),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.grabPixels, &GrabPixels),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getTextureSize, &TextureSize),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.hasImageFilters, &HasFilters),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.hasOpaqueImageFilters, &HasOpaqueFilters),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.prepareImageFilterTargets, &PrepareFilters),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getImageFilterTarget, &FilterTarget),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getImageFilterTexture, &FilterTexture),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.runImageFilters, &RunFilters),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.executeCommandBuffers, &ExecuteCameraCommandBuffers),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.finishCommandBuffers, &FinishCameraCommandBuffers),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.clearIntermediateRenderers, &ClearIntermediates),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.callQueueRenderers, &CallQueueRenderers),
};
} // namespace

// The table has static storage, so the rows stay readable for as long as the program runs.
std::span<const HookRow> RenderLoopPlayerServiceRows() { return HookRows(kRenderLoopPlayerServiceRows); }
