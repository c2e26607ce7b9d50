/*
 * Turns the data prepared for one shadowed light into draws on the GfxDevice.
 * RenderShadowMapTexture takes a texture from the pool, waits for the set-up job and calls
 * RenderShadowMap, which picks the point, directional or spot path. Each path sets the matrices
 * and shader values of a view, then calls RenderShadowCasters, which sorts the casters with
 * BuildShadowCasterSortKeys and feeds them to a BatchRenderer. The paths share the job data: its
 * passContext carries keywords and properties through the draws, and a caster's visibilityMask
 * says which views it belongs to.
 */
#include "Runtime/Camera/Shadows/ShadowMapRender.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kShadowLightEventBefore = 0;
constexpr int kShadowLightEventAfter = 1;
constexpr uint32_t kClearAll = 7;      // colour, depth and stencil
constexpr int kStackSortEntries = 124; // 1984 bytes: below 2000 on the stack
constexpr float kSoftNormalBiasScale = 2.5f;

const float kShadowClearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void RunLightEvent(const ShadowMapJobData& data, int event)
{
    const CameraShadowHooks& hooks = GetCameraHooks().shadows;
    if (data.activeLight == nullptr || data.activeLight->light == nullptr || hooks.executeLightCommandBuffers == nullptr)
        return;
    hooks.executeLightCommandBuffers(*data.activeLight->light, event, const_cast<Corvex::ShaderPassContext&>(data.passContext));
}

// Near goes to y and far to z. Each view overwrites the values of the one before, so the last
// view's planes are what RenderShadowMapTexture copies back to the caller.
void SetProjectionParams(ShadowMapJobData& data, float nearPlane, float farPlane)
{
    data.passContext.properties.SetVector(Corvex::FastPropertyName("_ShadowProjectionParams"), Vector4f(0.0f, nearPlane, farPlane, 0.0f));
}

void ClearView(GfxDevice& device) { device.Clear(kClearAll, kShadowClearColor, 1.0f, 0); }

void SetViewMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    UpdateCameraClipPlaneShaderProps(device);
}

void RenderPointLightFaces(ShadowMapJobData& data, GfxDevice& device)
{
    const float range = data.lightRange;
    // SetupPointLightFaces builds the projections from the same two formulas, so a change has to
    // be made in both places. A range of 10 gives near 0.01 and far 10.1; a range of 0.5 gives
    // 0.005 and 0.505.
    const float nearPlane = std::min(0.01f * range, 0.01f);
    const float farPlane = 1.01f * range;
    RenderLoopBuiltinVector(device, "_LightPositionRange") =
        Vector4f(data.lightPosition.x, data.lightPosition.y, data.lightPosition.z, range != 0.0f ? 1.0f / range : 0.0f);
    RenderLoopBuiltinVector(device, "_WorldSpaceLightPos0") =
        Vector4f(data.lightPosition.x, data.lightPosition.y, data.lightPosition.z, 1.0f);
    // Every face is drawn as view 0: the inner loop rewrites each caster's whole mask for the face
    // at hand, so the mask left at the end describes the last face only.
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(data.shadowMap, 0, face);
        ClearView(device);
        // Once for the whole cube, and after the clear, which would wipe what the light's commands
        // drew.
        if (face == 0)
            RunLightEvent(data, kShadowLightEventBefore);
        SetViewMatrices(device, data.cubeFaceProjection[face], data.cubeFaceView[face]);
        Plane planes[6];
        ExtractProjectionPlanes(data.cubeFaceProjection[face] * data.cubeFaceView[face], planes);
        // The side planes only: near and far would drop casters that still
        // shadow the face's receivers.
        for (ShadowCasterInfo& caster : data.casters)
            caster.visibilityMask = caster.worldAABB != nullptr && IntersectAABBPlaneBounds(*caster.worldAABB, planes, 4) ? 1u : 0u;
        SetProjectionParams(data, nearPlane, farPlane);
        RenderShadowCasters(0, data.cullContext, data.passContext, data.casters, data.casterPasses, data.casterRenderers);
    }
}

// With a shadow type of 2 or more and the other three conditions met, the cascades use 2.5 times
// the normal bias: 0.4 becomes 1.
bool UsesSoftNormalBias(const ShadowMapJobData& data)
{
    return data.shadowType >= 2 && gGraphicsCaps.shaderCaps >= 30 && gGraphicsCaps.hasScreenSpaceShadowCollection && IsSoftShadowsEnabled();
}

void RenderDirectionalCascades(ShadowMapJobData& data, GfxDevice& device)
{
    RenderLoopBuiltinVector(device, "_WorldSpaceLightPos0") =
        Vector4f(data.lightDirection.x, data.lightDirection.y, data.lightDirection.z, 0.0f);
    RenderTexture::SetActive(data.shadowMap);
    ClearView(device);
    RunLightEvent(data, kShadowLightEventBefore);
    const float normalBias = data.shadowNormalBias * (UsesSoftNormalBias(data) ? kSoftNormalBiasScale : 1.0f);
    const int count = std::clamp(data.cascadeCount, 1, kMaxShadowCascades);
    const int columns = std::max(data.cascadeColumns, 1);
    const int rows = std::max(data.cascadeRows, 1);
    // A lone cascade keeps a border of one texel that the casters do not touch: a 1024 tile gets
    // the viewport 1, 1, 1022, 1022. Tiles of a split map fill their cell.
    const int inset = count == 1 ? 1 : 0;
    int cascade = 0;
    // Tiles are numbered row by row: with 2 columns, cascade 3 lies at column 1, row 1. The index
    // advances in the loop header, so a disabled cascade still uses up its tile and the later ones
    // keep their place.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns && cascade < kMaxShadowCascades; ++column, ++cascade)
        {
            const ShadowCascadeInfo& info = data.cascades[cascade];
            if (!info.enabled)
                continue;
            SetViewMatrices(device, info.projectionMatrix, info.viewMatrix);
            // The depth scale of this cascade's projection, so it has to be read after
            // SetViewMatrices. It turns the bias from world units into depth: a bias of 0.05 and a
            // scale of -0.02 give 0.001.
            const float s = device.GetDeviceProjectionMatrix().Get(2, 2);
            RenderLoopBuiltinVector(device, "velka_LightShadowBias") =
                Vector4f(-data.shadowBias * s, 1.0f, normalBias * std::max(info.texelSizeX, info.texelSizeY), 0.0f);
            SetProjectionParams(data, info.orthoNear, info.orthoFar);
            const RectT<int> tile(column * data.cascadeWidth + inset, row * data.cascadeHeight + inset, data.cascadeWidth - 2 * inset,
                                  data.cascadeHeight - 2 * inset);
            device.SetViewport(tile);
            RenderShadowCasters(cascade, data.cullContext, data.passContext, data.casters, data.casterPasses, data.casterRenderers);
        }
}

void RenderSpotLight(ShadowMapJobData& data, GfxDevice& device)
{
    RenderLoopBuiltinVector(device, "_WorldSpaceLightPos0") =
        Vector4f(data.lightPosition.x, data.lightPosition.y, data.lightPosition.z, 1.0f);
    RenderTexture::SetActive(data.shadowMap);
    ClearView(device);
    RunLightEvent(data, kShadowLightEventBefore);
    SetViewMatrices(device, data.spotProjection, data.spotView);
    // Clip depth -1..1 spans twice the range of 0..1.
    const float bias = gGraphicsCaps.usesOpenGLTextureCoords ? 2.0f * data.shadowBias : data.shadowBias;
    RenderLoopBuiltinVector(device, "velka_LightShadowBias") = Vector4f(bias, 0.0f, 0.0f, 0.0f);
    SetProjectionParams(data, 0.04f * data.lightRange, data.lightRange);
    RenderShadowCasters(0, data.cullContext, data.passContext, data.casters, data.casterPasses, data.casterRenderers);
}

// Projects the centre of the bounds with the camera's culling matrix and packs its depth into 14
// bits, smaller depths sorting first. A z of 5 over a w of 10 is 0.5, which becomes 8191. Missing
// bounds, a w of 0 and negative depths give 0; depths above 1 give 16383.
uint32_t CameraDepthBits(const Matrix4x4f& cullingMatrix, const AABB* bounds)
{
    if (bounds == nullptr)
        return 0;
    const Vector3f c = bounds->GetCenter();
    const Vector4f clip = cullingMatrix.MultiplyVector4(Vector4f(c.x, c.y, c.z, 1.0f));
    float depth = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
    if (!(depth > 0.0f)) // NaN as 0
        depth = 0.0f;
    depth = std::min(depth, 1.0f);
    return uint32_t(depth * 16383.0f) & 0x3fffu;
}

bool IsNoNormalBiasRenderer(RendererType type)
{
    return type == kRendererParticle || type == kRendererTrail || type == kRendererLine || type == kRendererParticleSystem;
}

// Fade 0 turns both LOD fade keywords off; other fades leave them to the material.
void SetLODFadeParameters(GfxDevice& device, Corvex::ShaderPassContext& context, float fade, const int fadeKeywords[2])
{
    device.SetLODFade(fade);
    if (fade == 0.0f)
    {
        context.keywords.Disable(fadeKeywords[0]);
        context.keywords.Disable(fadeKeywords[1]);
    }
}

bool FlushesForLODFade(const Shader* shader, float fade)
{
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr && parsed->IsBatchingDisabled(fade);
}
} // namespace

// Decides whether a caster can join the state already set. 0.50 and 0.55 both fall in sixteenth 8
// and match, while 0.49 falls in 7. NaN matches nothing, itself included, so it starts a new
// state.
bool IsSameLODFadeBucket(float a, float b)
{
    if (a == 0.0f && b == 0.0f)
        return true;
    if (a > 0.0f && b > 0.0f)
        return int(a * 16.0f) == int(b * 16.0f);
    if (a < 0.0f && b < 0.0f)
        return std::fabs(a - b) <= 1e-6f;
    return false;
}

// Writes one entry per pass with a material. The pass ranges made by PrepareShadowCasterPasses do
// not overlap, so the count cannot exceed passes.size(), which is the room RenderShadowCasters
// provides.
int BuildShadowCasterSortKeys(int viewIndex, const ShadowCullContext& cullContext, const dynamic_array<ShadowCasterInfo>& casters,
                              const dynamic_array<ShadowCasterPass>& passes, const dynamic_array<ShadowCasterRenderer>& renderers,
                              ShadowCasterSortEntry* out)
{
    // An index outside 0 to 31 gives an empty bit that matches no mask: the shift stays defined
    // and nothing is written.
    const uint32_t viewBit = viewIndex >= 0 && viewIndex < 32 ? 1u << viewIndex : 0u;
    int count = 0;
    for (size_t i = 0; i < casters.size(); ++i)
    {
        const ShadowCasterInfo& caster = casters[i];
        if ((caster.visibilityMask & viewBit) == 0 || caster.rendererIndex < 0 || size_t(caster.rendererIndex) >= renderers.size())
            continue;
        BaseRenderer* renderer = renderers[size_t(caster.rendererIndex)].renderer;
        if (renderer == nullptr)
            continue;
        // As the top bit of the key this puts two-sided casters behind all others, so the forced
        // cull mode changes at most once per view.
        const uint32_t twoSided = renderer->GetShadowCastingMode() == kShadowCastingTwoSided ? 0x80000000u : 0u;
        // Mesh ID 3 at depth 8191 gives 0x00031fff: within one high word, equal meshes come
        // together, ordered by depth.
        const uint32_t low = ((renderer->GetMeshIDSmall() & 0xffffu) << 16) | CameraDepthBits(cullContext.cullingMatrix, caster.worldAABB);
        const int end = std::min(caster.passEnd, int(passes.size()));
        for (int p = std::max(caster.passBegin, 0); p < end; ++p)
        {
            Velka::Material* material = passes[size_t(p)].material;
            if (material == nullptr)
                continue;
            const uint32_t high = twoSided | (material->GetStateKeyHash() & 0x7fffffffu);
            out[count++] = ShadowCasterSortEntry{(uint64_t(high) << 32) | low, uint32_t(i), uint32_t(p)};
        }
    }
    std::sort(out, out + count, [](const ShadowCasterSortEntry& a, const ShadowCasterSortEntry& b) { return a.key < b.key; });
    return count;
}

// Walks the sorted entries and changes device state only where the next entry differs. The cascade
// and spot paths fill velka_LightShadowBias before the call, because the base value is read from
// that slot here.
void RenderShadowCasters(int viewIndex, const ShadowCullContext& cullContext, Corvex::ShaderPassContext& context,
                         const dynamic_array<ShadowCasterInfo>& casters, const dynamic_array<ShadowCasterPass>& passes,
                         const dynamic_array<ShadowCasterRenderer>& renderers)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    ShadowCasterSortEntry stackEntries[kStackSortEntries];
    dynamic_array<ShadowCasterSortEntry> heapEntries(kMemTempAlloc);
    ShadowCasterSortEntry* entries = stackEntries;
    if (passes.size() > size_t(kStackSortEntries))
    {
        heapEntries.resize_uninitialized(passes.size());
        entries = heapEntries.data();
    }
    const int count = BuildShadowCasterSortKeys(viewIndex, cullContext, casters, passes, renderers, entries);
    if (device.GetFrameStats().IsCounting())
        device.GetFrameStats().AddShadowCasters(count);

    if (count > 0)
    {
        const int fadeKeywords[2] = {ShaderKeywordMap::GetOrCreateIndex("LOD_FADE_PERCENTAGE"),
                                     ShaderKeywordMap::GetOrCreateIndex("LOD_FADE_CROSSFADE")};
        device.SetGlobalDepthBias(1.0f, 1.0f);
        SetLODFadeParameters(device, context, 0.0f, fadeKeywords);
        BatchRenderer batch;
        batch.Start(device);
        Vector4f& biasSlot = RenderLoopBuiltinVector(device, "velka_LightShadowBias");
        const Vector4f bias = biasSlot;
        const Vector4f biasWithoutNormal(bias.x, bias.y, 0.0f, bias.w);
        // The batch keeps pointers to these until it flushes: sized once.
        dynamic_array<VisibleRenderer> visible(kMemTempAlloc);
        visible.resize_initialized(casters.size());

        bool passSet = false;
        uint32_t previousHigh = 0;
        uint32_t previousHash = 0;
        float previousFade = 0.0f;
        const Velka::Material* previousMaterial = nullptr;
        const Corvex::Pass* previousPass = nullptr;
        bool previousNoNormalBias = false;
        CullMode forcedCull = kCullUnknown;
        const ChannelAssigns* channels = nullptr;
        for (int e = 0; e < count; ++e)
        {
            const ShadowCasterSortEntry& entry = entries[e];
            const ShadowCasterInfo& caster = casters[entry.casterIndex];
            const ShadowCasterPass& casterPass = passes[entry.passIndex];
            BaseRenderer* renderer = renderers[size_t(caster.rendererIndex)].renderer;
            VisibleRenderer& record = visible[entry.casterIndex];
            record.transformInfo = renderer->GetTransformInfo(); // refreshes a dirty transform or bounds
            record.renderer = renderer;
            record.lodFade = caster.lodFade;

            const uint32_t high = uint32_t(entry.key >> 32);
            const uint32_t hash = renderer->GetCustomPropertiesHash();
            int passIndex = 0;
            Corvex::Pass* pass =
                casterPass.shader != nullptr ? casterPass.shader->GetShadowCasterPass(casterPass.subShaderIndex, passIndex) : nullptr;
            const bool noNormalBias = IsNoNormalBiasRenderer(renderer->GetRendererType());
            // The high word is a hash: the same material and pass are asked
            // for too, so one material never draws with another's values, and
            // the same normal bias, which the pass takes when it is set.
            if (passSet && high == previousHigh && hash == previousHash && IsSameLODFadeBucket(caster.lodFade, previousFade) &&
                casterPass.material == previousMaterial && pass == previousPass && noNormalBias == previousNoNormalBias)
            {
                // The state is equal, but the shader forbids batching at this fade: what is
                // gathered goes out first and this caster starts a new batch.
                if (FlushesForLODFade(casterPass.shader, caster.lodFade))
                    batch.Flush();
            }
            else
            {
                // The draws gathered so far belong to the old state, so they go out before the
                // fade, cull mode or pass changes.
                batch.Flush();
                SetLODFadeParameters(device, context, caster.lodFade, fadeKeywords);
                const CullMode wanted = (high & 0x80000000u) != 0 ? kCullOff : kCullUnknown;
                if (wanted != forcedCull)
                {
                    device.SetForceCullMode(wanted);
                    forcedCull = wanted;
                }
                // The zero is needed only while SetPassFast takes the value over; the slot is
                // restored right after, so the next renderer gets its normal bias.
                if (noNormalBias)
                    biasSlot = biasWithoutNormal;
                // Without a pass or a material, channels is null, and the entries that share this
                // state are passed over without a draw.
                channels = pass != nullptr && casterPass.material != nullptr
                               ? casterPass.material->SetPassFast(pass, context, casterPass.shader, passIndex)
                               : nullptr;
                if (noNormalBias)
                    biasSlot = bias;
                passSet = true;
                previousHigh = high;
                previousHash = hash;
                // The fade of the run's first caster, not of the latest one, so the comparison
                // cannot drift along a run of slightly different fades.
                previousFade = caster.lodFade;
                previousMaterial = casterPass.material;
                previousPass = pass;
                previousNoNormalBias = noNormalBias;
            }
            if (channels != nullptr)
                batch.Add(renderer, record, casterPass.subMeshIndex, channels);
        }
        // Has to come before visible goes out of scope and before the matrices and depth bias are
        // reset.
        batch.Flush();
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    if (count > 0)
    {
        device.SetGlobalDepthBias(0.0f, 0.0f);
        device.SetForceCullMode(kCullUnknown);
        // A mirrored caster flips the front face; what draws next expects it unflipped.
        device.SetNegativeScaleCulling(false);
    }
}

// Wireframe is put back last, so the light's closing command buffers also run with it off, while
// they already see the caller's backface mode.
void RenderShadowMap(ShadowMapJobData& data)
{
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const bool backface = device.GetUserBackfaceMode();
    // The cube face views are plain rotations, without the z flip that SetupSpotLight applies, so
    // their triangles wind the other way on screen.
    device.SetUserBackfaceMode(data.lightType == kShadowLightPoint);
    switch (data.lightType)
    {
    case kShadowLightPoint: RenderPointLightFaces(data, device); break;
    case kShadowLightDirectional: RenderDirectionalCascades(data, device); break;
    default: RenderSpotLight(data, device); break;
    }
    device.SetUserBackfaceMode(backface);
    RunLightEvent(data, kShadowLightEventAfter);
    device.SetWireframe(wireframe);
}

// Up to the wait this reads only what PrepareShadowMap settled before scheduling the job: the
// size, the format and the copy of the light. The other fields may still be changing.
RenderTexture* RenderShadowMapTexture(ShadowMapJobData& data, Corvex::ShaderPassContext& context)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr || data.width <= 0 || data.height <= 0)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(data.width, data.height, kDepthFormat16, RenderTextureFormat(data.format),
                                                 data.isCubeMap ? kRBCubemap : 0u, kRTReadWriteLinear);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    int filter = data.format == kRTFmtShadowMap ? kTexFilterBilinear : kTexFilterNearest;
    // The main thread's snapshot of the light: the job may still be writing its own.
    if (!gGraphicsCaps.keepsShadowMapFiltering && !gGraphicsCaps.hasScreenSpaceShadowCollection && data.light.shadowType < 2)
        filter = kTexFilterNearest;
    if (gGraphicsCaps.forbidsFilteredShadowMaps)
        filter = kTexFilterNearest;
    texture->SetFilterMode(filter);
    texture->ApplySettings();
    // A pooled texture may exist already. If creation fails the buffer goes back to the pool here,
    // since the caller gets null and has nothing to release.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    data.shadowMap = texture;
    // The draws work on copies: keyword changes made on the way stay in the job data, and only the
    // properties travel back.
    data.passContext.keywords = context.keywords;
    data.passContext.properties.CopyFrom(context.properties);
    // The job fills the casters, passes and matrices that RenderShadowMap reads. The handle is
    // null when PrepareShadowMap ran the job in place.
    if (!data.setupJob.IsNull())
        GetJobQueue()->WaitForJobGroup(data.setupJob, true);
    RenderShadowMap(data);
    context.properties.CopyFrom(data.passContext.properties);
    return texture;
}
