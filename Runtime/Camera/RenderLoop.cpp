/*
 * Draws one camera's frame from its culling results. DoRenderLoop refreshes the loop's camera
 * state, has the visible renderers' material slots split into an opaque and a transparent list,
 * and then draws the opaque list, skybox, opaque filters and transparent list in that order. Work
 * that belongs to other libraries, such as deferred drawing and image filters, goes through the
 * camera's hooks, which may be null. The RenderLoop object carries the state the steps share; its
 * cull pointers hold only while DoRenderLoop runs.
 */
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DepthTextures.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

RenderLoop* CreateRenderLoop(Camera& camera)
{
    // The label must match the one DeleteRenderLoop passes. The camera is kept as a plain pointer
    // and has to be set before PrepareRenderLoop, which reads through it unchecked.
    RenderLoop* loop = VELKA_NEW(RenderLoop, kMemRenderer)();
    loop->camera = &camera;
    return loop;
}

void DeleteRenderLoop(RenderLoop* loop) { VELKA_DELETE(loop, kMemRenderer); }

void PrepareRenderLoop(RenderLoop& loop, bool hasReplacementShader)
{
    Camera& camera = *loop.camera;
    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    loop.renderRect = camera.GetRenderRectangle();
    loop.cameraPosition = camera.GetPosition();
    // Mode 1 sorts by distance from the camera, mode 2 by depth along its view; any other mode
    // picks depth for an orthographic camera and distance for a perspective one.
    switch (camera.GetTransparencySortMode())
    {
    case 1: loop.sortByViewDepth = false; break;
    case 2: loop.sortByViewDepth = true; break;
    default: loop.sortByViewDepth = camera.GetOrthographic(); break;
    }
    loop.hasReplacementShader = hasReplacementShader;
    // The old entries point into the previous cull results, so both lists are emptied before
    // anything can read them.
    loop.opaqueList.resize_uninitialized(0);
    loop.transparentList.resize_uninitialized(0);
    // The slots are only forgotten here, not given back; ReleaseBuiltinTextures has to run first
    // if they still hold pool textures.
    for (RenderTexture*& slot : loop.builtinTextures)
        slot = nullptr;
}

void CalculateEntryDistances(const RenderLoop& loop, const Vector3f& center, float& sortDistance, float& viewDepth)
{
    const Matrix4x4f& m = loop.worldToCamera;
    // Only the third matrix row is needed, for the centre's view-space z, which is negative in
    // front of the camera. With an identity matrix, a centre at (0, 0, -10) gives z -10 and
    // viewDepth 10.
    const float z = m.Get(2, 0) * center.x + m.Get(2, 1) * center.y + m.Get(2, 2) * center.z + m.Get(2, 3);
    viewDepth = -z;
    if (loop.sortByViewDepth)
        sortDistance = z;
    else
    {
        const Vector3f d = center - loop.cameraPosition;
        // Negated so that, as with z, farther means smaller; the square root is left out because
        // it does not change the order. A centre 10 units away gets -100, one 3 units away -9.
        sortDistance = -(d.x * d.x + d.y * d.y + d.z * d.z);
    }
}

int ChooseReplacementSubShader(Shader* materialShader, Shader* replacement, int tag, int materialOverrideTag)
{
    if (replacement == nullptr)
        return materialShader != nullptr ? materialShader->GetActiveSubShaderIndex() : -1;
    if (tag == -1)
        return 0;
    int value = materialOverrideTag;
    // A negative override means the material sets none, so its shader's own tag value is used. If
    // that is missing too, -1 drops the slot from the replacement render.
    if (value < 0)
    {
        const Corvex::IntShader* own = materialShader != nullptr ? materialShader->GetParsedShader() : nullptr;
        value = own != nullptr ? own->GetTag(tag, true) : -1;
        if (value < 0)
            return -1;
    }
    const Corvex::IntShader* parsed = replacement->GetParsedShader();
    return parsed != nullptr ? parsed->FindSubShaderWithTag(tag, value) : -1;
}

void BuildRenderQueueEntries(RenderLoop& loop, CullResults& results)
{
    Shader* replacement = results.replacementShader;
    const int replacementTag = results.replacementTag;
    const size_t count = results.visibleRenderers.size();
    for (size_t i = 0; i < count; ++i)
    {
        // The renderers lie apart in memory: the table pointer and the
        // fields read here are asked for a few renderers ahead, so the
        // entries do not wait on them one by one.
        // A derived renderer's own fields follow, its material slots among
        // them: one line past the base is asked for too (a prefetch past a
        // smaller object's end loads nothing it reads). What lies further
        // out is asked for by the renderer once its table pointer is in.
        constexpr size_t kAhead = 12, kSlotsAhead = 6;
        if (i + kAhead < count)
            if (const char* ahead = reinterpret_cast<const char*>(results.visibleRenderers[i + kAhead].renderer))
                for (size_t offset = 0; offset < sizeof(BaseRenderer) + 64; offset += 64)
                    __builtin_prefetch(ahead + offset);
        if (i + kSlotsAhead < count)
            if (const BaseRenderer* ahead = results.visibleRenderers[i + kSlotsAhead].renderer)
                ahead->PrefetchQueueEntryInputs();
        const VisibleRenderer& visible = results.visibleRenderers[i];
        BaseRenderer* renderer = visible.renderer;
        if (renderer == nullptr || renderer->GetShadowCastingMode() == kShadowCastingShadowsOnly)
            continue;
        float sortDistance = 0, viewDepth = 0;
        CalculateEntryDistances(loop, visible.transformInfo.worldAABB.GetCenter(), sortDistance, viewDepth);
        // The fudge is in the key's own units, squared when sorting by distance: key -100 with
        // fudge 5 becomes -105 and ranks as farther.
        sortDistance -= renderer->GetSortingFudge();
        const int materialCount = renderer->GetMaterialCount();
        for (int m = 0; m < materialCount; ++m)
        {
            Velka::Material* own = renderer->GetMaterial(m);
            // An empty slot borrows the default material, while own stays null so that the
            // override tag below is read only from a material the renderer really has.
            Velka::Material* material = own != nullptr ? own : Velka::Material::GetDefault();
            if (material == nullptr)
                continue; // nothing to draw with, not even the default
            Shader* shader = material->GetShader();
            int subShader = kSubShaderNotChosen;
            int queue = material->GetActualRenderQueue();
            if (replacement != nullptr)
            {
                const int overrideTag = own != nullptr && replacementTag != -1 ? own->GetOverrideTag(replacementTag) : -1;
                subShader = ChooseReplacementSubShader(shader, replacement, replacementTag, overrideTag);
                if (subShader < 0)
                    continue;
                // A queue set on the material itself wins; otherwise the replacement sub-shader's
                // queue counts. This can move a slot between lists: a material at 3000 whose
                // sub-shader says 2000 goes into opaqueList.
                if (material->GetCustomRenderQueue() < 0 && replacement->GetParsedShader() != nullptr)
                    queue = replacement->GetParsedShader()->GetSubShaderQueue(subShader);
            }
            RenderQueueEntry entry;
            entry.material = material;
            entry.queue = int16_t(queue);
            entry.subMeshIndex = uint16_t(renderer->GetSubsetIndex(m));
            entry.subShaderIndex = uint16_t(subShader) & kSubShaderNotChosen;
            entry.mirrored = (visible.transformInfo.transformType & 4) != 0 ? 1 : 0;
            entry.materialIndex = uint16_t(m);
            entry.lightmapIndices = renderer->GetLightmapIndices();
            entry.staticBatchIndex = renderer->GetStaticBatchIndex();
            entry.allowsBatching = renderer->AllowsBatching() ? 1 : 0;
            entry.sortDistance = sortDistance;
            entry.viewDepth = viewDepth;
            // Points at the element in results.visibleRenderers, so that array must not grow or be
            // reordered while the lists are in use.
            entry.visibleRenderer = &visible;
            entry.shader = replacement != nullptr ? replacement : shader;
            entry.distanceSortPriority = renderer->GetDistanceSortPriority();
            entry.layering = renderer->GetGlobalLayeringData();
            (queue <= kQueueOpaqueLast ? loop.opaqueList : loop.transparentList).push_back(entry);
        }
    }
}

namespace
{
bool LoopHasImageFilters(RenderLoop& loop)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    return s.hasImageFilters != nullptr && s.hasImageFilters(loop);
}


// Entries the deferred loop hands back are drawn forward after it. When both depth textures exist
// and the camera's mode asks for depth-normals, they are drawn there as well, so that texture does
// not miss them.
void RenderDeferredLeftovers(RenderLoop& loop, dynamic_array<RenderQueueEntry>& leftovers, RenderTexture* depth,
                             RenderTexture* depthNormals, CullResults& results)
{
    if (leftovers.empty())
        return;
    RenderForwardLoop(loop, leftovers, true, true, &results.activeLights, false);
    Camera& camera = *loop.camera;
    if (depth != nullptr && depthNormals != nullptr && (camera.GetDepthTextureMode() & 2) != 0)
        RenderDepthNormalsEntries(leftovers, nullptr, "RenderType", GetDefaultPassContext());
    camera.SetupRender(GetDefaultPassContext(), 2);
}
} // namespace

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, void* shadowMapCache)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;
    // Borrowed for this call only: the passes reach them through the loop, and they are cleared at
    // the end so no stale pointer outlives the results.
    loop.cullResults = &results;
    loop.shadowCullData = results.shadowCullContext;
    loop.shadowMapCache = shadowMapCache;
    const bool wireframe = device.GetWireframe();

    // Has to come before the entries are built, which need this frame's matrix, camera position,
    // sort mode and empty lists.
    PrepareRenderLoop(loop, results.replacementShader != nullptr);
    BuildRenderQueueEntries(loop, results);
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    loop.firstQueue = 0;
    loop.lastQueue = kQueueTransparentFirst;
    // Only the deferred or pre-pass loop fills these; on the other paths they stay null and false,
    // and the depth step after the transparent list receives them like that.
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthWasCopied = false;
    const CameraRenderLoopHooks& services = GetCameraHooks().renderLoop;
    auto deferredLoop = renderingPath == kRenderPathDeferred  ? services.renderDeferredLoop
                        : renderingPath == kRenderPathPrePass ? services.renderPrePassLoop
                                                              : nullptr;
    if (renderingPath == kRenderPathDeferred || renderingPath == kRenderPathPrePass)
    {
        if (deferredLoop != nullptr)
        {
            dynamic_array<RenderQueueEntry> leftovers(kMemTempAlloc);
            deferredLoop(loop, loop.opaqueList, leftovers, &depth, &depthNormals, &depthWasCopied);
            RenderDeferredLeftovers(loop, leftovers, depth, depthNormals, results);
        }
        else // cameras take the forward path without the loop; results may still name it
            RenderForwardLoop(loop, loop.opaqueList, true, false, &results.activeLights, true);
    }
    else if (renderingPath == kRenderPathVertex)
        RenderVertexLitLoop(loop, loop.opaqueList, true, &results.activeLights, true);
    else
        RenderForwardLoop(loop, loop.opaqueList, true, false, &results.activeLights, true);

    // After the opaque list, so covered pixels can be rejected by depth, and before the
    // transparent one, which has to blend over it.
    camera.RenderSkybox();

    RenderImageEffects(loop, services.resolveTargetTexture != nullptr ? services.resolveTargetTexture(camera) : nullptr, true);

    loop.firstQueue = kQueueTransparentFirst;
    loop.lastQueue = kQueueTransparentLast;
    if (renderingPath == kRenderPathVertex)
        RenderVertexLitLoop(loop, loop.transparentList, false, &results.activeLights, false);
    else
        RenderForwardLoop(loop, loop.transparentList, false, false, &results.activeLights, false);

    RenderDepthAfterTransparency(depth, depthNormals, loop.transparentList, results.replacementShader, results.replacementTag,
                                 depthWasCopied, camera, GetDefaultPassContext());

    loop.cullResults = nullptr;
    loop.shadowCullData = nullptr;
    loop.shadowMapCache = nullptr;
    device.SetWireframe(wireframe);
}

void RenderImageEffects(RenderLoop& loop, RenderTexture* targetTexture, bool opaqueOnly)
{
    Camera& camera = *loop.camera;
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    FireRenderLoopEvent(camera, opaqueOnly ? 12 : 18);
    const bool needsRT = camera.CalculateNeedsToRenderIntoRT();
    GrabScreenForImageEffects(loop, needsRT, opaqueOnly);
    const bool usesScreen = LoopHasImageFilters(loop) && camera.GetUsesScreenForCompositing(needsRT);
    // A camera drawn into a texture of its own (a deferred one) is copied to
    // its target by the final run even without filters.
    if (s.runImageFilters != nullptr && (LoopHasImageFilters(loop) || (!opaqueOnly && needsRT)))
    {
        s.runImageFilters(loop, targetTexture, needsRT, opaqueOnly, usesScreen, camera.GetUsingHDR());
        // The camera's picture may be in another texture after the opaque filters. The target
        // moves to it so the transparent list draws on top of the filtered picture.
        if (opaqueOnly && !usesScreen && s.getImageFilterTexture != nullptr)
            camera.SetCurrentTargetTexture(s.getImageFilterTexture(loop, needsRT, false));
    }
    FireRenderLoopEvent(camera, opaqueOnly ? 13 : 19);
}

RenderTexture* GrabScreenForImageEffects(RenderLoop& loop, bool needsRT, bool opaqueOnly)
{
    Camera& camera = *loop.camera;
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (!LoopHasImageFilters(loop) || !camera.GetUsesScreenForCompositing(needsRT) || s.getImageFilterTexture == nullptr)
        return nullptr;
    // Without opaque filters the early grab would copy a picture that no filter reads, so it is
    // left to the final run.
    if (opaqueOnly && (s.hasOpaqueImageFilters == nullptr || !s.hasOpaqueImageFilters(loop)))
        return nullptr;
    RenderTexture* destination = s.getImageFilterTexture(loop, needsRT, opaqueOnly);
    if (destination == nullptr)
        return nullptr;
    const RectT<int> rect = RoundRectToInt(camera.GetCameraRect(false));
    int width = rect.width, height = rect.height;
    if (s.getTextureSize != nullptr)
    {
        int tw = 0, th = 0;
        s.getTextureSize(*destination, &tw, &th);
        // Keeps the grab inside the texture: a 1920 by 1080 camera rectangle and a 1280 by 720
        // texture copy 1280 by 720 from the rectangle's corner.
        width = std::min(width, tw);
        height = std::min(height, th);
    }
    if (s.grabPixels != nullptr)
        s.grabPixels(*destination, rect.x, rect.y, width, height);
    return destination;
}

void SetBuiltinTexture(RenderLoop& loop, int type, RenderTexture* texture)
{
    if (type >= 0 && type < kBuiltinRenderTextureTypeCount)
        loop.builtinTextures[type] = texture;
}

RenderTexture* GetBuiltinTexture(const RenderLoop& loop, int type)
{
    // The active texture is no stored slot but is asked for at each call, so this test comes
    // before the range check.
    if (type == kBuiltinRenderTextureCurrentActive)
    {
        const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
        return s.getActiveRenderTexture != nullptr ? s.getActiveRenderTexture() : nullptr;
    }
    return type >= 0 && type < kBuiltinRenderTextureTypeCount ? loop.builtinTextures[type] : nullptr;
}

void ReleaseBuiltinTextures(RenderLoop& loop)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    for (RenderTexture*& slot : loop.builtinTextures)
    {
        if (slot != nullptr && s.releaseTempBuffer != nullptr)
            s.releaseTempBuffer(slot);
        // Cleared even without a release hook, so a second call finds nothing and cannot return a
        // texture to the pool twice.
        slot = nullptr;
    }
}
