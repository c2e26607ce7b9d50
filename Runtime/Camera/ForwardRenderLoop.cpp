/*
 * Draws one list of queue entries with forward lighting, opaque or transparent. A first walk picks
 * each entry's subshader, gathers its lights and reflection probes, notes shadow receivers and
 * emits one record per qualifying pass. Shadow maps are then looked up or rendered while the
 * records may be sorting in jobs, after which the camera's target is bound again and the records
 * are drawn in order. Base and vertex passes go through a batch that is flushed when state
 * changes, while additive passes draw at once, light by light. The first walk must be finished
 * before drawing, as records and draws refer to its arrays by index or address.
 */
#include "Runtime/Camera/ForwardRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/ShadowReceivers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// Says whether two records need the same light set-up. The SH values are left out because the draw
// loop compares and uploads them on its own. A record with a NaN fade is not even equal to itself,
// which SharedRecords has to allow for.
bool operator==(const ForwardLightRecord& a, const ForwardLightRecord& b)
{
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount)
        return false;
    for (int i = 0; i < a.pixelLightCount + a.vertexLightCount; ++i)
        if (a.lights[i] != b.lights[i])
            return false;
    return std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) <= 1e-6f && std::fabs(a.secondFade - b.secondFade) <= 1e-6f;
}

namespace
{
constexpr int kLightTypeDirectional = 1;
constexpr int kForwardSubShaderKind = 2;

using DrawState = LoopDrawState<ForwardLightRecord>;

// A pass that requires soft vegetation is dropped when the current quality level lacks it, and
// also when there are no quality settings at all.
bool PassOptionsAvailable(const Corvex::Pass& pass)
{
    if (!pass.RequiresSoftVegetation())
        return true;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

// Vertex-lit subshaders draw one of three pass modes, depending on lightmapping and encoding: a
// lightmapped renderer with rgbm set takes VertexLMRGBM, not VertexLM or Vertex. Forward
// subshaders take base passes always but additive ones only when there are pixel lights, so no
// empty additive record is sorted. Always passes qualify in both.
bool ForwardPassQualifies(const Corvex::Pass& pass, bool vertexLitSubShader, bool lightmapped, bool rgbm, bool hasAdditiveLights)
{
    if (!PassOptionsAvailable(pass))
        return false;
    const int mode = pass.GetLightMode();
    if (vertexLitSubShader)
        return mode == Corvex::kLightModeAlways || (mode == Corvex::kLightModeVertex && !lightmapped) ||
               (mode == Corvex::kLightModeVertexLM && lightmapped && !rgbm) ||
               (mode == Corvex::kLightModeVertexLMRGBM && lightmapped && rgbm);
    return mode == Corvex::kLightModeAlways || mode == Corvex::kLightModeForwardBase ||
           (mode == Corvex::kLightModeForwardAdd && hasAdditiveLights);
}

// The 27 coefficients as the seven shader vectors, into the device and the batch.
void SetSHConstants(GfxDevice& device, BatchRenderer& batch, const float* sh)
{
    // The input is nine coefficients for red, then nine for green, then nine for blue. Coefficient
    // 6 belongs to 3z² - 1, so it is split: minus one times it joins the constant term and three
    // times it goes with z².
    const float* r = sh;
    const float* g = sh + 9;
    const float* b = sh + 18;
    const Vector4f values[7] = {
        Vector4f(r[3], r[1], r[2], r[0] - r[6]), Vector4f(g[3], g[1], g[2], g[0] - g[6]), Vector4f(b[3], b[1], b[2], b[0] - b[6]),
        Vector4f(r[4], r[5], 3 * r[6], r[7]),    Vector4f(g[4], g[5], 3 * g[6], g[7]),    Vector4f(b[4], b[5], 3 * b[6], b[7]),
        Vector4f(r[8], g[8], b[8], 1),
    };
    static const char* const kNames[7] = {"velka_SHAr", "velka_SHAg", "velka_SHAb", "velka_SHBr", "velka_SHBg", "velka_SHBb", "velka_SHC"};
    static Corvex::FastPropertyName names[7];
    for (int i = 0; i < 7; ++i)
    {
        RenderLoopBuiltinVector(device, kNames[i]) = values[i];
        if (names[i].index < 0)
            names[i].Init(kNames[i]);
        // Added on top of what the batch's properties already hold, so a caller that replaces
        // earlier values clears them first.
        batch.GetProperties().AddPropertyVector(names[i], values[i]);
    }
}

void SetLightmapST(GfxDevice& device, const Vector4f& staticST, const Vector4f& dynamicST)
{
    RenderLoopBuiltinVector(device, "velka_LightmapST") = staticST;
    RenderLoopBuiltinVector(device, "velka_DynamicLightmapST") = dynamicST;
}

// A record without lights over the ambient SH. The light pointers are left
// as they are: none is read past the counts.
void ResetForwardLightRecord(ForwardLightRecord& record, const float* ambientSH)
{
    std::copy(ambientSH, ambientSH + 27, record.sh);
    record.mainLight = nullptr;
    record.pixelLightCount = 0;
    record.vertexLightCount = 0;
    record.lastPixelLightFade = 1.0f;
    record.secondFade = 1.0f;
}

// Whether two light records hold the same bits in every field a draw reads.
bool SameLightBits(const ForwardLightRecord& a, const ForwardLightRecord& b)
{
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount ||
        std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0 || std::memcmp(&a.lastPixelLightFade, &b.lastPixelLightFade, sizeof(float)) != 0 ||
        std::memcmp(&a.secondFade, &b.secondFade, sizeof(float)) != 0)
        return false;
    const int count = a.pixelLightCount + a.vertexLightCount;
    return count <= 0 || std::memcmp(a.lights, b.lights, sizeof(a.lights[0]) * size_t(count)) == 0;
}

bool SameProbeValues(const ReflectionProbeShaderValues& a, const ReflectionProbeShaderValues& b) { return a == b; }

// Records of a loop kept once per distinct value, each entry holding the
// index of its own: neighbouring renderers mostly share their lights and
// probes, and the draws then read one record instead of one per entry.
// Only a record equal to itself is shared, so a shared index answers
// exactly as comparing the two records would.
template<class Record>
struct SharedRecords
{
    struct Slot
    {
        Record value;
        bool selfEqual;
    };
    dynamic_array<Slot> slots{kMemTempAlloc};

    // Only the newest slot is compared, which keeps Add cheap for neighbouring entries. Values A,
    // A, B, A get the indices 0, 0, 1, 2, so two different indices may still hold equal records.
    // Adding may move the slots, so references from operator[] must be taken after the last Add.
    template<class Same>
    uint32_t Add(const Record& value, Same same)
    {
        // The same as a record equal to itself is equal to itself too.
        if (!slots.empty() && slots.back().selfEqual && same(slots.back().value, value))
            return uint32_t(slots.size() - 1);
        slots.push_back(Slot{value, value == value});
        return uint32_t(slots.size() - 1);
    }
    const Record& operator[](uint32_t index) const { return slots[index].value; }
    // What value == value answers for the records of the two indices.
    bool Equal(uint32_t a, uint32_t b) const { return a == b ? slots[a].selfEqual : slots[a].value == slots[b].value; }
};

// Looks at the static index alone; both special values mean there is no lightmap to bind.
bool IsLightmapped(LightmapIndices indices)
{
    const uint16_t s = indices.GetStatic();
    return s != kLightmapIndexNone && s != kLightmapIndexReserved;
}

// Bit 16 is the first one above a 16-bit subshader index, so setting it does not disturb such an
// index.
constexpr uint32_t kStateShadowReceiverBit = 1u << 16;
constexpr float kReceiverBoundsMargin = 0.01f;

bool LightCastsShadows(const ActiveLight& light)
{
    const auto casts = GetCameraHooks().forwardLights.lightCastsShadows;
    return light.light != nullptr && casts != nullptr && casts(*light.light);
}

bool ForwardAddHandlesShadows(const Corvex::SubShader& subShader)
{
    for (const Corvex::Pass* pass : subShader.passes)
        if (pass->GetLightMode() == Corvex::kLightModeForwardAdd && pass->HasShadowVariants())
            return true;
    return false;
}

// The light's entry when it has a map to draw with.
ForwardShadowLight* FindShadowLight(const ActiveLight* light, ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& others)
{
    if (light == nullptr)
        return nullptr;
    if (main.light == light)
        return main.shadowMap != nullptr ? &main : nullptr;
    for (ForwardShadowLight& other : others)
        if (other.light == light)
            return other.shadowMap != nullptr ? &other : nullptr;
    return nullptr;
}

} // namespace

// The planes are tested first and the sphere only when the context uses one, so bounds must pass
// both to count as a receiver.
bool IsInsideShadowRegion(const ShadowCullContext& context, const AABB& bounds)
{
    if (!IntersectAABBPlaneBounds(bounds, context.shadowFrustumPlanes, 6))
        return false;
    return !context.useShadowSphere || IntersectAABBSphere(bounds, Sphere(context.shadowSphereCenter, context.shadowSphereRadius));
}

bool IsLightWithinShadowDistance(const ShadowCullContext& context, const ActiveLight& light)
{
    if (light.lightType == kShadowLightDirectional)
        return true;
    const Vector3f position(light.positionRange.x, light.positionRange.y, light.positionRange.z);
    // Measured along the view direction to the near side of the light's range. With a shadow
    // distance of 50, a light 55 ahead with range 10 gives 45 and passes; with range 5 it gives 50
    // and fails. Lights behind the eye give small or negative values and pass.
    return Dot(position - context.eyePosition, context.viewDirection) - light.positionRange.w < context.shadowDistance;
}

// Grows the receiver bounds of the light's entry and returns whether the receiver was taken. The
// first light offered with mainAllowed becomes the main one; a different light then goes to the
// others, where a new entry is made only within the shadow distance. Additive callers pass
// mainAllowed false, so they can neither claim nor grow the main entry.
bool AddForwardShadowReceiver(const ShadowCullContext& context, const ActiveLight& light, const AABB& bounds, bool mainAllowed,
                              ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& others)
{
    const Vector3f lo = bounds.CalculateMin(), hi = bounds.CalculateMax();
    if (mainAllowed && (main.light == nullptr || main.light == &light))
    {
        main.light = &light;
        main.receiverBounds.Encapsulate(lo);
        main.receiverBounds.Encapsulate(hi);
        return true;
    }
    if (main.light == &light)
        return false;
    ForwardShadowLight* found = nullptr;
    for (ForwardShadowLight& other : others)
        if (other.light == &light)
            found = &other;
    if (found == nullptr)
    {
        if (!IsLightWithinShadowDistance(context, light))
            return false;
        // Appending may move the other entries, so no pointer to one may be held across calls of
        // this function.
        found = &others.emplace_back();
        found->light = &light;
    }
    found->receiverBounds.Encapsulate(lo);
    found->receiverBounds.Encapsulate(hi);
    return true;
}

// The margin gives flat receivers some thickness: a ground plane from y = 0 to y = 0 becomes a box
// from -0.01 to 0.01 with the margin used here.
MinMaxAABB GrowReceiverBounds(const MinMaxAABB& bounds, float margin)
{
    const Vector3f grow(margin, margin, margin);
    return MinMaxAABB(bounds.GetMin() - grow, bounds.GetMax() + grow);
}

// Loads everything a shader needs to sample this light's shadow map. The values go into
// device-wide built-ins, so this must run for each shadowed light before its SetPassFast.
void SetupShadowLightParams(const Camera& camera, const ForwardShadowLight& light, Corvex::ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    static int world2Shadow = -1;
    // The index is looked up once and kept. While the look-up fails it stays negative, and the
    // matrix is not written.
    if (world2Shadow < 0)
        IsBuiltinMatrixParam("_World2Shadow", world2Shadow);
    // The set-up's texture bias already maps to 0..1 as every device samples.
    if (world2Shadow >= 0)
        values.GetMatrix(world2Shadow) = light.worldToShadow;
    // The matrix has been written by now, but without a map there is nothing to bind or to fade.
    if (light.shadowMap == nullptr)
        return;
    static Corvex::FastPropertyName shadowMapName;
    if (shadowMapName.index < 0)
        shadowMapName.Init("_ShadowMapTexture");
    context.properties.SetTexture(shadowMapName, &light.shadowMap->GetShaderTexture());
    if (light.state.lightType == kShadowLightPoint)
    {
        // The last component is the inverse range, ready to scale a distance to 0..1. A range of 0
        // gives 0 instead of a division by zero.
        const float range = light.state.range;
        RenderLoopBuiltinVector(device, "_LightPositionRange") =
            Vector4f(light.state.position.x, light.state.position.y, light.state.position.z, range != 0.0f ? 1.0f / range : 0.0f);
    }
    Vector4f fadeCenter;
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    GetShadowFadeCenterAndType(camera, fadeCenter, shadowDistance, fadeRadius);
    Vector4f shadowData;
    CalculateLightShadowFade(camera, light.state.shadowStrength, shadowDistance, fadeRadius, shadowData);
    RenderLoopBuiltinVector(device, "velka_LightmapFade") = shadowData;
    RenderLoopBuiltinVector(device, "_LightShadowData") = shadowData;
    // Half a texel, so the four offsets are the corners of a one-texel square around the sample
    // point: a 1024-wide map gives u of about 0.00049. The size is raised to at least 1 to avoid
    // dividing by zero.
    const float u = 0.5f / float(std::max(1, light.shadowMap->GetWidth()));
    const float v = 0.5f / float(std::max(1, light.shadowMap->GetHeight()));
    RenderLoopBuiltinVector(device, "_ShadowOffsets0") = Vector4f(-u, -v, 0, 0);
    RenderLoopBuiltinVector(device, "_ShadowOffsets1") = Vector4f(u, -v, 0, 0);
    RenderLoopBuiltinVector(device, "_ShadowOffsets2") = Vector4f(-u, v, 0, 0);
    RenderLoopBuiltinVector(device, "_ShadowOffsets3") = Vector4f(u, v, 0, 0);
}

// Gives back only maps marked as per-eye, so others, such as those found in the camera's cache,
// stay untouched. Clearing the pointer and the flag makes a second call harmless.
void ReleasePerEyeShadowTextures(ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& lights)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    const auto release = [pool](ForwardShadowLight& light) {
        if (!light.perEyeTexture)
            return;
        if (pool != nullptr && light.shadowMap != nullptr)
            pool->ReleaseTempBuffer(light.shadowMap);
        light.shadowMap = nullptr;
        light.perEyeTexture = false;
    };
    release(main);
    for (ForwardShadowLight& light : lights)
        release(light);
}

namespace
{
// The camera's cached map of the light, taken as it is.
bool LookUpCachedShadowMap(Camera& camera, ForwardShadowLight& shadow)
{
    const CachedShadowMap* cached = camera.GetShadowCache().Find(shadow.light->light);
    if (cached == nullptr)
        return false;
    shadow.cached = true;
    shadow.shadowMap = cached->shadowMap;
    shadow.worldToShadow = cached->worldToShadow[0];
    shadow.screenSpace = gGraphicsCaps.hasScreenSpaceShadowCollection && shadow.state.lightType == kShadowLightDirectional;
    return true;
}

void SetLightShadowKeywords(Corvex::ShaderPassContext& context, const ForwardShadowLight& shadow, bool soft)
{
    SetShadowKeywords(context, shadow.state.lightType, shadow.state.shadowType, shadow.screenSpace, soft);
}

} // namespace

// Works in stages: gather lights, probes and receivers per entry, prepare shadow maps, sort,
// render the maps, then draw. Entries can be changed, as a subshader chosen here is written back
// into them. Shadows are handled only for opaque lists.
void RenderForwardLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, bool opaque, bool leftoverMode, const ActiveLights*,
                       bool clearFirst)
{
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    CullResults* results = loop.cullResults;
    const CameraRenderLoopLightHooks& lightServices = GetCameraHooks().renderLoopLights;
    const bool rgbm = gGraphicsCaps.shaderCaps >= 30 && gGraphicsCaps.hasRGBMLightmaps;

    // Light records: one per entry, found through its index.
    ForwardLightParams params;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        params.pixelLightCount = quality->GetCurrent().pixelLightCount;
    if (lightServices.getAmbientSH != nullptr)
        lightServices.getAmbientSH(params.ambientSH);
    // The per-object light set is built from the culling results, which the light list jobs may
    // still be filling. A null fence means that the work ran inline or there was none.
    if (results != nullptr && !results->forwardLightsFence.IsNull() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(results->forwardLightsFence, false);

    const size_t entryCount = entries.size();
    // Each light index is set where its entry is taken; those of skipped
    // entries are never read, so the array is not cleared first.
    SharedRecords<ForwardLightRecord> lightRecords;
    dynamic_array<uint32_t> lightIndices(kMemTempAlloc);
    lightIndices.resize_uninitialized(entryCount);
    // Reused for every entry, so it must be reset before each fill or lights of the previous entry
    // would leak into the next.
    ForwardLightRecord scratchLights;
    // Reflection probes: a record per entry too, asked once per renderer;
    // the first shared record is the cleared one that entries not reached
    // hold, as a renderer's next entry may take it over.
    const auto getProbeData = lightServices.getRendererReflectionProbeData;
    SharedRecords<ReflectionProbeShaderValues> probeRecords;
    dynamic_array<uint32_t> probeIndices(kMemTempAlloc);
    if (getProbeData != nullptr)
    {
        probeRecords.slots.push_back({ReflectionProbeShaderValues{}, true});
        probeIndices.resize_initialized(entryCount, 0u);
    }
    const VisibleRenderer* lastProbeRenderer = nullptr;
    ReflectionProbeShaderValues scratchProbes;

    // Shadows: opaque lists only.
    const ShadowCullContext* shadowContext = results != nullptr ? results->shadowCullContext : nullptr;
    // True only when results is non-null, since the shadow context comes from it. prepareLight
    // relies on that when it dereferences results.
    const bool shadowsConsidered = opaque && shadowContext != nullptr && camera.CalculateCanDoShadows();
    ForwardShadowLight mainShadow;
    dynamic_array<ForwardShadowLight> shadowLights(kMemTempAlloc);
    dynamic_array<uint8_t> receivesShadows(kMemTempAlloc);
    receivesShadows.resize_initialized(entryCount, 0);
    MinMaxAABB allReceivers;
    dynamic_array<RenderPassRecord> records(kMemTempAlloc);
    records.reserve(entryCount);
    for (size_t i = 0; i < entryCount; ++i)
    {
        // The probe and light look-ups read the renderer: its table pointer
        // and own fields are asked for a few entries ahead.
        constexpr size_t kRendererAhead = 8;
        if (i + kRendererAhead < entryCount && entries[i + kRendererAhead].visibleRenderer != nullptr)
            if (const char* ahead = reinterpret_cast<const char*>(entries[i + kRendererAhead].visibleRenderer->renderer))
                for (size_t offset = 0; offset < sizeof(BaseRenderer); offset += 64)
                    __builtin_prefetch(ahead + offset);
        RenderQueueEntry& entry = entries[i];
        Corvex::IntShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
        // A skipped entry emits no pass record, so the drawing loop never looks up its light
        // index.
        if (parsed == nullptr || parsed->subShaders.empty())
            continue;
        const bool lightmapped = IsLightmapped(entry.lightmapIndices);
        uint32_t flags = lightmapped ? kForwardLightLightmapped : 0u;
        int sub = entry.subShaderIndex;
        // Prefers the forward subshader, then falls back to a vertex-lit one, lightmapped or
        // plain. The choice is stored in the entry because it is made once per entry, not per
        // pass. An entry that arrives with a subshader already chosen skips this and follows the
        // forward pass rules.
        if (sub == kSubShaderNotChosen)
        {
            sub = parsed->pathSubShader[kForwardSubShaderKind];
            if (sub < 0)
            {
                sub = parsed->pathSubShader[lightmapped ? 1 : 0];
                flags |= kForwardLightVertexLitSubShader;
            }
            if (sub < 0)
                continue;
            entry.subShaderIndex = uint16_t(sub);
        }
        if (size_t(sub) >= parsed->subShaders.size())
            continue;
        const Corvex::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        const bool vertexLit = (flags & kForwardLightVertexLitSubShader) != 0;
        // Tells the light set builder, through the flags, that no additive pass exists which could
        // draw further pixel lights.
        if (!vertexLit && !subShader.hasForwardAddPass)
            flags |= kForwardLightNoAdditivePass;

        if (getProbeData != nullptr)
        {
            // Entries of one renderer in a row reuse the previous index instead of asking again.
            // The array starts out as 0, so this index is valid even if the previous entry was
            // skipped.
            if (entry.visibleRenderer == lastProbeRenderer && i > 0)
                probeIndices[i] = probeIndices[i - 1];
            else
            {
                scratchProbes = ReflectionProbeShaderValues{};
                getProbeData(*entry.visibleRenderer->renderer, entry.visibleRenderer->transformInfo.worldAABB, scratchProbes);
                probeIndices[i] = probeRecords.Add(scratchProbes, SameProbeValues);
            }
            lastProbeRenderer = entry.visibleRenderer;
        }

        ForwardLightRecord& lights = scratchLights;
        ResetForwardLightRecord(lights, params.ambientSH);
        if (lightServices.buildObjectLightSet != nullptr && results != nullptr)
        {
            ForwardLightParams objectParams = params;
            objectParams.flags = flags;
            // Pointer subtraction gives the index, so an entry's visibleRenderer must point into
            // this very results array.
            const int visibleIndex = int(entry.visibleRenderer - results->visibleRenderers.data());
            lightServices.buildObjectLightSet(*results, visibleIndex, objectParams, lights);
        }
        lightIndices[i] = lightRecords.Add(lights, SameLightBits);
        // Decides whether ForwardAdd passes qualify below; without pixel lights they would loop
        // over nothing.
        const bool hasAdditive = lights.pixelLightCount != 0;

        if (shadowsConsidered && entry.visibleRenderer->renderer->GetReceiveShadows() &&
            IsInsideShadowRegion(*shadowContext, entry.visibleRenderer->transformInfo.worldAABB))
        {
            // Marked before any light is examined: the drawing loop later combines this with
            // whether the light in question actually got a map.
            receivesShadows[i] = 1;
            const AABB& bounds = entry.visibleRenderer->transformInfo.worldAABB;
            allReceivers.Encapsulate(bounds.CalculateMin());
            allReceivers.Encapsulate(bounds.CalculateMax());
            if (lights.mainLight != nullptr && LightCastsShadows(*lights.mainLight))
                AddForwardShadowReceiver(*shadowContext, *lights.mainLight, bounds, true, mainShadow, shadowLights);
            // Additive lights get shadow entries only if some ForwardAdd pass has shadow variants,
            // as no other pass could use their maps. The current main shadow light is skipped here
            // because it already has its own entry.
            if (!vertexLit && hasAdditive && ForwardAddHandlesShadows(subShader))
                for (int l = 0; l < lights.pixelLightCount; ++l)
                {
                    const ActiveLight* light = lights.lights[l];
                    if (light != nullptr && light != mainShadow.light && light->shadowCasterData != nullptr && LightCastsShadows(*light))
                        AddForwardShadowReceiver(*shadowContext, *light, bounds, false, mainShadow, shadowLights);
                }
        }

        int qualifying = 0;
        // Only one pass versus several matters, so counting stops at two. That must be known
        // before the first record is made, because every record of the entry carries the flag.
        for (const Corvex::Pass* pass : subShader.passes)
            if (ForwardPassQualifies(*pass, vertexLit, lightmapped, rgbm, hasAdditive) && ++qualifying == 2)
                break;
        bool first = true;
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Corvex::Pass* pass = subShader.passes[p];
            if (!ForwardPassQualifies(*pass, vertexLit, lightmapped, rgbm, hasAdditive))
                continue;
            // The record stores the entry's index, not its address. Pass number, light mode and
            // first-pass mark are packed into the flags that the drawing loop unpacks again.
            records.push_back({pass, int32_t(i), MakeForwardPassFlags(int(p), pass->GetLightMode(), first, qualifying >= 2)});
            first = false;
        }
    }

    // Shadow maps: the cached one, else the light's casters culled within
    // its grown receiver bounds. The entries stay where they are from here
    // on: the set-up keeps a pointer to their bounds.
    bool shadowsActive = false;
    const CameraForwardShadowHooks& shadowMaps = GetCameraHooks().forwardShadows;
    // Returns whether the light has something to render or sample. The state is fetched first,
    // since the cache look-up needs the light type. On a cache hit, the bounds are not grown and
    // no casters are culled.
    const auto prepareLight = [&](ForwardShadowLight& shadow) {
        const auto getState = GetCameraHooks().shadows.getLightShadowState;
        if (shadow.light == nullptr || shadow.light->light == nullptr || getState == nullptr ||
            !getState(*shadow.light->light, shadow.state))
            return false;
        if (LookUpCachedShadowMap(camera, shadow))
            return true;
        shadow.receiverBounds = GrowReceiverBounds(shadow.receiverBounds, kReceiverBoundsMargin);
        shadow.casterData =
            shadowMaps.prepareShadowMap != nullptr ? shadowMaps.prepareShadowMap(*results, *shadow.light, shadow.receiverBounds) : nullptr;
        return shadow.casterData != nullptr;
    };
    if (shadowsConsidered)
    {
        // A main light that cannot be prepared is reset to an empty entry, so it neither activates
        // shadows nor matches a light in FindShadowLight. Other failed entries stay in their array
        // and are filtered by their null map or caster data.
        if (!prepareLight(mainShadow))
            mainShadow = ForwardShadowLight{};
        // The |= evaluates its right side each time, so every light is prepared even after one has
        // succeeded. Using || here would leave later lights without maps.
        for (ForwardShadowLight& shadow : shadowLights)
            shadowsActive |= prepareLight(shadow);
        shadowsActive |= mainShadow.light != nullptr;
    }

    const RenderPassSortContext sortContext{entries.data()};
    // Sorting may go on in jobs while the shadow maps are rendered. Until the wait further down,
    // neither the records nor the entries they point to may change.
    JobGroupID sortGroup;
    if (opaque)
        SortRenderPassRecords(sortGroup, records.begin(), records.end(), int(records.size()), sortContext,
                              camera.GetShouldUseOpaqueDepthSorting());
    else
        SortTransparentPassRecords(sortGroup, records.begin(), records.end(), int(records.size()), sortContext,
                                   camera.GetShouldUseOpaqueDepthSorting());

    // Drawing.
    ResetShadowKeywords(context);
    {
        // The fade centre is set even when no shadow is active, so that shaders which read it do
        // not see an earlier camera's value.
        Vector4f fadeCenter;
        float shadowDistance = 0.0f, fadeRadius = 0.0f;
        GetShadowFadeCenterAndType(camera, fadeCenter, shadowDistance, fadeRadius);
        RenderLoopBuiltinVector(device, "velka_ShadowFadeCenterAndType") = fadeCenter;
    }
    if (shadowsActive)
    {
        const bool soft = IsSoftShadowsEnabled();
        // Cached lights go through the same hook as freshly culled ones. The receivers' common
        // bounds are passed along with each light.
        if (shadowMaps.renderShadowLight != nullptr)
        {
            if (mainShadow.light != nullptr)
                shadowMaps.renderShadowLight(loop, mainShadow, soft, allReceivers, context);
            for (ForwardShadowLight& shadow : shadowLights)
                if (shadow.cached || shadow.casterData != nullptr)
                    shadowMaps.renderShadowLight(loop, shadow, soft, allReceivers, context);
        }
        // Rendering shadow maps binds other targets and sets keywords. The camera's own target has
        // to come back before the clear and the first draw, and the keywords must be off so that
        // unshadowed passes do not pick shadow variants.
        camera.SetupRender(context, kRenderFlagSetRenderTarget);
        ResetShadowKeywords(context);
    }
    const bool softShadows = shadowsActive && IsSoftShadowsEnabled();
    RectT<int> savedScissor;
    // Saved after the shadow maps are done, so it is the scissor meant for the camera's picture.
    // It is put back after every local additive light and at the end.
    device.GetScissorRect(&savedScissor);
    const bool savedScissorEnabled = device.IsScissorEnabled();
    const auto restoreScissor = [&] {
        if (savedScissorEnabled)
            device.SetScissorRect(savedScissor);
        else
            device.DisableScissor();
    };
    device.SetViewMatrix(loop.worldToCamera);
    // Comes only now because an earlier clear could hit a shadow map or be made before the
    // camera's target was bound again.
    if (clearFirst)
        camera.ClearNoSkybox(false);
    if (lightServices.setupAmbient != nullptr)
        lightServices.setupAmbient();
    SetLightmapDecodeValues(context);
    FireRenderLoopEvent(camera, opaque ? 10 : 16);

    // Draws may wait in the batch until Flush. Any device value that waiting draws depend on must
    // therefore be changed only after a Flush, or they would be drawn with the new value.
    BatchRenderer batch;
    batch.Start(device);
    float currentSH[27] = {};
    // Uploads the zeros so that currentSH and the device agree from the start; the comparison in
    // the loop relies on this to skip uploads.
    SetSHConstants(device, batch, currentSH);
    const Vector4f defaultST(1, 1, 0, 0);
    SetLightmapST(device, defaultST, defaultST);
    bool lightmapSTIsDefault = true;
    constexpr uint32_t kNoProbesBound = ~0u;
    uint32_t boundProbes = kNoProbesBound;

    // The records are read in order from here on, so the sort must have finished.
    if (!sortGroup.IsNull())
        GetJobQueue()->WaitForJobGroup(sortGroup, false);

    QueueRendererCursor queueRenderers(loop.firstQueue, results, context);
    int lastQueueSeen = loop.firstQueue;
    DrawState previous;
    const ChannelAssigns* channels = nullptr;
    bool baseShadowKeywordsSet = false;
    const size_t recordCount = records.size();
    for (size_t recordIndex = 0; recordIndex < recordCount; ++recordIndex)
    {
        // Records go in sort order, so their entries, visible records and
        // renderers come in no memory order and each draw would wait on a
        // chain of misses: they are asked for a few draws ahead, each stage
        // reading only what the stage before brought in, and only what the
        // loop reads anyway. Written out here: a helper holding only
        // prefetches counts as free of effects, and its calls are dropped.
        constexpr size_t kEntryAhead = 12, kVisibleAhead = 8, kRendererAhead = 4;
        if (recordIndex + kEntryAhead < recordCount)
        {
            const size_t aheadIndex = size_t(records[recordIndex + kEntryAhead].entryIndex);
            const RenderQueueEntry* ahead = &entries[aheadIndex];
            __builtin_prefetch(ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead + 1) - 1);
            // The light record is compared and its SH read per draw too.
            const char* aheadLights = reinterpret_cast<const char*>(&lightRecords[lightIndices[aheadIndex]]);
            for (size_t offset = 0; offset < sizeof(ForwardLightRecord); offset += 64)
                __builtin_prefetch(aheadLights + offset);
        }
        if (recordIndex + kVisibleAhead < recordCount)
        {
            const VisibleRenderer* ahead = entries[size_t(records[recordIndex + kVisibleAhead].entryIndex)].visibleRenderer;
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->renderer);
        }
        if (recordIndex + kRendererAhead < recordCount)
        {
            // Its table pointer, and the line after it with the type, lightmap
            // and shadow fields that the draw and the batch read.
            const char* ahead =
                reinterpret_cast<const char*>(entries[size_t(records[recordIndex + kRendererAhead].entryIndex)].visibleRenderer->renderer);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        const RenderPassRecord& record = records[recordIndex];
        const RenderQueueEntry& entry = entries[size_t(record.entryIndex)];
        const ForwardLightRecord& lights = lightRecords[lightIndices[size_t(record.entryIndex)]];
        const VisibleRenderer& visible = *entry.visibleRenderer;
        BaseRenderer* renderer = visible.renderer;
        const int lightMode = GetPassLightMode(record.passFlags);
        const int passIndex = GetPassIndex(record.passFlags);

        // Waiting draws are issued first, as they belong before whatever the cursor adds on its
        // way to the new queue. The check uses the highest queue seen, so the cursor only moves
        // forward.
        if (entry.queue > lastQueueSeen)
        {
            batch.Flush();
            queueRenderers.AdvanceTo(entry.queue);
            lastQueueSeen = entry.queue;
        }

        DrawState state(entry, record.pass, &lights);
        const bool shadowReceiver = shadowsActive && receivesShadows[size_t(record.entryIndex)] != 0;
        // Without this bit, a receiver and a non-receiver with otherwise equal state would share
        // one set-up, and one of them would be drawn with the wrong shadow keywords.
        if (shadowReceiver)
            state.subShaderWord |= kStateShadowReceiverBit;
        // Multi-pass entries outside static batches, and all such entries in leftover mode, are
        // kept from merging with their neighbours. A static batch index of 0 means the entry is in
        // no static batch.
        const bool noBatching = entry.staticBatchIndex == 0 && ((record.passFlags & kPassFlagMultiPass) != 0 || leftoverMode);
        // Additive draws never count as the same state, since each of their lights needs a set-up
        // of its own.
        const bool sameState = state == previous && lightMode != Corvex::kLightModeForwardAdd;
        if (sameState)
        {
            const Corvex::IntShader* parsed = entry.shader->GetParsedShader();
            if (noBatching || (parsed != nullptr && parsed->IsBatchingDisabled(visible.lodFade)))
                batch.Flush();
        }
        else
        {
            // Finishes the draws of the old state before any of the new state reaches the device.
            batch.Flush();
            previous = state;
            SetPerDrawLODFadeAndMirror(device, visible.lodFade, entry.mirrored != 0);
            // Lightmap indices are part of the state: a change binds anew.
            if (lightServices.setupLightmaps != nullptr)
                lightServices.setupLightmaps(entry.lightmapIndices.GetStatic(), entry.lightmapIndices.GetDynamic(), context);
        }

        // Outside a static batch each renderer has its own scale and offset into the lightmap, so
        // it cannot share a draw with the one before. Other entries use scale 1 and offset 0.
        if (IsLightmapped(entry.lightmapIndices) && entry.staticBatchIndex == 0)
        {
            batch.Flush();
            SetLightmapST(device, renderer->GetLightmapST(kStaticLightmap), renderer->GetLightmapST(kDynamicLightmap));
            lightmapSTIsDefault = false;
        }
        else if (!lightmapSTIsDefault)
        {
            SetLightmapST(device, defaultST, defaultST);
            lightmapSTIsDefault = true;
        }

        if (getProbeData != nullptr)
        {
            const uint32_t probes = probeIndices[size_t(record.entryIndex)];
            // Values are compared rather than plain indices, since equal records can sit in
            // separate slots. A record that is not equal to itself is bound again for every draw.
            if (boundProbes == kNoProbesBound || !probeRecords.Equal(boundProbes, probes))
            {
                batch.Flush();
                SetReflectionProbeShaderValues(device, probeRecords[probes]);
                boundProbes = probes;
            }
        }

        // Only base passes use the object's own SH; the others get the plain ambient values.
        // Neighbours with identical bits skip the upload and can stay in one batch.
        const float* sh = lightMode == Corvex::kLightModeForwardBase ? lights.sh : params.ambientSH;
        if (std::memcmp(sh, currentSH, sizeof(currentSH)) != 0)
        {
            batch.Flush();
            std::memcpy(currentSH, sh, sizeof(currentSH));
            // Empties the property block first, because SetSHConstants adds to it and would
            // otherwise pile new values onto old ones.
            batch.GetProperties().Clear();
            SetSHConstants(device, batch, currentSH);
        }

        // Draws the renderer once per pixel light, on top of one another. The batch was flushed
        // above, as additive passes never count as the same state, so these immediate draws cannot
        // overtake waiting ones.
        if (lightMode == Corvex::kLightModeForwardAdd)
        {
            for (int i = 0; i < lights.pixelLightCount; ++i)
            {
                const ActiveLight* light = lights.lights[i];
                if (light == nullptr)
                    continue;
                // Only the last pixel light is faded: with 4 lights, index 3 gets
                // lastPixelLightFade and the first three get 1.
                const float fade = i == lights.pixelLightCount - 1 ? lights.lastPixelLightFade : 1.0f;
                if (lightServices.setupForwardAddLight != nullptr)
                    lightServices.setupForwardAddLight(*light, fade, context);
                const bool local = light->lightType != kLightTypeDirectional;
                if (local)
                {
                    const Rectf& r = loop.renderRect;
                    const Rectf& s = light->screenRect;
                    // Maps the light's 0..1 screen rectangle into the render rectangle and clips
                    // it there. In a view 800 wide starting at 0, s.x = -0.1 with width 0.6 gives
                    // 0 to 400. A light wholly outside ends up with size 0, not a negative one.
                    const float x0 = std::max(r.x, r.x + s.x * r.width), y0 = std::max(r.y, r.y + s.y * r.height);
                    const float x1 = std::min(r.x + r.width, r.x + (s.x + s.width) * r.width);
                    const float y1 = std::min(r.y + r.height, r.y + (s.y + s.height) * r.height);
                    device.SetScissorRect(RoundRectToInt(Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0))));
                }
                ForwardShadowLight* shadow = shadowReceiver ? FindShadowLight(light, mainShadow, shadowLights) : nullptr;
                if (shadow != nullptr)
                {
                    SetupShadowLightParams(camera, *shadow, context);
                    SetLightShadowKeywords(context, *shadow, softShadows);
                }
                // Comes after the light and shadow set-up because the keywords in force decide
                // which shader variant is bound.
                const ChannelAssigns* addChannels = entry.material->SetPassFast(record.pass, context, entry.shader, passIndex);
                batch.RenderSingle(renderer, visible, entry.subMeshIndex, addChannels);
                // Turned off at once so that the next light, which may have no map, does not
                // inherit this one's shadow variant.
                if (shadow != nullptr)
                    ResetShadowKeywords(context);
                if (local)
                    restoreScissor();
            }
            // The additive draws replaced the pass and light values, so the remembered state is
            // dropped and the next record sets everything up again.
            previous = DrawState{};
            continue;
        }

        if (!sameState)
        {
            switch (lightMode)
            {
            case Corvex::kLightModeVertex:
            case Corvex::kLightModeVertexLM:
            case Corvex::kLightModeVertexLMRGBM:
                // Reset before the vertex lights are set up, so no earlier draw's world matrix is
                // in force at that point.
                device.SetWorldMatrix(Matrix4x4f::identity);
                // Vertex lights follow the pixel lights in the same array: with 2 pixel and 4
                // vertex lights, elements 2 to 5 are passed.
                if (lightServices.setupVertexLights != nullptr)
                    lightServices.setupVertexLights(lights.vertexLightCount, lights.lights + lights.pixelLightCount, context);
                break;
            case Corvex::kLightModeForwardBase:
                if (lightServices.setupForwardBaseLights != nullptr)
                    lightServices.setupForwardBaseLights(lights, context);
                // The base pass samples the main light's map only. A receiver whose main light has
                // no map keeps the unshadowed variant.
                if (ForwardShadowLight* shadow = shadowReceiver ? FindShadowLight(lights.mainLight, mainShadow, shadowLights) : nullptr)
                {
                    SetupShadowLightParams(camera, *shadow, context);
                    SetLightShadowKeywords(context, *shadow, softShadows);
                    baseShadowKeywordsSet = true;
                }
                break;
            default:
                if (lightServices.setupNoLights != nullptr)
                    lightServices.setupNoLights(context);
                break;
            }
            // The channels are kept for following records of the same state, which skip this block
            // and add to the batch with the pass already bound.
            channels = entry.material->SetPassFast(record.pass, context, entry.shader, passIndex);
        }
        batch.Add(renderer, visible, entry.subMeshIndex, channels, entry.staticBatchIndex, entry.allowsBatching);
        // The keywords were needed only while SetPassFast chose the variant. They are cleared now
        // so that the next pass set up does not inherit them.
        if (baseShadowKeywordsSet)
        {
            ResetShadowKeywords(context);
            baseShadowKeywordsSet = false;
        }
    }
    // The last batch must go out while its scissor, view matrix and textures are still in place;
    // everything below changes or releases them.
    batch.Flush();
    ResetShadowKeywords(context);
    restoreScissor();
    queueRenderers.Finish(loop.lastQueue);
    device.SetViewMatrix(loop.worldToCamera);
    // Events 11 and 17 close what 10 and 16 opened before drawing, for opaque and transparent
    // lists in turn.
    FireRenderLoopEvent(camera, opaque ? 11 : 17);
    // Per-eye maps go back to the pool only now, after the last draw that could sample them.
    if (camera.GetStereoEnabled())
        ReleasePerEyeShadowTextures(mainShadow, shadowLights);
    // The hook is called for every entry, including an empty main one and lights that were cached
    // or failed to prepare, so it has to accept entries without caster data.
    if (shadowMaps.releaseShadowCasterData != nullptr)
    {
        shadowMaps.releaseShadowCasterData(mainShadow);
        for (ForwardShadowLight& shadow : shadowLights)
            shadowMaps.releaseShadowCasterData(shadow);
    }
}
