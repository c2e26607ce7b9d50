/*
 * Renders a camera's opaque objects into four colour targets and a stencil, then builds
 * reflections and lights from those targets in screen space. DoDeferredShadingRenderLoop drives
 * the order: sort, geometry, light list, depth, reflections, lighting, and without HDR a last copy
 * to the camera target. The geometry step also gathers what later steps need: the bounds of the
 * shadow receivers, used to cull casters, and the entries it cannot draw, handed to the caller's
 * forward list. The stencil ties the steps together: geometry sets bit 7 and leaves bit 4 alone,
 * so that volume draws can mark pixels with it. Materials are kept between frames by instance ID,
 * and the step results travel through global shader properties and numbered built-in texture
 * slots.
 */
#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredLights.h"
#include "Runtime/Camera/DepthTextures.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderQueue/DeferredSorts.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The slots hold instance IDs instead of pointers. MaterialOf looks the object up at each use, so
// a material that no longer resolves gives null and not a dangling pointer.
DeferredMaterialSlot s_DeferredShading;
DeferredMaterialSlot s_DeferredReflections;
DeferredMaterialSlot s_CombineDepthNormals;

// Slot numbers for SetBuiltinTexture. The G-buffer takes four in a row from kSlotGBuffer0 (10 to
// 13), so kSlotReflections must stay outside that range.
constexpr int kSlotDepthNormals = 4;
constexpr int kSlotDeferredDepth = 5;
constexpr int kSlotGBuffer0 = 10;
constexpr int kSlotReflections = 14;

// ID 0 means no material was made yet. An ID that resolves to an object of another class also
// gives null, so callers need only one test.
Velka::Material* MaterialOf(const DeferredMaterialSlot& slot)
{
    Object* object = slot.instanceID != 0 ? Object::IDToPointer(slot.instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Material)) ? static_cast<Velka::Material*>(object) : nullptr;
}

// A null texture leaves the earlier global binding in place; it does not clear it.
void SetGlobalRenderTexture(const char* name, RenderTexture* texture)
{
    if (texture != nullptr)
        GetDefaultPassContext().properties.SetTexture(Corvex::FastPropertyName(name), &texture->GetShaderTexture());
}

// Unlike SetGlobalRenderTexture this also sets the scale and offset of the texture to the identity
// (1, 1, 0, 0).
void SetGlobalPlainTexture(const char* name, Texture* texture)
{
    if (texture != nullptr)
        GetDefaultPassContext().properties.SetTextureWithScaleAndOffset(Corvex::FastPropertyName(name), &texture->GetShaderTexture(), 1, 1,
                                                                        0, 0);
}

void SetGlobalFloat(const char* name, float value) { GetDefaultPassContext().properties.SetFloat(Corvex::FastPropertyName(name), value); }

// Writes the value to the device's built-in vectors and, given a batch, to the batch's property
// block too. Both must agree, because draws after the batch's block has been sent read the
// device's copy.
void SetGlobalVectorBoth(GfxDevice& device, BatchRenderer* batch, const char* name, const Vector4f& value)
{
    RenderLoopBuiltinVector(device, name) = value;
    if (batch != nullptr)
        batch->GetProperties().AddPropertyVector(Corvex::FastPropertyName(name), value);
}

// LOD fades equal in one 1/16 step (or both negative and within 1e-6).
bool SameLODFade(float a, float b)
{
    // Truncation makes the steps: 0.50 and 0.55 give 8.0 and 8.8, both step 8, and count as equal,
    // while 0.5625 gives 9 and starts a new batch.
    if (a >= 0.0f && b >= 0.0f)
        return int(a * 16.0f) == int(b * 16.0f);
    if (a < 0.0f && b < 0.0f)
        return std::fabs(a - b) <= 1e-6f;
    // One fade negative and the other not: these never match, however close to zero they are.
    return false;
}

// The state that neighbouring entries must share to stay in one batch. DrawDeferredGeometry
// compares each entry with the last one drawn and flushes on a difference, so a new per-object
// value that changes the shader's input belongs here.
struct GeometryState
{
    const Velka::Material* material = nullptr;
    const Shader* shader = nullptr;
    // The sub-shader index with the mirrored flag shifted up to bit 15: sub-shader 2 drawn
    // mirrored gives 2 + 32768 = 32770. Mirrored and unmirrored objects thus never share a batch.
    uint32_t subShaderWord = 0xFFFFFFFFu;
    uint32_t propertyHash = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = -1.0f;

    bool Matches(const GeometryState& o) const
    {
        return material == o.material && shader == o.shader && subShaderWord == o.subShaderWord && propertyHash == o.propertyHash &&
               lightmapIndices == o.lightmapIndices && SameLODFade(lodFade, o.lodFade);
    }
};

// The static index sits in the low 16 bits. Masking with 0xFFFE drops bit 0, so both 0xFFFE and
// 0xFFFF count as no lightmap, while 0xFFFD becomes 0xFFFC and counts as one.
bool IsStaticallyLightmapped(uint32_t lightmapIndices) { return ((lightmapIndices & 0xFFFFu) & 0xFFFEu) != 0xFFFEu; }

void SetDeferredLightmapST(GfxDevice& device, const Vector4f& staticST, const Vector4f& dynamicST)
{
    RenderLoopBuiltinVector(device, "velka_LightmapST") = staticST;
    RenderLoopBuiltinVector(device, "velka_DynamicLightmapST") = dynamicST;
}

void SetLightmapDecodeValues(GfxDevice& device)
{
    Vector4f staticDecode(2, 1, 0, 0), dynamicDecode(1, 1, 0, 0);
    // The hook receives the defaults already filled in, so they stand when there is no hook.
    if (const auto get = GetCameraHooks().getLightmapDecodeValues)
        get(staticDecode, dynamicDecode);
    RenderLoopBuiltinVector(device, "velka_Lightmap_HDR") = staticDecode;
    RenderLoopBuiltinVector(device, "velka_DynamicLightmap_HDR") = dynamicDecode;
}

// Until the reflection probes exist every object samples the built-in
// black cube with the decode values of usage mode 0.
void ApplyDefaultReflectionProbeSample(GfxDevice& device, BatchRenderer& batch)
{
    // Draws already queued belong to the old probe values, so they must go out before the block
    // changes.
    if (batch.GetQueuedCount() != 0)
        batch.Flush();
    // The batch sends its block with one draw only: the built-in slots keep
    // the black cubes for the passes set after it (the vectors follow).
    SetReflectionProbeShaderValues(device, ReflectionProbeShaderValues());
    const Vector4f decode(1, 1, 0, 0);
    // A box without limits contains every point, so the default probe applies wherever the object
    // stands.
    const Vector4f infinity(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity(), 1);
    for (const char* cube : {"velka_SpecCube0", "velka_SpecCube1"})
    {
        const std::string base(cube);
        SetGlobalVectorBoth(device, &batch, (base + "_HDR").c_str(), decode);
        SetGlobalVectorBoth(device, &batch, (base + "_BoxMin").c_str(), Vector4f(-infinity.x, -infinity.y, -infinity.z, 1));
        SetGlobalVectorBoth(device, &batch, (base + "_BoxMax").c_str(), infinity);
        SetGlobalVectorBoth(device, &batch, (base + "_ProbePosition").c_str(), Vector4f(0, 0, 0, 0));
        batch.GetProperties().AddPropertyTexture(Corvex::FastPropertyName(cube), kTexDimCube, BuiltinTextures::GetBlackCubeTextureID());
    }
}

// Creates the target's surfaces on first use. A null result is passed on, and SetDeferredTargets
// then takes the back buffer's depth.
RenderTexture* EnsureCameraTarget(Camera& camera)
{
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target != nullptr && !target->IsCreated())
        target->Create();
    return target;
}

int ActiveSubShaderOf(Velka::Material& material)
{
    Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

// Both sides need at least one whole pixel: a rectangle 0.5 wide counts as empty, and
// GetDeferredTemporary then makes no texture.
bool CameraHasPixels(const RenderLoop& loop) { return loop.renderRect.width >= 1.0f && loop.renderRect.height >= 1.0f; }

// The counterpart of the mapping in GetDeferredTemporary: 24 bits become the stencil format again,
// 16 the 16-bit format and 0 no depth.
int DepthBitsOf(DepthBufferFormat format) { return format == kDepthFormatWithStencil ? 24 : format == kDepthFormat16 ? 16 : 0; }

// Null channels mean that no pass could be set, and nothing is drawn. The corners 0 and 1 span the
// whole viewport.
void DrawFullViewportQuad(RenderLoop& loop, const ChannelAssigns* channels, float depth)
{
    if (channels != nullptr)
        DrawViewportQuad(loop, channels, 0.0f, 0.0f, 1.0f, 1.0f, depth);
}
} // namespace

// Brings a slot's material in line with the graphics settings and returns it. Entry 0 is deferred
// shading, 1 the reflections, and other values select the legacy path. Without settings the
// material already in the slot is returned unchanged. The result may be null, which callers must
// check.
Velka::Material* RefreshDeferredMaterial(DeferredMaterialSlot& slot, int settingsEntry, int minimumPassCount)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return MaterialOf(slot);
    BuiltinShaderSettings& entry = settingsEntry == 0   ? settings->GetDeferred()
                                   : settingsEntry == 1 ? settings->GetDeferredReflections()
                                                        : settings->GetLegacyDeferred();
    Velka::Material* material = MaterialOf(slot);
    // The call takes the pointer by address and may change it, so the ID is stored only
    // afterwards. A null material stores 0, and the next call starts from nothing.
    entry.CreateMaterialIfNeeded(&material, minimumPassCount);
    slot.instanceID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

const DeviceStencilState* GetDeferredGeometryStencilState()
{
    GfxStencilState state{};
    state.stencilEnable = true;
    state.readMask = 0xFF;
    // 0xEF is every bit but bit 4 (value 16). SetupLightStencilMarkPass marks light and probe
    // volumes with that bit, so geometry must never write it.
    state.writeMask = 0xEF;
    state.stencilFuncFront = state.stencilFuncBack = 8;
    state.stencilPassOpFront = state.stencilPassOpBack = 2;
    state.stencilFailOpFront = state.stencilFailOpBack = 0;
    state.stencilZFailOpFront = state.stencilZFailOpBack = 0;
    return GetGfxDevice().CreateStencilState(state);
}

// Builds the stencil reference of one object. Bit 7 (128) is set for each object, and bit 6 (64)
// is added when it has neither a static lightmap nor probe lighting. Bit 5 (32) means beyond the
// shadow distance, and bits 0 to 3 hold the layer. An object without lightmap, beyond the distance
// and with layer bit 3, gives 192 + 32 + 8 = 232. Bit 4 stays clear throughout, as the volume
// marks need it.
int CalculateDeferredStencilBase(uint32_t lightmapIndices, bool probeLit, bool beyondShadowDistance, int layerStencilBit)
{
    int base = IsStaticallyLightmapped(lightmapIndices) || probeLit ? 128 : 192;
    if (beyondShadowDistance)
        base += 32;
    // Layers without a stencil bit arrive as -1, and shifting by a negative count is undefined, so
    // the range is tested first.
    if (layerStencilBit >= 0 && layerStencilBit < 4)
        base |= 1 << layerStencilBit;
    return base;
}

// Draws the entries in their given order and keeps one batch open for as long as the state stays
// the same. Each change of state flushes first, because queued draws are sent with the values
// bound at the time of the flush. Entries without a usable sub-shader go to the forward list. On
// return pass.receiverBounds, pass.forwardReceivers and pass.forward describe what was met.
void DrawDeferredGeometry(DeferredGeometryPass& pass)
{
    RenderLoop& loop = *pass.loop;
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    const DeviceStencilState* stencil = GetDeferredGeometryStencilState();
    const ShadowCullContext* shadow = loop.shadowCullData;
    // The distance found by shadow culling is preferred, so that the stencil's far bit agrees with
    // it; the camera computes one only when there is no culling data.
    const float shadowDistance = shadow != nullptr ? shadow->shadowDistance : loop.camera->CalculateShadowDistance();
    const Matrix4x4f& view = loop.worldToCamera;
    // The absolute values of the view matrix's depth row. Their dot product with a box's half
    // sizes gives half the box's depth along the view: row (0, 0.6, 0.8) and extents (1, 2, 1)
    // give 2.0.
    const Vector3f viewRow(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));

    GeometryState last;
    int lastPass = -1, lastReference = 0;
    // Dirty means the pass must be set again before the next draw. It starts true, so the first
    // entry sets everything.
    bool dirty = true;
    SetLightmapDecodeValues(device);
    BatchRenderer batch;
    batch.Start(device);
    const Vector4f defaultST(1, 1, 0, 0);
    SetDeferredLightmapST(device, defaultST, defaultST);
    ApplyDefaultReflectionProbeSample(device, batch);
    const ChannelAssigns* channels = nullptr;
    const CameraRenderLoopLightHooks& lightServices = GetCameraHooks().renderLoopLights;
    // Each renderer's reflection probes, applied only when they differ from
    // the last ones bound; the built-in black cube until a renderer has any.
    ReflectionProbeShaderValues lastProbes;
    bool probesBound = false;

    for (const RenderQueueEntry& entry : *pass.entries)
    {
        const VisibleRenderer& visible = *entry.visibleRenderer;
        BaseRenderer* renderer = visible.renderer;
        const AABB& bounds = visible.transformInfo.worldAABB;
        const float extentOnAxis = Dot(viewRow, bounds.GetExtent());
        // The nearest point of the box must lie past the distance too. With a distance of 50, a
        // depth of 52 and a half depth of 3, the near side is at 49, so the object still receives
        // shadows.
        const bool beyond = entry.viewDepth > shadowDistance && entry.viewDepth - extentOnAxis > shadowDistance;
        const bool receiver = !beyond && renderer->GetReceiveShadows();
        // Adding the two opposite corners is enough to cover the whole box, as both boxes are
        // axis-aligned.
        const auto growBounds = [&] {
            pass.receiverBounds.Encapsulate(bounds.CalculateMin());
            pass.receiverBounds.Encapsulate(bounds.CalculateMax());
        };

        const Corvex::IntShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
        int sub = entry.subShaderIndex == kSubShaderNotChosen ? -1 : int(entry.subShaderIndex);
        // An entry without a chosen sub-shader takes the one its shader names for this rendering
        // path; that may be negative as well, which the next test catches.
        if (sub < 0 && parsed != nullptr)
            sub = parsed->pathSubShader[pass.pathKind];
        if (sub < 0 || parsed == nullptr || size_t(sub) >= parsed->subShaders.size())
        {
            // The object is still a shadow receiver although it is drawn later. Its bounds must
            // count, or casters that only shadow forward objects could be culled, and the flag
            // tells the lighting that such receivers exist.
            if (receiver)
            {
                growBounds();
                pass.forwardReceivers = true;
            }
            pass.forward->push_back(entry);
            // This leaves before any state is compared or changed, so an object sent to the
            // forward list does not break the open batch.
            continue;
        }

        // The mask keeps the index within the 32 entries of bitOfLayer.
        const int layer = renderer->GetLayer() & 31;
        const int layerBit = pass.stencilMap != nullptr ? pass.stencilMap->bitOfLayer[layer] : -1;
        const int base = CalculateDeferredStencilBase(entry.lightmapIndices.packed, false, beyond, layerBit);

        GeometryState state;
        state.material = entry.material;
        state.shader = entry.shader;
        state.subShaderWord = uint32_t(sub) | (uint32_t(entry.mirrored) << 15);
        state.propertyHash = renderer->GetCustomPropertiesHash();
        state.lightmapIndices = entry.lightmapIndices.packed;
        state.lodFade = visible.lodFade;
        if (!state.Matches(last))
        {
            // The draws waiting in the batch belong to the previous state and must be sent before
            // the fade and mirror values are replaced.
            batch.Flush();
            last = state;
            SetPerDrawLODFadeAndMirror(device, visible.lodFade, entry.mirrored != 0);
            dirty = true;
        }
        else if (pass.flushWhenBatchingDisabled && parsed->IsBatchingDisabled(visible.lodFade))
            batch.Flush();

        // An object outside a static batch has its own place in the lightmap. Two objects can
        // share lightmap indices and still differ here, so equal state is not enough and the batch
        // is flushed each time.
        if (IsStaticallyLightmapped(entry.lightmapIndices.packed) && entry.staticBatchIndex == 0)
        {
            batch.Flush();
            SetDeferredLightmapST(device, renderer->GetLightmapST(kStaticLightmap), renderer->GetLightmapST(kDynamicLightmap));
        }
        if (lightServices.getRendererReflectionProbeData != nullptr)
        {
            ReflectionProbeShaderValues probes;
            lightServices.getRendererReflectionProbeData(*renderer, bounds, probes);
            // Comparing with the last values bound avoids a flush for neighbours that share their
            // probes. The flag forces the first set, since lastProbes holds only defaults until
            // then.
            if (!probesBound || !(probes == lastProbes))
            {
                batch.Flush();
                SetReflectionProbeShaderValues(device, probes);
                lastProbes = probes;
                probesBound = true;
            }
        }

        const Corvex::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        // Every pass with the wanted light mode is drawn in turn. With two such passes the pass
        // index changes on each draw, so these objects never batch with each other.
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Corvex::Pass* shaderPass = subShader.passes[p];
            if (shaderPass->GetLightMode() != pass.lightMode)
                continue;
            // The reference value is device state, not part of the draw. A change of layer bit or
            // of the distance bit therefore ends the batch even when the material stays the same.
            if (int(p) != lastPass || base != lastReference)
            {
                batch.Flush();
                dirty = true;
            }
            if (dirty)
            {
                // The lightmaps go into the context before SetPassFast is called with that same
                // context.
                if (lightServices.setupLightmaps != nullptr)
                    lightServices.setupLightmaps(entry.lightmapIndices.GetStatic(), entry.lightmapIndices.GetDynamic(), context);
                channels = entry.material->SetPassFast(shaderPass, context, entry.shader, int(p));
                // The pass's own reference bits are joined to the object's. They are read after
                // SetPassFast so that they come from the pass just set and not from the one
                // before.
                device.SetStencilState(stencil, base | device.GetPassStencilRef());
                lastPass = int(p);
                lastReference = base;
                dirty = false;
            }
            if (receiver)
                growBounds();
            if (channels != nullptr)
                batch.Add(renderer, visible, entry.subMeshIndex, channels, entry.staticBatchIndex, entry.allowsBatching);
        }
    }
    // The last group of equal draws is still waiting when the loop ends.
    batch.Flush();
}

// Adds 0.01 on each side so that a flat box gains volume: a floor at y = 0 becomes -0.01 to 0.01.
// A default box, meaning no receiver was found, is returned untouched so that it still compares
// equal to an empty one.
MinMaxAABB WidenDeferredReceiverBounds(const MinMaxAABB& bounds)
{
    if (bounds == MinMaxAABB())
        return bounds;
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    return MinMaxAABB(bounds.GetMin() - grow, bounds.GetMax() + grow);
}

// Gives the device the fade centre and returns the fade vector. The caller uses that one vector
// for the lightmap fade and for all lights, so that they fade together.
Vector4f SetupDeferredShadowFade(RenderLoop& loop)
{
    Vector4f center;
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    GetShadowFadeCenterAndType(*loop.camera, center, shadowDistance, fadeRadius);
    GfxDevice& device = GetGfxDevice();
    RenderLoopBuiltinVector(device, "velka_ShadowFadeCenterAndType") = center;
    Vector4f fade;
    CalculateLightShadowFade(*loop.camera, 1.0f, shadowDistance, fadeRadius, fade);
    return fade;
}

void SetupDeferredAmbient(GfxDevice& device)
{
    // The set-up writes the flat colour, linearised as the colour space asks,
    // as the sky colour; without render settings it stays as it was.
    if (const auto setupAmbient = GetCameraHooks().renderLoopLights.setupAmbient)
        setupAmbient();
    // The copy has to follow the hook, which has just written the sky colour.
    RenderLoopBuiltinVector(device, "velka_Ambient") = RenderLoopBuiltinVector(device, "velka_AmbientSky");
}

// Binds several colour targets with one depth surface. With a null colour it returns false before
// touching the device, so the earlier targets stay active. A null depthOf selects the back
// buffer's depth. colorCount must not exceed kMaxSupportedRenderTargets, the size of the array
// below.
bool SetDeferredTargets(RenderTexture* const* colors, int colorCount, RenderTexture* depthOf, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup{};
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < colorCount; ++i)
    {
        if (colors[i] == nullptr)
            return false;
        setup.color[i] = colors[i]->GetColorSurfaceHandle();
        // Filled in step with setup.color: both arrays must name the same texture at the same
        // index.
        textures[i] = colors[i];
    }
    if (depthOf != nullptr)
        setup.depth = depthOf->GetDepthSurfaceHandle();
    else
        device.GetBackBufferDepthSurface(&setup.depth);
    setup.colorCount = colorCount;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.flags = 0;
    return RenderTexture::SetActive(setup, textures, flags);
}

// Takes a texture from the pool and creates its surfaces. Null is returned, with an error logged,
// when there is no pool, the camera has no pixels or creation fails. A slot below 0 keeps the
// texture out of the built-in slots, for callers that publish it themselves.
RenderTexture* GetDeferredTemporary(RenderLoop& loop, int slot, const char* name, int colorFormat, int readWrite, int depthBits)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // 24 bits or more give the stencil format, 1 to 23 the 16-bit one, and 0 or less no depth at
    // all.
    const DepthBufferFormat depth = depthBits >= 24 ? kDepthFormatWithStencil : depthBits > 0 ? kDepthFormat16 : kDepthFormatNone;
    const uint32_t flags = colorFormat == kRTFmtDepth ? uint32_t(kRBSampleOnlyDepth) : 0u;
    RenderTexture* texture = pool != nullptr && CameraHasPixels(loop) ? pool->GetTempBuffer(-1, -1, depth, RenderTextureFormat(colorFormat),
                                                                                            flags, RenderTextureReadWrite(readWrite), 1)
                                                                      : nullptr;
    if (texture != nullptr)
    {
        texture->SetName(name);
        texture->SetFilterMode(kTexFilterNearest);
        if (!texture->Create())
        {
            // A texture whose surfaces could not be made goes back to the pool at once, as the
            // caller only sees null and could not return it.
            pool->ReleaseTempBuffer(texture);
            texture = nullptr;
        }
    }
    if (texture == nullptr)
    {
        ErrorString(Format("Failed to create RenderTexture with format %d", colorFormat).c_str());
        return nullptr;
    }
    if (slot >= 0)
        SetBuiltinTexture(loop, slot, texture);
    return texture;
}

// Draws the depth of the forward objects into the camera target's depth, which holds only deferred
// objects until then. If the camera asked for a depth texture, all forward entries are drawn.
// Otherwise only shadow receivers with a shadow caster pass are, as the main light's shadows are
// then the one use. It leaves colorTarget bound, so the caller must bind its own target again.
void RenderForwardObjectsDepth(RenderLoop&, RenderTexture* cameraTarget, const dynamic_array<RenderQueueEntry>& forward,
                               RenderTexture* colorTarget, bool cameraWantsDepth)
{
    if (forward.empty())
        return;
    dynamic_array<RenderQueueEntry> casters(kMemTempAlloc);
    const dynamic_array<RenderQueueEntry>* drawn = &forward;
    if (!cameraWantsDepth)
    {
        for (const RenderQueueEntry& entry : forward)
        {
            const Corvex::IntShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
            int passIndex = -1;
            if (entry.visibleRenderer->renderer->GetReceiveShadows() && parsed != nullptr &&
                parsed->FindFirstPassWithLightMode(Corvex::kLightModeShadowCaster, passIndex) != nullptr)
                casters.push_back(entry);
        }
        if (casters.empty())
            return;
        drawn = &casters;
    }
    SetDeferredTargets(&colorTarget, 1, cameraTarget, 0);
    GfxDevice& device = GetGfxDevice();
    const bool bias = gGraphicsCaps.deferredForwardDepthBias;
    // The bias is global device state. It has to return to 0 after the draws, or everything drawn
    // later would be shifted too.
    if (bias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderDepthTextureEntries(*drawn, nullptr, -1, false, GetDefaultPassContext());
    if (bias)
        device.SetGlobalDepthBias(0.0f, 0.0f);
}

// Copies the current depth into a texture that shaders can sample. Null means that the device does
// not resolve depth or that the texture could not be made; the caller then falls back on the
// camera target itself.
RenderTexture* ResolveDeferredDepth(RenderLoop& loop, RenderTexture* cameraTarget)
{
    GfxDevice& device = GetGfxDevice();
    const int renderer = int(device.GetRenderer());
    // Renderer 1 resolves only with both capabilities; the other renderers listed do so without a
    // further test.
    const bool resolves = renderer == 0 || renderer == 2 || renderer == 11 || renderer == 14 || renderer == 17 || renderer == 18 ||
                          (renderer == 1 && gGraphicsCaps.hasNativeDepthTexture && gGraphicsCaps.deferredDepthResolve);
    if (!resolves)
        return nullptr;
    // Without a camera target the back buffer is drawn to, and its depth is taken to have a
    // stencil, which gives 24 bits.
    const DepthBufferFormat format = cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormatWithStencil;
    RenderTexture* depth =
        GetDeferredTemporary(loop, kSlotDeferredDepth, "Deferred Depth", kRTFmtDepth, kRTReadWriteLinear, DepthBitsOf(format));
    if (depth == nullptr)
        return nullptr;
    device.ResolveDepthIntoTexture(depth->GetColorSurfaceHandle(), depth->GetDepthSurfaceHandle());
    return depth;
}

// Packs depth and normals into one texture with a full-screen draw. The material is made on first
// use and found by its ID afterwards. When the shader or the material is missing the result is
// null and nothing is logged, and the next call tries again because the slot still holds 0.
RenderTexture* CombineDepthNormals(RenderLoop& loop)
{
    Velka::Material* material = MaterialOf(s_CombineDepthNormals);
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(VelkaStr("Hidden/Internal-CombineDepthNormals")) : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Velka::Material::CreateMaterial(shader, 61);
        s_CombineDepthNormals.instanceID = material != nullptr ? material->GetInstanceID() : 0;
        if (material == nullptr)
            return nullptr;
    }
    // Slot -1 holds back publication: the texture enters its slot and gets its global name only
    // after the blit has filled it.
    RenderTexture* texture = GetDeferredTemporary(loop, -1, "Camera DepthNormals", kRTFmtARGB32, kRTReadWriteLinear, 0);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice().Clear(kGfxClearColor, clear, 1.0f, 0);
    BlitWithMaterial(nullptr, texture, material, 0, false, -1);
    SetBuiltinTexture(loop, kSlotDepthNormals, texture);
    SetGlobalRenderTexture("_CameraDepthNormalsTexture", texture);
    return texture;
}

// Picks how a probe's box is drawn from where its bounding sphere lies in depth. Extents (1, 2, 2)
// without blend distance give r = 3. With the centre 10 ahead, a quad depth of 0.3 and a far limit
// of 999, it spans 7 to 13 and is marked. With the centre 2 ahead it spans -1 to 5 and is near
// only.
DeferredProbeShape ClassifyDeferredProbe(const DeferredReflectionProbe& probe, const Vector3f& viewAxis, float axisOffset, float quadDepth,
                                         float farLimit)
{
    const Vector3f grown = probe.extents + Vector3f(probe.blendDistance, probe.blendDistance, probe.blendDistance);
    // The half diagonal of the grown box. A sphere of this radius encloses the box from any view
    // direction, so a box may be classed as cut although it is not, but never the other way round.
    const float r = Magnitude(grown);
    const float d = Dot(viewAxis, probe.center) + axisOffset;
    const bool nearPlane = d - r <= quadDepth;
    const bool farPlane = d + r >= farLimit;
    // With both ends possibly clipped, neither the front nor the back faces are sure to be
    // complete, so the whole viewport is drawn instead.
    if (nearPlane && farPlane)
        return kDeferredProbeQuad;
    if (nearPlane)
        return kDeferredProbeNearOnly;
    if (farPlane)
        return kDeferredProbeFarOnly;
    return kDeferredProbeMarked;
}

namespace
{
void SetProbeVectors(GfxDevice& device, MaterialPropertyBlock& block, const Vector4f& boxMin, const Vector4f& boxMax,
                     const Vector4f& position0, const Vector4f& position1, const Vector4f& decode)
{
    const std::pair<const char*, Vector4f> values[] = {{"velka_SpecCube0_BoxMin", boxMin},
                                                       {"velka_SpecCube0_BoxMax", boxMax},
                                                       {"velka_SpecCube0_ProbePosition", position0},
                                                       {"velka_SpecCube1_ProbePosition", position1},
                                                       {"velka_SpecCube0_HDR", decode}};
    for (const auto& [name, value] : values)
    {
        RenderLoopBuiltinVector(device, name) = value;
        block.AddPropertyVector(Corvex::FastPropertyName(name), value);
    }
}

// One function and one operation serve both faces, and the operation also covers pass, fail and
// depth fail alike. A state with differing operations, such as the geometry's, cannot be made
// here.
const DeviceStencilState* MakeStencil(bool enable, uint8_t readMask, uint8_t writeMask, uint8_t func, uint8_t op)
{
    GfxStencilState s{};
    s.stencilEnable = enable;
    s.readMask = readMask;
    s.writeMask = writeMask;
    s.stencilFuncFront = s.stencilFuncBack = func;
    s.stencilPassOpFront = s.stencilPassOpBack = op;
    s.stencilFailOpFront = s.stencilFailOpBack = op;
    s.stencilZFailOpFront = s.stencilZFailOpBack = op;
    return GetGfxDevice().CreateStencilState(s);
}

const DeviceStencilState* MakeDisabledStencil() { return MakeStencil(false, 0xFF, 0xFF, 8, 0); }

// All four channels are written (15 = 1 + 2 + 4 + 8) and the source replaces the target. This is
// needed after the stencil mark pass, which masks colour out.
void ResetBlendToOpaque(GfxDevice& device)
{
    GfxBlendState blend{};
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = 1;
    blend.dstBlend = 0;
    blend.srcBlendAlpha = 1;
    blend.dstBlendAlpha = 0;
    device.SetBlendState(device.CreateBlendState(blend));
}

Mesh* BuiltinCubeMesh()
{
    const int id = GetBuiltinResourceManager().GetResourceInstanceID(43, VelkaStr("Cube.fbx"));
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}

// The cube is grown by the blend distance, so the soft edge outside the box gets pixels as well.
// Extents of 1 and a blend distance of 0.5 give a side of 3. No rotation is applied: probe boxes
// are aligned with the world axes.
void DrawProbeCube(Mesh* cube, const ChannelAssigns* channels, const DeferredReflectionProbe& probe)
{
    if (cube == nullptr || channels == nullptr)
        return;
    const Vector3f size = (probe.extents + Vector3f(probe.blendDistance, probe.blendDistance, probe.blendDistance)) * 2.0f;
    Matrix4x4f world;
    world.SetScale(size);
    world.SetPosition(probe.center);
    DrawUtil::DrawMesh(*channels, cube->GetDrawInterface(), world, -1);
}
} // namespace

// Fills a buffer with reflections in layers: the sky over the whole viewport, then each probe
// blended over what is already there. Each probe is drawn by the shape ClassifyDeferredProbe
// picks, so that it costs few pixels and is still complete when a clip plane cuts it. Returns null
// when the material or the buffer cannot be made, which CompositeDeferredReflections accepts.
RenderTexture* RenderDeferredReflections(RenderLoop& loop, RenderTexture* cameraTarget, const DeferredReflectionProbe* probes,
                                         int probeCount, const DeferredReflectionProbe* sky)
{
    Velka::Material* material = RefreshDeferredMaterial(s_DeferredReflections, 1, 1);
    if (material == nullptr)
    {
        ErrorString("Failed to create deferred reflections materials");
        return nullptr;
    }
    Camera& camera = *loop.camera;
    const bool hdr = camera.GetUsingHDR();
    // Half floats need both HDR and device support. In all other cases the 10-bit format is
    // preferred and the 8-bit one is the last resort.
    const int format = gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf] && hdr ? kRTFmtARGBHalf
                       : gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGB2101010]   ? kRTFmtARGB2101010
                                                                                        : kRTFmtARGB32;
    RenderTexture* buffer = GetDeferredTemporary(loop, kSlotReflections, "Deferred Reflections", format, kRTReadWriteDefault, 0);
    if (buffer == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    // The camera target's depth and stencil stay bound, as the probe draws test against what the
    // geometry left there.
    SetDeferredTargets(&buffer, 1, cameraTarget, 0);
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearColor, clear, 1.0f, 0);
    FireRenderLoopEvent(camera, 21);

    // Slightly inside the clip planes, so that rounding cannot clip the rectangle: near 0.3 gives
    // 0.3003 and far 1000 gives 999.
    const float quadDepth = camera.GetNear() * 1.001f;
    const float farLimit = camera.GetFar() * 0.999f;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The camera-to-world matrix carries the view's z flip: its third column
    // points backwards, and the tests below want distances in front.
    Vector3f viewAxis(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float axisLength = Magnitude(viewAxis);
    // A matrix without a usable axis gives a zero vector here instead of a division by almost
    // zero; the depth of every probe then comes out as 0.
    viewAxis = axisLength > 1e-5f ? viewAxis / axisLength : Vector3f(0, 0, 0);
    // With this offset the dot product of the axis and a point gives its distance ahead of the
    // camera. A camera at z = -10 looking along +z gets 10, so a probe at z = 5 lies 15 ahead.
    const float axisOffset = -Dot(viewAxis, camera.GetPosition());

    GfxRasterState frontCull{};
    frontCull.cullMode = kCullFront;
    const DeviceRasterState* frontCulling = device.CreateRasterState(frontCull);
    GfxDepthState greater{};
    greater.depthWrite = false;
    greater.depthFunc = 5;
    const DeviceDepthState* depthGreater = device.CreateDepthState(greater);
    GfxDepthState always{};
    always.depthWrite = false;
    always.depthFunc = 8;
    const DeviceDepthState* depthAlways = device.CreateDepthState(always);
    const DeviceStencilState* disabled = MakeDisabledStencil();
    device.SetStencilState(disabled, 0);

    Mesh* cube = BuiltinCubeMesh();
    MaterialPropertyBlock block(kMemTempAlloc);
    const float inf = std::numeric_limits<float>::infinity();
    // Texture 0 stands for no sky. The black cube and neutral decode values then take its place,
    // so the base layer is still drawn.
    const bool skyTexture = sky != nullptr && sky->texture != 0;
    SetProbeVectors(device, block, Vector4f(-inf, -inf, -inf, 1), Vector4f(inf, inf, inf, 1), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 1),
                    skyTexture ? sky->decode : Vector4f(1, 1, 0, 0));
    block.AddPropertyTexture(Corvex::FastPropertyName("velka_SpecCube0"), kTexDimCube,
                             skyTexture ? sky->texture : BuiltinTextures::GetBlackCubeTextureID());
    SetGlobalFloat("_LightAsQuad", 1.0f);
    // The sky replaces the cleared colour, with factors 1 and 0. These are set before SetPassSlow,
    // since the pass takes its blend from the material.
    material->SetFloat(Corvex::FastPropertyName("_SrcBlend"), 1.0f);
    material->SetFloat(Corvex::FastPropertyName("_DstBlend"), 0.0f);
    const ChannelAssigns* skyChannels = material->SetPassSlow(0, context, ActiveSubShaderOf(*material));
    // Set after SetPassSlow, so that the pass's own depth state does not override it.
    device.SetDepthState(depthAlways);
    DrawFullViewportQuad(loop, skyChannels, quadDepth);

    // Works on a copy, so the caller's order is kept; a negative count is treated as none.
    std::vector<DeferredReflectionProbe> sorted(probes, probes + std::max(0, probeCount));
    std::sort(sorted.begin(), sorted.end(), [](const DeferredReflectionProbe& a, const DeferredReflectionProbe& b) {
        return ReflectionProbeLess(ReflectionProbeOrderKey{a.exists, a.importance, a.extents},
                                   ReflectionProbeOrderKey{b.exists, b.importance, b.extents});
    });
    // From here on draws blend with the buffer and no longer replace it, so the sorted order
    // decides which probe ends up on top.
    material->SetFloat(Corvex::FastPropertyName("_SrcBlend"), 5.0f);
    material->SetFloat(Corvex::FastPropertyName("_DstBlend"), 10.0f);
    for (const DeferredReflectionProbe& probe : sorted)
    {
        const Vector3f& c = probe.center;
        const Vector3f& e = probe.extents;
        const float b = probe.blendDistance;
        // The shader gets the box without the blend distance, although the drawn cube includes it.
        // Centre (0, 1, 0) with extents (2, 1, 2) gives (-2, 0, -2) to (2, 2, 2). The w of the
        // first position switches box projection, and the w of the second carries the blend
        // distance, kept at 0.001 or more so that it is never zero.
        SetProbeVectors(device, block, Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 1), Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1),
                        Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f),
                        Vector4f(0, 0, 0, b > 0.001f ? b : 0.001f), probe.decode);
        block.AddPropertyTexture(Corvex::FastPropertyName("velka_SpecCube0"), kTexDimCube, probe.texture);
        switch (ClassifyDeferredProbe(probe, viewAxis, axisOffset, quadDepth, farLimit))
        {
        case kDeferredProbeQuad:
            SetGlobalFloat("_LightAsQuad", 1.0f);
            DrawFullViewportQuad(loop, material->SetPassSlow(0, context, ActiveSubShaderOf(*material)), quadDepth);
            break;
        case kDeferredProbeMarked:
        {
            SetGlobalFloat("_LightAsQuad", 0.0f);
            // First draw of two: it writes no colour and only marks, in stencil bit 4, the pixels
            // whose geometry lies inside the cube. The 0 means that no layers are left out.
            DrawProbeCube(cube, SetupLightStencilMarkPass(context, 0, 128), probe);
            ResetBlendToOpaque(device);
            const ChannelAssigns* channels = material->SetPassSlow(0, context, ActiveSubShaderOf(*material));
            GfxStencilState s{};
            s.stencilEnable = true;
            // 0x90 and the reference 144 are both 128 + 16, the geometry bit together with the
            // mark bit. The write mask 0x10 confines this draw's stencil changes to the mark, so
            // layer and shadow bits survive for the lights.
            s.readMask = 0x90;
            s.writeMask = 0x10;
            s.stencilFuncFront = s.stencilFuncBack = 3;
            s.stencilPassOpFront = s.stencilPassOpBack = 1;
            s.stencilFailOpFront = s.stencilFailOpBack = 1;
            s.stencilZFailOpFront = s.stencilZFailOpBack = 1;
            device.SetStencilState(device.CreateStencilState(s), 144);
            DrawProbeCube(cube, channels, probe);
            break;
        }
        case kDeferredProbeNearOnly:
        case kDeferredProbeFarOnly:
        {
            SetGlobalFloat("_LightAsQuad", 0.0f);
            const ChannelAssigns* channels = material->SetPassSlow(0, context, ActiveSubShaderOf(*material));
            // The near plane may cut away the cube's front faces, so its back faces are drawn
            // instead, wherever they lie behind the geometry. A cube cut by the far plane may lack
            // its back faces and keeps the pass's normal states.
            if (ClassifyDeferredProbe(probe, viewAxis, axisOffset, quadDepth, farLimit) == kDeferredProbeNearOnly)
            {
                device.SetRasterState(frontCulling);
                device.SetDepthState(depthGreater);
            }
            // Only bit 7 is compared, the one each deferred object writes, so the object's layer,
            // lightmap and shadow bits have no influence here.
            device.SetStencilState(MakeStencil(true, 0x80, 0xFF, 3, 0), 128);
            DrawProbeCube(cube, channels, probe);
            break;
        }
        }
    }
    device.SetStencilState(disabled, 0);
    FireRenderLoopEvent(camera, 22);
    return buffer;
}

namespace
{
// Draws the reflection buffer into the light buffer with pass 1 of the reflection material. The
// material is only required to have one pass when it is refreshed, so a shader without a second
// one is skipped here and reflections are left out.
void CompositeDeferredReflections(RenderLoop& loop, RenderTexture* reflections, RenderTexture* lightBuffer)
{
    Velka::Material* material = MaterialOf(s_DeferredReflections);
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (reflections == nullptr || parsed == nullptr || parsed->subShaders.empty() || parsed->subShaders[0]->passCount <= 1)
        return;
    const bool hdr = loop.camera->GetUsingHDR();
    // With HDR the factors 1 and 1 add the reflections to the light already in the buffer.
    material->SetFloat(Corvex::FastPropertyName("_SrcBlend"), hdr ? 1.0f : 2.0f);
    material->SetFloat(Corvex::FastPropertyName("_DstBlend"), hdr ? 1.0f : 0.0f);
    SetGlobalRenderTexture("_CameraReflectionsTexture", reflections);
    SetGlobalFloat("_LightAsQuad", 1.0f);
    RenderTexture::SetActive(lightBuffer);
    DrawFullViewportQuad(loop, material->SetPassSlow(1, GetDefaultPassContext(), ActiveSubShaderOf(*material)),
                         loop.camera->GetNear() * 1.001f);
}

// Used only without HDR, where light gathers in a separate target. Pass 1 of the shading material
// brings it into the camera target, which is why that material is refreshed with a minimum of two
// passes.
void RenderDeferredFinalPass(RenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer, Velka::Material& material)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;
    device.SetNegativeScaleCulling(false);
    RenderTexture::SetActive(cameraTarget);
    // The blit is a full-screen shape and would show as lines in wireframe mode, so the mode is
    // switched off and put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // 128 is stencil bit 7, present on each pixel that deferred geometry covered; the other pixels
    // are background.
    SetGlobalFloat("_StencilNonBackground", 128.0f);
    camera.ClearNoSkybox(true);
    if (lightBuffer != nullptr)
        SetGlobalRenderTexture("_LightBuffer", lightBuffer);
    else
        SetGlobalPlainTexture("_LightBuffer", BuiltinTextures::GetWhiteTexture());
    FireRenderLoopEvent(camera, 8);
    BlitWithMaterial(lightBuffer, cameraTarget, &material, 1, cameraTarget != nullptr, -1);
    FireRenderLoopEvent(camera, 9);
    device.SetWireframe(wireframe);
}

// Answers false for a main light of any type but 1, and also when the lighting library has not
// supplied its hook.
bool MainLightCastsShadows(const DeferredLightList& list)
{
    if (!list.hasMainLight || list.mainLight.light == nullptr || list.mainLight.light->lightType != 1)
        return false;
    const auto casts = GetCameraHooks().forwardLights.lightCastsShadows;
    return list.mainLight.light->light != nullptr && casts != nullptr && casts(*list.mainLight.light->light);
}
} // namespace

// Runs the whole deferred path for one camera. The outputs are cleared first, so an early return
// leaves them null and false. Once geometry is drawn depthTexture holds the first colour target,
// and it is replaced by the real depth texture only when a resolve succeeds, so callers must test
// depthReady before treating it as depth. Forward entries are appended for the caller to draw.
void DoDeferredShadingRenderLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& opaque, dynamic_array<RenderQueueEntry>& forward,
                                 RenderTexture** depthTexture, RenderTexture** depthNormals, bool* depthReady)
{
    *depthTexture = nullptr;
    *depthNormals = nullptr;
    *depthReady = false;
    Velka::Material* shading = RefreshDeferredMaterial(s_DeferredShading, 0, 2);
    if (shading == nullptr)
        return;
    Camera& camera = *loop.camera;
    if (!CameraHasPixels(loop))
    {
        ErrorString(Format("Failed to create RenderTexture with format %d", kRTFmtARGB32).c_str());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();

    // The sort may run as a job on the opaque array while the set-up below proceeds. Nothing may
    // read or change that array until the wait further down.
    const JobGroupID sort = SortDeferredQueue(opaque.data(), opaque.size(), camera.GetShouldUseOpaqueDepthSorting());
    const Vector4f fade = SetupDeferredShadowFade(loop);
    SetupDeferredAmbient(device);
    RenderTexture* target = EnsureCameraTarget(camera);
    LayerStencilMap stencilMap;
    BuildLayerStencilMap(stencilMap);
    // The flag stays false from here until the lighting is done. Each return in between has to set
    // it to true again.
    gPassStencilAllowed = false;
    RenderLoopBuiltinVector(device, "velka_LightmapFade") = Vector4f(fade.x, fade.y, 1, 1);
    if (!sort.IsNull())
        GetJobQueue()->WaitForJobGroup(sort, false);

    // The G-buffer.
    const bool hdr = camera.GetUsingHDR();
    device.SetNegativeScaleCulling(false);
    const bool linearGBuffer = gGraphicsCaps.gbufferIsLinear;
    const int wideFormat = gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGB2101010] ? kRTFmtARGB2101010 : kRTFmtARGB32;
    const int formats[4] = {kRTFmtARGB32, kRTFmtARGB32, wideFormat, wideFormat};
    // The first two targets follow the device's G-buffer setting, while the last two are linear in
    // every case.
    const int readWrite[4] = {linearGBuffer ? kRTReadWriteLinear : kRTReadWriteDefault,
                              linearGBuffer ? kRTReadWriteLinear : kRTReadWriteDefault, kRTReadWriteLinear, kRTReadWriteLinear};
    RenderTexture* gbuffer[4] = {};
    // With HDR the camera target itself serves as the fourth target, so light lands there directly
    // and only three temporaries are needed.
    const int temporaries = hdr ? 3 : 4;
    for (int i = 0; i < temporaries; ++i)
    {
        gbuffer[i] = GetDeferredTemporary(loop, kSlotGBuffer0 + i, "Deferred GBuffer", formats[i], readWrite[i], 0);
        if (gbuffer[i] == nullptr)
        {
            gPassStencilAllowed = true;
            return;
        }
    }
    if (hdr)
    {
        // The background is cleared into the camera target now, before it is bound as a G-buffer
        // target, since HDR has no final pass that could do it later. The slot is emptied because
        // no temporary belongs to it.
        gbuffer[3] = target;
        SetBuiltinTexture(loop, kSlotGBuffer0 + 3, nullptr);
        RenderTexture::SetActive(target);
        camera.ClearNoSkybox(true);
    }
    const bool keepDepth = camera.GetClearFlags() == 4;
    // Colour is cleared right away, so its old content need not be loaded. Depth must be loaded
    // when the camera keeps it.
    uint32_t targetFlags = keepDepth ? kRTSetActiveDontLoadColor : kRTSetActiveDontLoadColor | kRTSetActiveDontLoadDepth;
    if (hdr)
        targetFlags |= kRTSetActiveKeepViewport;
    // With HDR only the three temporaries are bound for the clear. Otherwise the clear would wipe
    // the background just written to the camera target, which joins as the fourth target
    // afterwards.
    SetDeferredTargets(gbuffer, temporaries, target, targetFlags);
    const float clearColor[4] = {0, 0, 0, 0};
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, clearColor, 1.0f, 0);
    if (hdr)
        SetDeferredTargets(gbuffer, 4, target, targetFlags);
    device.SetViewMatrix(loop.worldToCamera);
    FireRenderLoopEvent(camera, 4);
    DeferredGeometryPass geometry;
    geometry.loop = &loop;
    geometry.entries = &opaque;
    geometry.stencilMap = &stencilMap;
    geometry.forward = &forward;
    geometry.pathKind = 4;
    geometry.lightMode = Corvex::kLightModeDeferred;
    DrawDeferredGeometry(geometry);
    FireRenderLoopEvent(camera, 5);
    *depthTexture = gbuffer[0];

    // Must outlive the light list, whose shadow jobs read it. It therefore stays a local of this
    // function until ReleaseLightList at the end.
    const MinMaxAABB receivers = WidenDeferredReceiverBounds(geometry.receiverBounds);
    DeferredLightList lights;
    CullResults* results = loop.cullResults;
    if (results != nullptr)
        BuildLightList(lights, results->activeLights, *results, &camera.GetShadowCache(), receivers);

    // The forward objects' depth is needed in two cases: shadows of the main light, or a camera
    // that asked for a depth texture. It has to be drawn before the resolve below, or the copy
    // would lack these objects.
    if (gGraphicsCaps.canSampleDepthRenderTexture && (MainLightCastsShadows(lights) || (camera.GetDepthTextureMode() & 1) != 0))
    {
        RenderForwardObjectsDepth(loop, target, forward, gbuffer[0], (camera.GetDepthTextureMode() & 1) != 0);
        if (hdr)
            RenderTexture::SetActive(target);
    }
    // The fallback for devices that do not resolve: the lights then read the camera target's own
    // texture, or an empty ID without a target.
    TextureID depthID = target != nullptr ? target->GetTextureID() : TextureID();
    if (RenderTexture* resolved = ResolveDeferredDepth(loop, target))
    {
        *depthTexture = resolved;
        *depthReady = true;
        depthID = resolved->GetTextureID();
    }
    if (gGraphicsCaps.canSampleDepthRenderTexture && *depthReady)
        SetGlobalRenderTexture("_CameraDepthTexture", *depthTexture);
    static const char* const kGBufferNames[4] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                                 "_CameraGBufferTexture3"};
    for (int i = 0; i < 4; ++i)
        SetGlobalRenderTexture(kGBufferNames[i], gbuffer[i]);

    std::vector<DeferredReflectionProbe> probes;
    DeferredReflectionProbe sky;
    // Marks the sky as absent until the hook fills it in.
    sky.texture = 0;
    if (const auto getProbes = GetCameraHooks().renderLoopLights.getDeferredReflectionProbes)
        getProbes(probes, sky);
    // Runs after the G-buffer textures are bound by name, and before the lights, which accumulate
    // in the same buffer as the composite.
    RenderTexture* reflections = RenderDeferredReflections(loop, target, probes.data(), int(probes.size()), &sky);
    CompositeDeferredReflections(loop, reflections, gbuffer[3]);

    // The geometry pass ran with 1 and 1 in the last two components; the lights get the complete
    // fade.
    RenderLoopBuiltinVector(device, "velka_LightmapFade") = fade;
    RenderLighting(loop, *shading, lights, target, depthID, gbuffer, 4, fade, stencilMap, receivers, geometry.forwardReceivers, context);
    gPassStencilAllowed = true;

    if (!hdr)
        RenderDeferredFinalPass(loop, target, gbuffer[3], *shading);
    else
    {
        // The light is already in the camera target, so nothing is drawn. Both events still fire,
        // and listeners see the same sequence in either mode.
        FireRenderLoopEvent(camera, 8);
        FireRenderLoopEvent(camera, 9);
    }
    if ((camera.GetDepthTextureMode() & 2) != 0)
        *depthNormals = CombineDepthNormals(loop);

    RenderTexture::SetActive(target);
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, clearColor, 1.0f, 0);
    device.SetViewMatrix(loop.worldToCamera);
    device.SetNegativeScaleCulling(false);
    RenderLoopBuiltinVector(device, "velka_WorldTransformParams").w = 1.0f;
    // Releases the caster data only after the last light has used it. The early returns above all
    // happen before the list is built, so they have nothing to release.
    ReleaseLightList(lights);
}

// Forgets the IDs without destroying the materials; the next render looks them up or creates them
// again.
void ResetDeferredRenderLoops()
{
    s_DeferredShading = {};
    s_DeferredReflections = {};
    s_CombineDepthNormals = {};
}
