/*
 * Draws the opaque queue in three stages: a base pass into a normals buffer and the stencil bits,
 * the lights into a light buffer, and a final pass that draws the objects again with that buffer
 * bound. DoPrePassRenderLoop sets the order and the helpers above it each run one stage, while the
 * geometry pass, depth resolve and bounds come from the deferred shading loop. Textures travel
 * between stages as properties of the default pass context and as built-in slots of the render
 * loop, so a stage must have set its result before the next one draws. The receiver bounds
 * gathered by the base pass feed the light list, which is why lights are listed only after it.
 */
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredLights.h"
#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderQueue/DeferredSorts.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Outlives the frame: the lighting stage makes or re-points its material through
// RefreshDeferredMaterial, and ResetPrePassRenderLoop empties it.
DeferredMaterialSlot s_PrePassLighting;

// Indices of the render loop's built-in texture slots. A texture placed in one is returned with
// the rest of them, so the functions here do not release what they make.
constexpr int kSlotBasePassDepth = 6;
constexpr int kSlotNormalsSpec = 7;
constexpr int kSlotLightBuffer = 8;
// Column of a shader's path table. The base pass gets the same number as its pathKind, so that it
// and the later passes look up the same sub-shader.
constexpr int kPrePassPathKind = 3;

// Gives the index of the sub-shader to draw the entry with, or -1 for an entry to skip, and hands
// the parsed shader back through the reference. An index already chosen in the queue entry wins
// over the path table. The result is bounds-checked: index 5 in a shader of two sub-shaders
// becomes -1, so callers index subShaders without a test of their own.
int PrePassSubShader(const RenderQueueEntry& entry, const Corvex::IntShader*& parsed)
{
    parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return -1;
    int sub = entry.subShaderIndex == kSubShaderNotChosen ? -1 : int(entry.subShaderIndex);
    if (sub < 0)
        sub = parsed->pathSubShader[kPrePassPathKind];
    return sub >= 0 && size_t(sub) < parsed->subShaders.size() ? sub : -1;
}

// Sets scale 1 and offset 0 along with the texture. A null texture leaves the property with
// whatever it held before.
void SetPrePassGlobalTexture(const char* name, Texture* texture)
{
    if (texture != nullptr)
        GetDefaultPassContext().properties.SetTextureWithScaleAndOffset(Corvex::FastPropertyName(name), &texture->GetShaderTexture(), 1, 1,
                                                                        0, 0);
}

// Draws the base passes a second time into a depth texture of their own, for the renderers the
// main loop picks with basePassDepth. Entries are drawn one by one without a batch. On null the
// loop goes on with the camera target's depth and has no depth texture for the lights.
RenderTexture* RenderBasePassDepth(RenderLoop& loop, const dynamic_array<RenderQueueEntry>& entries)
{
    RenderTexture* depth = GetDeferredTemporary(loop, kSlotBasePassDepth, "Deferred BasePassDepth", kRTFmtDepth, kRTReadWriteLinear, 24);
    if (depth == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    RenderTexture::SetActive(depth);
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearAll, clear, 1.0f, 0);
    device.SetViewMatrix(loop.worldToCamera);
    for (const RenderQueueEntry& entry : entries)
    {
        const Corvex::IntShader* parsed = nullptr;
        const int sub = PrePassSubShader(entry, parsed);
        if (sub < 0)
            continue;
        const VisibleRenderer& visible = *entry.visibleRenderer;
        SetPerDrawLODFadeAndMirror(device, visible.lodFade, entry.mirrored != 0);
        const Corvex::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Corvex::Pass* pass = subShader.passes[p];
            if (pass->GetLightMode() != Corvex::kLightModePrePassBase)
                continue;
            // A pass that cannot be set gives no channels and is skipped; the entry's other base
            // passes are still tried.
            if (const ChannelAssigns* channels = entry.material->SetPassFast(pass, context, entry.shader, int(p)))
            {
                device.SetWorldMatrix(visible.transformInfo.worldMatrix);
                visible.renderer->Render(entry.subMeshIndex, *channels);
            }
        }
    }
    return depth;
}

// A 16 by 16 texture of one value, for when the lights made no buffer. HDR gets 0 and LDR gets 1,
// the same choice the final pass makes between the black and the white texture. Null when there is
// no pool or no texture to be had.
RenderTexture* MakeFakeLightBuffer(RenderLoop& loop, bool hdr)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* fake = pool != nullptr ? pool->GetTempBuffer(16, 16, kDepthFormatNone, kRTFmtARGB32, 0, kRTReadWriteLinear, 1) : nullptr;
    if (fake == nullptr)
        return nullptr;
    fake->SetName("Fake Light Buffer");
    fake->Create();
    RenderTexture::SetActive(fake);
    const float value = hdr ? 0.0f : 1.0f;
    const float clear[4] = {value, value, value, value};
    GetGfxDevice().Clear(kGfxClearColor, clear, 1.0f, 0);
    // From here the slot is responsible for returning the texture to the pool.
    SetBuiltinTexture(loop, kSlotLightBuffer, fake);
    return fake;
}

// Has three outcomes: the lights' own buffer, the fake one when RenderPrePassLights returns null,
// or null when the material is refused. Only the last leaves the final pass to bind a built-in
// texture.
RenderTexture* RenderPrePassLighting(RenderLoop& loop, DeferredLightList& lights, RenderTexture* cameraTarget, RenderTexture* depthTexture,
                                     RenderTexture* normals, const Vector4f& fade, const LayerStencilMap& stencilMap, bool forwardReceivers)
{
    Velka::Material* material = RefreshDeferredMaterial(s_PrePassLighting, 2, 2);
    if (material == nullptr)
        return nullptr;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    // The loop passes null here when neither a base-pass depth nor a resolved one exists; the
    // property then keeps its earlier value.
    if (gGraphicsCaps.canSampleDepthRenderTexture && depthTexture != nullptr)
        context.properties.SetTexture(Corvex::FastPropertyName("_CameraDepthTexture"), &depthTexture->GetShaderTexture());
    context.properties.SetTexture(Corvex::FastPropertyName("_CameraNormalsTexture"), &normals->GetShaderTexture());
    RenderTexture* lightBuffer = RenderPrePassLights(loop, *material, lights, cameraTarget, fade, stencilMap, forwardReceivers, context);
    if (lightBuffer != nullptr)
    {
        SetBuiltinTexture(loop, kSlotLightBuffer, lightBuffer);
        return lightBuffer;
    }
    return MakeFakeLightBuffer(loop, loop.camera->GetUsingHDR());
}

// Avoids needless state changes on two levels. Comparing an entry with the last one flushes the
// batch and marks the pass dirty; the pass loop then sets a pass only if its index changed or it
// is dirty. A state change placed ahead of its flush would apply to objects batched under the old
// state.
void RenderPrePassFinal(RenderLoop& loop, const dynamic_array<RenderQueueEntry>& entries, RenderTexture* cameraTarget,
                        RenderTexture* lightBuffer, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    device.SetNegativeScaleCulling(false);
    RenderTexture::SetActive(cameraTarget);
    camera.ClearNoSkybox(true);
    if (lightBuffer != nullptr)
        context.properties.SetTexture(Corvex::FastPropertyName("_LightBuffer"), &lightBuffer->GetShaderTexture());
    else
        SetPrePassGlobalTexture("_LightBuffer", hdr ? BuiltinTextures::GetBlackTexture() : BuiltinTextures::GetWhiteTexture());
    FireRenderLoopEvent(camera, 8);
    {
        // These values stay in force when no hook is installed to replace them.
        Vector4f staticDecode(2, 1, 0, 0), dynamicDecode(1, 1, 0, 0);
        if (const auto get = GetCameraHooks().getLightmapDecodeValues)
            get(staticDecode, dynamicDecode);
        RenderLoopBuiltinVector(device, "velka_Lightmap_HDR") = staticDecode;
        RenderLoopBuiltinVector(device, "velka_DynamicLightmap_HDR") = dynamicDecode;
    }
    BatchRenderer batch;
    batch.Start(device);
    // Null differs from the material of the first drawn entry, so that entry sets its fade and
    // mirror state whatever the other start values are.
    const Velka::Material* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    uint32_t lastWord = 0xFFFFFFFFu, lastHash = 0, lastLightmaps = 0;
    float lastFade = -1.0f;
    int lastPass = -1;
    bool dirty = true;
    const ChannelAssigns* channels = nullptr;
    const CameraRenderLoopLightHooks& lightServices = GetCameraHooks().renderLoopLights;
    // Runs ahead of SetPassFast at both places, because the hook is given the pass context that
    // the pass is then set from.
    const auto bindLightmaps = [&](const RenderQueueEntry& entry) {
        if (lightServices.setupLightmaps != nullptr)
            lightServices.setupLightmaps(entry.lightmapIndices.GetStatic(), entry.lightmapIndices.GetDynamic(), context);
    };
    ReflectionProbeShaderValues lastProbes;
    bool probesBound = false;
    for (const RenderQueueEntry& entry : entries)
    {
        const Corvex::IntShader* parsed = nullptr;
        const int sub = PrePassSubShader(entry, parsed);
        if (sub < 0)
            continue;
        const VisibleRenderer& visible = *entry.visibleRenderer;
        BaseRenderer* renderer = visible.renderer;
        // Packs the two values into one comparison: sub-shader 2 with a mirrored flag of 1 gives
        // 0x8002. This holds while the sub-shader index fits in 15 bits.
        const uint32_t word = uint32_t(sub) | (uint32_t(entry.mirrored) << 15);
        const uint32_t hash = renderer->GetCustomPropertiesHash();
        const float fade = visible.lodFade;
        // Non-negative fades compare in sixteenths: 0.50 and 0.55 both give 8 and share a batch,
        // while 0.57 gives 9 and starts a new one. Negative fades must agree to within 1e-6, and
        // fades of different sign never match.
        const bool sameFade = (fade >= 0 && lastFade >= 0 && int(fade * 16) == int(lastFade * 16)) ||
                              (fade < 0 && lastFade < 0 && std::fabs(fade - lastFade) <= 1e-6f);
        if (entry.material != lastMaterial || entry.shader != lastShader || word != lastWord || hash != lastHash ||
            entry.lightmapIndices.packed != lastLightmaps || !sameFade)
        {
            batch.Flush();
            lastMaterial = entry.material;
            lastShader = entry.shader;
            lastWord = word;
            lastHash = hash;
            lastLightmaps = entry.lightmapIndices.packed;
            lastFade = fade;
            SetPerDrawLODFadeAndMirror(device, fade, entry.mirrored != 0);
            dirty = true;
        }
        if (lightServices.getRendererReflectionProbeData != nullptr)
        {
            ReflectionProbeShaderValues probes;
            lightServices.getRendererReflectionProbeData(*renderer, visible.transformInfo.worldAABB, probes);
            // probesBound makes the first entry set its values even if they equal a default-made
            // lastProbes.
            if (!probesBound || !(probes == lastProbes))
            {
                batch.Flush();
                SetReflectionProbeShaderValues(device, probes);
                lastProbes = probes;
                probesBound = true;
            }
        }
        const Corvex::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Corvex::Pass* pass = subShader.passes[p];
            if (pass->GetLightMode() != Corvex::kLightModePrePassFinal)
                continue;
            // The flush is needed here because the batch may hold objects of the previous pass. In
            // the dirty case below, the entry's state change has already flushed.
            if (int(p) != lastPass)
            {
                batch.Flush();
                bindLightmaps(entry);
                channels = entry.material->SetPassFast(pass, context, entry.shader, int(p));
                lastPass = int(p);
                dirty = false;
            }
            else if (dirty)
            {
                bindLightmaps(entry);
                channels = entry.material->SetPassFast(pass, context, entry.shader, int(p));
                dirty = false;
            }
            if (channels != nullptr)
                batch.Add(renderer, visible, entry.subMeshIndex, channels, entry.staticBatchIndex, entry.allowsBatching);
        }
    }
    // Draws what the last entries left in the batch; it must come before the event, which marks
    // the end of the pass.
    batch.Flush();
    FireRenderLoopEvent(camera, 9);
}
} // namespace

// The outputs are emptied first, so a return without a normals buffer leaves nothing stale in
// them. Afterwards depthTexture holds the normals buffer until a real depth texture replaces it,
// and depthReady tells the two cases apart.
void DoPrePassRenderLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& opaque, dynamic_array<RenderQueueEntry>& forward,
                         RenderTexture** depthTexture, RenderTexture** depthNormals, bool* depthReady)
{
    *depthTexture = nullptr;
    *depthNormals = nullptr;
    *depthReady = false;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    // The queue may be reordered by job workers from here until the wait below, so the set-up in
    // between must not read it.
    const JobGroupID sort = SortPrePassQueue(opaque.data(), opaque.size(), camera.GetShouldUseOpaqueDepthSorting());
    const Vector4f fade = SetupDeferredShadowFade(loop);
    RenderLoopBuiltinVector(device, "velka_LightmapFade") = fade;
    SetupDeferredAmbient(device);
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target != nullptr && !target->IsCreated())
        target->Create();
    LayerStencilMap stencilMap;
    BuildLayerStencilMap(stencilMap);
    if (!sort.IsNull())
        GetJobQueue()->WaitForJobGroup(sort, false);

    // The base pass.
    RenderTexture* normals = GetDeferredTemporary(loop, kSlotNormalsSpec, "Deferred NormalsSpec", kRTFmtARGB32, kRTReadWriteLinear, 0);
    if (normals == nullptr)
        return;
    // Held false while the stencil buffer carries the loop's own bits, from the base pass through
    // lighting, then true again for the final pass. The early return above comes before it, so the
    // flag cannot be left false there.
    gPassStencilAllowed = false;
    const bool keepDepth = camera.GetClearFlags() == 4;
    // The load flags and the clear have to agree: depth that is not loaded has no defined content
    // and must be cleared, while kept depth must be loaded and left out of the clear.
    SetDeferredTargets(&normals, 1, target, keepDepth ? kRTSetActiveDontLoadColor : kRTSetActiveDontLoadColor | kRTSetActiveDontLoadDepth);
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, clear, 1.0f, 0);
    device.SetViewMatrix(loop.worldToCamera);
    FireRenderLoopEvent(camera, 4);
    DeferredGeometryPass base;
    base.loop = &loop;
    base.entries = &opaque;
    base.stencilMap = &stencilMap;
    base.forward = &forward;
    base.pathKind = kPrePassPathKind;
    base.lightMode = Corvex::kLightModePrePassBase;
    base.flushWhenBatchingDisabled = false;
    DrawDeferredGeometry(base);
    FireRenderLoopEvent(camera, 5);
    *depthTexture = normals;

    const MinMaxAABB receivers = WidenDeferredReceiverBounds(base.receiverBounds);
    DeferredLightList lights;
    // Without cull results the list stays empty, and the stages below still run with it.
    if (CullResults* results = loop.cullResults)
        BuildLightList(lights, results->activeLights, *results, &camera.GetShadowCache(), receivers);

    const int renderer = int(device.GetRenderer());
    RenderTexture* depthIdentity = nullptr;
    RenderTexture* depthColor = normals;
    RenderTexture* depthOf = target;
    const bool basePassDepth = renderer == 8 || (renderer == 0 && gGraphicsCaps.hasBasePassDepth);
    if (basePassDepth)
    {
        // Success redirects the forward objects' depth below to this texture, both as colour
        // target and as depth.
        if (RenderTexture* own = RenderBasePassDepth(loop, opaque))
        {
            *depthTexture = own;
            *depthReady = true;
            depthIdentity = own;
            depthColor = own;
            depthOf = own;
        }
    }
    // True only for a main light of type 1, directional, that casts shadows. Each pointer and the
    // hook itself are tested before the call.
    const bool mainShadows = lights.hasMainLight && lights.mainLight.light != nullptr && lights.mainLight.light->lightType == 1 &&
                             lights.mainLight.light->light != nullptr && GetCameraHooks().forwardLights.lightCastsShadows != nullptr &&
                             GetCameraHooks().forwardLights.lightCastsShadows(*lights.mainLight.light->light);
    // Has to precede the resolve below, so that the copied depth already contains the forward
    // objects.
    if (gGraphicsCaps.canSampleDepthRenderTexture && (mainShadows || (camera.GetDepthTextureMode() & 1) != 0))
        RenderForwardObjectsDepth(loop, depthOf, forward, depthColor, (camera.GetDepthTextureMode() & 1) != 0);
    if (!basePassDepth)
        if (RenderTexture* resolved = ResolveDeferredDepth(loop, target))
        {
            *depthTexture = resolved;
            *depthReady = true;
            depthIdentity = resolved;
        }

    RenderTexture* lightBuffer =
        RenderPrePassLighting(loop, lights, target, depthIdentity, normals, fade, stencilMap, base.forwardReceivers);
    gPassStencilAllowed = true;
    // Must wait until the lights are drawn, since they test the stencil bits that this clear
    // wipes.
    if (camera.GetClearStencilAfterLightingPass())
    {
        RenderTexture::SetActive(target);
        device.Clear(kGfxClearStencil, clear, 1.0f, 0);
    }
    RenderPrePassFinal(loop, opaque, target, lightBuffer, camera.GetUsingHDR());
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        *depthNormals = CombineDepthNormals(loop);
        // The combine works in a target of its own, so the camera's target is made active again
        // for whatever draws next.
        RenderTexture::SetActive(target);
    }
    device.SetViewMatrix(loop.worldToCamera);
    device.SetNegativeScaleCulling(false);
    ReleaseLightList(lights);
}

void ResetPrePassRenderLoop() { s_PrePassLighting = {}; }
