/*
 * Draws a camera's lights with the deferred or the pre-pass lighting material, one light after
 * another. BuildLightList turns the visible active lights into entries and finds or starts their
 * shadow maps; RenderLighting or RenderPrePassLights then runs the entries through
 * DeferredLightsDrawLight between BeginDeferredLightPass and EndDeferredLightPass, and
 * ReleaseLightList drops the shadow data. The entries point into the ActiveLights they were built
 * from, so that object has to stay in place until the list is released. What outlives a pass is
 * the instance IDs of the volume meshes and default cookie, plus one set of property names per
 * variant; ResetLightVolumeMeshes clears both.
 */
#include "Runtime/Camera/Deferred/DeferredLights.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapRender.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowMask.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kDeferredMeshClassID = 43;
// These limits keep later divisions finite: the code computes 1 / range², range / cotangent and 1
// / cookie size. At the smallest range, 1e-3, 1 / range² is 1e6; at the largest, 1e6, it is 1e-12,
// and a float holds both.
constexpr float kDeferredMinLightRange = 1e-3f;
constexpr float kDeferredMaxLightRange = 1e6f;
constexpr float kDeferredMinSpotCotangent = 1e-4f;
constexpr float kDeferredMaxSpotCotangent = 1e4f;
constexpr float kDeferredMinCookieSize = 1e-4f;
constexpr float kDeferredMaxCookieSize = 1e6f;
// The mark pass flips this bit and the two-pass draw tests and clears it. It must stay apart from
// the layer bits (1 to 8) and from 64 and 128, which the light draws use in their reference
// values.
constexpr int kDeferredStencilMarkBit = 16;
// The position in this table is the light type that DeferredLightsSetLightKeyword compares with,
// so the order has to follow the type numbers.
const char* const kDeferredLightKeywordNames[3] = {"SPOT", "DIRECTIONAL", "POINT"};

// NaN has to be caught first: every comparison with it is false, so max(lo, NaN) would yield lo
// and the caller's own fallback would be lost. Infinities need no special case and end at lo or
// hi.
float DeferredLightsClampFinite(float value, float lo, float hi, float whenNaN)
{
    if (std::isnan(value))
        return whenNaN;
    return std::min(hi, std::max(lo, value));
}

// The meshes and the default cookie, by instance ID.
struct DeferredLightsDeferredLightResources
{
    // Set on the first load even when a mesh was not found, so a failed lookup is not repeated for
    // each frame; its ID then stays 0.
    bool loaded = false;
    int icosahedron = 0;
    int icosphere = 0;
    int pyramid = 0;
    bool cookieFetched = false;
    int defaultCookie = 0;
};
// Holds instance IDs instead of pointers, so each use resolves the object anew and nothing here
// keeps an address across frames.
DeferredLightsDeferredLightResources s_DeferredLightsResources;

// The mesh behind the kept instance ID, loaded on first use; null when the
// built-in file holds none there.
Mesh* DeferredLightsLiveMesh(int instanceID)
{
    // 0 is the value of a mesh that was not found or not looked up yet. Callers get null and draw
    // no volume.
    if (instanceID == 0)
        return nullptr;
    return PPtr<Mesh>(instanceID);
}

int DeferredLightsLookUpMesh(const char* name)
{
    return GetBuiltinResourceManager().GetResourceInstanceID(kDeferredMeshClassID, VelkaStr(name));
}

// The hook is asked once, but the ID is resolved on each call. If it no longer leads to a texture,
// the dynamic_cast gives null and the light goes on without a default cookie.
Texture* DeferredLightsDefaultSpotCookie()
{
    if (!s_DeferredLightsResources.cookieFetched)
    {
        // Set before the hook runs, so a missing hook or a null answer is remembered too, until
        // ResetLightVolumeMeshes.
        s_DeferredLightsResources.cookieFetched = true;
        const auto get = GetCameraHooks().deferredLights.getDefaultSpotCookie;
        Texture* cookie = get != nullptr ? get() : nullptr;
        s_DeferredLightsResources.defaultCookie = cookie != nullptr ? cookie->GetInstanceID() : 0;
    }
    return s_DeferredLightsResources.defaultCookie != 0
               ? dynamic_cast<Texture*>(Object::IDToPointer(s_DeferredLightsResources.defaultCookie))
               : nullptr;
}

// Gives a writable reference into the device's built-in values. An unknown name gets a shared
// dummy instead, so callers can assign without a check; what is read back from the dummy means
// nothing.
Matrix4x4f& DeferredLightsBuiltinMatrix(GfxDevice& device, const char* name)
{
    static Matrix4x4f s_Dummy;
    int slot = -1;
    if (!IsBuiltinMatrixParam(name, slot) || slot < 0)
        return s_Dummy;
    return device.GetBuiltinParamValues().GetMatrix(slot);
}

// Property names, one set per variant, looked up on each light: the name
// table can be rebuilt between frames (tests do), and a kept index would
// then name another property.
struct DeferredLightsLightPropertyNames
{
    Corvex::FastPropertyName lightPos, lightDir, lightColor, lightAsQuad, attenuation, cookie, shadowMap, srcBlend, dstBlend, normals;
    void Init()
    {
        lightPos.Init("_LightPos");
        lightDir.Init("_LightDir");
        lightColor.Init("_LightColor");
        lightAsQuad.Init("_LightAsQuad");
        attenuation.Init("_LightTextureB0");
        cookie.Init("_LightTexture0");
        shadowMap.Init("_ShadowMapTexture");
        srcBlend.Init("_SrcBlend");
        dstBlend.Init("_DstBlend");
        normals.Init("_CameraNormalsTexture");
    }
};
// The two variants draw with different materials and keep separate name sets;
// DeferredLightsDrawLight picks one by its prePass argument and initialises it again for each
// light.
DeferredLightsLightPropertyNames s_DeferredLightsDeferredNames;
DeferredLightsLightPropertyNames s_DeferredLightsPrePassNames;

// A material write changes its sheet and the passes cached for it: only
// when the value does change.
void DeferredLightsSetMaterialFloat(Velka::Material& material, Corvex::FastPropertyName name, float value)
{
    // HasProperty is asked first so that a property the material lacks is written even if the
    // getter's answer for it happened to equal the new value.
    if (!material.HasProperty(name) || material.GetFloat(name) != value)
        material.SetFloat(name, value);
}
void DeferredLightsSetMaterialTexture(Velka::Material& material, Corvex::FastPropertyName name, Object* texture)
{
    if (!material.HasProperty(name) || material.GetTexture(name) != texture)
        material.SetTexture(name, texture);
}

// Spot, directional and point lights each enable their keyword; -1 none.
void DeferredLightsSetLightKeyword(const DeferredLightPass& pass, int type)
{
    // The loop visits all three keywords, so the one left by the previous light goes off as the
    // new one goes on. Type 2 disables SPOT and DIRECTIONAL and enables POINT; type -1 matches no
    // index and disables all three.
    for (int i = 0; i < 3; ++i)
    {
        // BeginDeferredLightPass fills these indices once per pass; a negative one is looked up by
        // name here.
        const int keyword =
            pass.lightKeywords[i] >= 0 ? pass.lightKeywords[i] : ShaderKeywordMap::GetOrCreateIndex(kDeferredLightKeywordNames[i]);
        if (i == type)
            pass.context->keywords.Enable(keyword);
        else
            pass.context->keywords.Disable(keyword);
    }
}

// The slot is searched for until it is found once, then reused. As long as the name is unknown,
// writes land in the dummy.
Matrix4x4f& DeferredLightsLightMatrix(GfxDevice& device)
{
    // Built-in slots are fixed for the run.
    static int s_Slot = -1;
    static Matrix4x4f s_Dummy;
    if (s_Slot < 0 && !IsBuiltinMatrixParam("_LightMatrix0", s_Slot))
        return s_Dummy;
    return device.GetBuiltinParamValues().GetMatrix(s_Slot);
}

// Without quality settings the answer is 0, which means no shadows both when the list is built and
// when a light is drawn. A value of 1 later lowers each light's shadow type to 1.
int DeferredLightsQualityShadows()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadows : 0;
}

bool DeferredLightsLightCastsShadows(const ActiveLight& light)
{
    const auto casts = GetCameraHooks().forwardLights.lightCastsShadows;
    return light.light != nullptr && casts != nullptr && casts(*light.light);
}

// Fills at most one shadow source: a map already in the camera's cache wins, and only without one
// is a new map prepared. The caster data made here belongs to the entry until
// DeferredLightsReleaseCasterData.
void DeferredLightsFillEntry(DeferredLightEntry& entry, const ActiveLight& light, CullResults& results, CameraShadowCache* cache,
                             const MinMaxAABB& receiverBounds, int qualityShadows)
{
    // The address of the caller's list element is kept, not a copy; growing or freeing the active
    // lights afterwards would leave it dangling.
    entry.light = &light;
    entry.shadowCasterData = nullptr;
    entry.cachedShadow = cache != nullptr && light.light != nullptr ? cache->Find(light.light) : nullptr;
    // Casting for this camera: shadows on, and within the shadow range.
    if (entry.cachedShadow == nullptr && qualityShadows != 0 && light.shadowsInRange && DeferredLightsLightCastsShadows(light))
        entry.shadowCasterData = PrepareShadowMap(results, light, receiverBounds);
}

void DeferredLightsReleaseCasterData(DeferredLightEntry& entry)
{
    ShadowMapJobData* data = entry.shadowCasterData;
    if (data == nullptr)
        return;
    // Cleared before the release, so a second call on the same entry returns at the null test.
    entry.shadowCasterData = nullptr;
    // A map never drawn still has its set-up job in flight.
    if (!data->setupJob.IsNull() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(data->setupJob, false);
    // Comes after the wait, because the set-up job may still be working on this data.
    data->Release();
}

// Builds the test the light draws use: equality on the kind bits, the excluded layers and, in two
// passes, the mark bit. For a realtime light that excludes layer bit 8, the read mask is 128 | 8 =
// 136 and the reference 128: a pixel holding 128 is lit, one holding 136 is not.
const DeviceStencilState* DeferredLightsMakeLightStencil(GfxDevice& device, int kind, uint32_t excludedBits, bool twoPass)
{
    GfxStencilState s{};
    s.stencilEnable = true;
    s.readMask = uint8_t((kind == kDeferredLightKindMixed ? 192u : 128u) | excludedBits);
    s.writeMask = 0xFF;
    s.stencilFuncFront = s.stencilFuncBack = kFuncEqual;
    // In two passes the operation is zero for a pass, a stencil failure and a depth failure alike,
    // so the drawn volume wipes its marks wherever it covers the screen and the next light starts
    // without them.
    const uint8_t op = twoPass ? kStencilOpZero : kStencilOpKeep;
    s.stencilPassOpFront = s.stencilFailOpFront = s.stencilZFailOpFront = op;
    s.stencilPassOpBack = s.stencilFailOpBack = s.stencilZFailOpBack = op;
    if (twoPass)
    {
        s.readMask = uint8_t(s.readMask | kDeferredStencilMarkBit);
        // Limits the zero operation to the mark bit. A marked pixel holding 144 goes back to 128
        // and keeps its kind and layer bits.
        s.writeMask = kDeferredStencilMarkBit;
    }
    return device.CreateStencilState(s);
}

// The textures to give back to the pool once the light is drawn.
struct DeferredLightsShadowRelease
{
    // Set only for a new map or mask that the shadow cache did not take; a cached texture stays
    // with the cache and must not be returned from here.
    RenderTexture* map = nullptr;
    RenderTexture* perEyeMask = nullptr;
};

// The light's shadows into the pass.
DeferredLightsShadowRelease DeferredLightsSetupLightShadows(const DeferredLightPass& pass, const DeferredLightEntry& entry,
                                                            const DeferredLightState& state, const Vector3f& position,
                                                            Velka::Material& material, const DeferredLightsLightPropertyNames& names,
                                                            float& strengthTerm)
{
    // Produces the light's shadow texture, from the cache or by drawing the prepared map, binds it
    // with its constants and reports what the caller must give back to the pool. It may change the
    // render target, matrices and stencil state; the matrices are restored at the end, while the
    // caller sets the target and stencil again.
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = *pass.context;
    RenderLoop& loop = *pass.loop;
    Camera& camera = *loop.camera;
    // The unshadowed share of the light: strength 0.75 gives 0.25. It is written before the early
    // return because the caller needs it for lights without shadows too.
    strengthTerm = 1.0f - state.shadowStrength;
    DeferredLightsShadowRelease out;
    if ((entry.shadowCasterData == nullptr && entry.cachedShadow == nullptr) || pass.qualityShadows == 0)
    {
        // The keywords may still be on from the previous light, so an unshadowed light has to
        // switch them off itself.
        SetNoShadowKeywords(context);
        return out;
    }
    int shadowType = state.shadowType;
    // Quality 1 lowers every non-zero shadow type to 1: type 2 becomes 1, while type 0 stays 0.
    if (pass.qualityShadows == 1 && shadowType != 0)
        shadowType = 1;
    const bool soft = IsSoftShadowsEnabled();
    SetShadowKeywords(context, state.type, shadowType, false, soft);
    device.SetViewMatrix(loop.worldToCamera);
    // The previous light's stencil test is still set on the device and would cut holes into the
    // shadow map or the collected mask.
    device.SetStencilState(pass.disabledStencil, 0);

    const bool stereo = camera.GetStereoEnabled();
    RenderTexture* texture = nullptr;
    const Matrix4x4f* worldToShadow = nullptr;
    const float* splitDistances = nullptr;
    const Vector4f* splitSpheres = nullptr;
    int cascadeCount = 1;
    bool cached = false;
    if (entry.cachedShadow != nullptr)
    {
        // From here on the split data and matrices are read through pointers into the cache
        // record, or below into the job data, so neither may move or be freed before this function
        // returns.
        cached = true;
        texture = entry.cachedShadow->shadowMap;
        worldToShadow = entry.cachedShadow->worldToShadow;
        splitDistances = entry.cachedShadow->splitDistances;
        splitSpheres = entry.cachedShadow->splitSpheres;
        cascadeCount = entry.cachedShadow->cascadeCount;
        // A directional record kept outside stereo holds the collected mask.
        if (state.type == kShadowLightDirectional && !stereo && gGraphicsCaps.hasScreenSpaceShadowCollection)
            SetShadowKeywords(context, state.type, shadowType, true, soft);
        // The cached map is not drawn again, so the light's position and inverse range are
        // supplied here for the comparison. A range of 20 gives w = 0.05.
        if (state.type == kShadowLightPoint)
            RenderLoopBuiltinVector(device, "_LightPositionRange") =
                Vector4f(position.x, position.y, position.z, 1.0f / ClampDeferredLightRange(state.range));
    }
    else
    {
        ShadowMapJobData& data = *entry.shadowCasterData;
        texture = RenderShadowMapTexture(data, context);
        worldToShadow = data.worldToShadow;
        splitDistances = data.splitDistances;
        splitSpheres = data.splitSpheres;
        cascadeCount = data.cascadeCount;
    }

    if (texture != nullptr)
    {
        RenderLoopBuiltinVector(device, "_LightShadowData") = Vector4f(strengthTerm, 0, 0, 0);
        // What the cache would keep: the map, or the collected mask outside stereo.
        RenderTexture* keepable = texture;
        // Tracks two textures from here: the one the light samples and the one the cache could
        // keep. For directional lights they can differ.
        if (state.type == kShadowLightDirectional)
        {
            DeferredLightsBuiltinMatrix(device, "_World2Shadow") = worldToShadow[0];
            SetCascadedShadowParams(worldToShadow, cascadeCount, splitDistances, splitSpheres, context);
            // Collection is skipped only for a cached record outside stereo, whose texture is
            // already the mask. In stereo the cached texture is the map itself, so each draw
            // collects a mask from it.
            if (stereo || !cached)
            {
                // Outside stereo the collection gives the map back to the pool.
                RenderTexture* mask = CollectScreenSpaceShadows(camera, entry.light->light, texture, shadowType, context);
                // In stereo the mask goes back to the pool after this light, while the map stays
                // the candidate for the cache. Otherwise the mask takes the map's place, and may
                // be null if collection failed.
                if (stereo)
                    out.perEyeMask = mask;
                else
                    keepable = mask;
                texture = mask;
            }
        }
        else if (state.type == kShadowLightSpot)
            DeferredLightsBuiltinMatrix(device, "_World2Shadow") = worldToShadow[0];

        // A newly made texture gets exactly one owner here: the cache, or the caller through
        // out.map. One that came from the cache has its owner already.
        if (!cached && keepable != nullptr)
        {
            // No device here keeps a directional map for forward receivers.
            const bool keep = stereo || (pass.forwardReceivers && state.type != kShadowLightDirectional);
            if (keep)
            {
                CachedShadowMap record;
                record.shadowMap = keepable;
                // The arrays are copied at full size whatever the cascade count, since the job
                // data they come from is released with the light list.
                std::copy(worldToShadow, worldToShadow + kMaxShadowCascades, record.worldToShadow);
                std::copy(splitDistances, splitDistances + 5, record.splitDistances);
                std::copy(splitSpheres, splitSpheres + kMaxShadowCascades, record.splitSpheres);
                record.cascadeCount = cascadeCount;
                record.lightType = state.type;
                record.shadowType = shadowType;
                record.width = keepable->GetWidth();
                record.height = keepable->GetHeight();
                // A refused record's map is back in the pool: draw unshadowed.
                if (!camera.GetShadowCache().Insert(record, entry.light->light) && texture == keepable)
                    texture = nullptr;
            }
            else
                out.map = keepable;
        }
        if (texture != nullptr)
        {
            // Half a texel in each direction, giving four sample points around a texel's centre. A
            // 1024 wide map gives 0.5 / 1024 = 0.00048828125. The max keeps a zero size from
            // dividing by zero.
            const float x = 0.5f / float(std::max(1, texture->GetWidth()));
            const float y = 0.5f / float(std::max(1, texture->GetHeight()));
            RenderLoopBuiltinVector(device, "_ShadowOffsets0") = Vector4f(-x, -y, 0, 0);
            RenderLoopBuiltinVector(device, "_ShadowOffsets1") = Vector4f(x, -y, 0, 0);
            RenderLoopBuiltinVector(device, "_ShadowOffsets2") = Vector4f(-x, y, 0, 0);
            RenderLoopBuiltinVector(device, "_ShadowOffsets3") = Vector4f(x, y, 0, 0);
            material.SetTexture(names.shadowMap, texture);
        }
    }
    // Drawing the map and collecting the mask can leave other matrices on the device; the light
    // volumes need the camera's again.
    device.SetProjectionMatrix(pass.savedMatrices.projection);
    device.SetViewMatrix(pass.savedMatrices.view);
    device.SetNegativeScaleCulling(false);
    // The shadow keywords were enabled before it was known whether a texture would come out, so
    // they are taken back when there is none.
    if (texture == nullptr)
        SetNoShadowKeywords(context);
    return out;
}

// Draws one light for either variant, in numbered steps whose order matters: shadows can switch
// render targets, so the light buffer is bound after them and the volume drawn last. Lights
// without a state or a material are left out before anything has changed.
void DeferredLightsDrawLight(const DeferredLightPass& pass, const DeferredLightEntry& entry, bool prePass, RenderTexture** prePassBuffer)
{
    if (entry.light == nullptr || entry.light->light == nullptr || pass.lightMaterial == nullptr || pass.context == nullptr)
        return;
    const auto getState = GetCameraHooks().deferredLights.getDeferredLightState;
    DeferredLightState state;
    if (getState == nullptr || !getState(*entry.light->light, state))
        return;
    GfxDevice& device = GetGfxDevice();
    RenderLoop& loop = *pass.loop;
    Camera& camera = *loop.camera;
    Velka::Material& material = *pass.lightMaterial;
    Corvex::ShaderPassContext& context = *pass.context;
    DeferredLightsLightPropertyNames& names = prePass ? s_DeferredLightsPrePassNames : s_DeferredLightsDeferredNames;
    names.Init();
    const ActiveLight& active = *entry.light;

    // 1. Kind, position and forward axis.
    const int kind = GetDeferredLightKind(state);
    const Matrix4x4f& localToWorld = state.localToWorld;
    const Vector3f position = localToWorld.GetPosition();
    // The third column of the matrix, the light's local z axis in world space.
    const Vector3f forward(localToWorld.Get(0, 2), localToWorld.Get(1, 2), localToWorld.Get(2, 2));

    // 2. The pre-pass light buffer, on the first light.
    if (prePass && prePassBuffer != nullptr && *prePassBuffer == nullptr)
    {
        // Made only when a light really gets here, so a camera without drawable lights ends up
        // with no buffer. If the pool has none to give, this light is skipped and the next one
        // tries again.
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        const RenderTextureFormat format = pass.hdr ? device.GetDefaultHDRRTFormat() : kRTFmtARGB32;
        RenderTexture* buffer = pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, format, 0, kRTReadWriteLinear, 1) : nullptr;
        if (buffer == nullptr)
            return;
        buffer->SetName("Light Buffer");
        buffer->Create();
        buffer->SetFilterMode(kTexFilterNearest);
        *prePassBuffer = buffer;
        GfxRenderTargetSetup setup{};
        setup.color[0] = buffer->GetColorSurfaceHandle();
        setup.depth = pass.cameraTarget != nullptr ? pass.cameraTarget->GetDepthSurfaceHandle() : camera.GetTargetDepthBuffer();
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        RenderTexture* textures[1] = {buffer};
        RenderTexture::SetActive(setup, textures, 4);
        // The start value pairs with the material pass chosen in step 9: 0 with pass 1 for HDR, 1
        // with pass 0 otherwise. Change one only together with the other.
        const float value = pass.hdr ? 0.0f : 1.0f;
        const float color[4] = {value, value, value, value};
        // Colour only: the attached depth and stencil are the camera's, and the light volumes are
        // tested against both.
        device.Clear(kGfxClearColor, color, 1.0f, 0);
    }

    // 3. The cookie matrix.
    if (state.type != kShadowLightArea)
        DeferredLightsLightMatrix(device) = CalculateDeferredLightMatrix(state);

    // 4. The cookie.
    float previousBias = 0.0f;
    // From here on the cookie's mip bias is altered, and after step 6 pool textures may be held.
    // An early return between this line and the clean-up would leave the bias changed and the
    // textures unreturned.
    Texture* cookie = SetLightCookie(material, state, previousBias);

    // 5. Light values.
    const bool asQuad = state.type == kShadowLightDirectional || (active.intersectsNear && active.intersectsFar);
    const float range = ClampDeferredLightRange(state.range);
    // A directional light has no volume. A local light that crosses both the near and the far
    // plane can have its front and its back faces clipped, so it too is drawn as its screen
    // rectangle.
    context.properties.SetFloat(names.lightAsQuad, asQuad ? 1.0f : 0.0f);
    // The fourth component is the inverse squared range: range 10 gives 0.01. The clamp keeps a
    // zero or NaN range from turning it into infinity or NaN.
    context.properties.SetVector(names.lightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
    context.properties.SetVector(names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const ColorRGBAf& c = state.finalColor;
    context.properties.SetVector(names.lightColor, Vector4f(c.r, c.g, c.b, c.a));
    DeferredLightsSetMaterialTexture(material, names.attenuation, BuiltinTextures::GetAttenuationTexture());

    // 6. Shadows.
    float strengthTerm = 1.0f - state.shadowStrength;
    const DeferredLightsShadowRelease releaseShadow =
        DeferredLightsSetupLightShadows(pass, entry, state, position, material, names, strengthTerm);

    // 7. The light buffer as target.
    RenderTexture* lightBuffer = prePass ? (prePassBuffer != nullptr ? *prePassBuffer : nullptr) : pass.lightBuffer;
    if (lightBuffer != nullptr)
    {
        RenderSurfaceHandle activeColor, activeDepth;
        device.GetActiveRenderColorSurface(&activeColor, 0);
        device.GetActiveRenderDepthSurface(&activeDepth);
        const RenderSurfaceHandle depth =
            pass.cameraTarget != nullptr ? pass.cameraTarget->GetDepthSurfaceHandle() : camera.GetTargetDepthBuffer();
        // The deferred variant binds again only if the shadow work left another colour or depth
        // surface active; the pre-pass binds for each light.
        if (prePass || activeColor.object != lightBuffer->GetColorSurfaceHandle().object || activeDepth.object != depth.object)
        {
            GfxRenderTargetSetup setup{};
            setup.color[0] = lightBuffer->GetColorSurfaceHandle();
            setup.depth = depth;
            setup.colorCount = 1;
            setup.cubemapFace = -1;
            RenderTexture* textures[1] = {lightBuffer};
            RenderTexture::SetActive(setup, textures, 0);
        }
    }

    // The lighting shaders' variant of the light's type.
    DeferredLightsSetLightKeyword(pass, state.type);

    // 8. The two-pass volume marking.
    const bool localLight = state.type == kShadowLightSpot || state.type == kShadowLightPoint;
    // Marking works by parity and needs both the front and the back faces of the volume, so a
    // light clipped by the near or the far plane is drawn in one pass.
    const bool twoPass = kind == kDeferredLightKindRealtime && localLight && !active.intersectsNear && !active.intersectsFar;
    const uint32_t excluded = pass.stencilMap != nullptr ? CalculateExcludedLayerBits(state.cullingMask, *pass.stencilMap) : 0u;
    if (twoPass)
    {
        // Leaves the mark bit set where the scene surface lies inside the volume. Colour writes
        // are off afterwards, hence the blend state set below.
        const ChannelAssigns* markChannels = SetupLightStencilMarkPass(context, excluded, 192);
        DrawLightShape(loop, entry, state, position, localToWorld, asQuad, markChannels);
        GfxBlendState blend{};
        blend.renderTargetWriteMask = kColorWriteAll;
        blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
        blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
        device.SetBlendState(device.CreateBlendState(blend));
    }

    // 9. The draws.
    const int drawCount = kind == kDeferredLightKindBaked ? 2 : 1;
    const int bases[2] = {kind == kDeferredLightKindRealtime ? 0 : 64, 0};
    const Vector4f& f = pass.fade;
    // Made with the same excluded bits and twoPass value as the marking; if the two disagreed, the
    // draw would test for marks that were never set, or leave set ones behind.
    const DeviceStencilState* stencil = DeferredLightsMakeLightStencil(device, kind, excluded, twoPass);
    const bool inside = active.intersectsNear && !active.intersectsFar && localLight;
    GfxRasterState raster{};
    // When the volume reaches through the near plane its front faces may be clipped away. Its back
    // faces are drawn instead, and with the Greater test they light the pixels whose surface lies
    // in front of them.
    raster.cullMode = inside ? kCullFront : kCullBack;
    GfxDepthState depthState{};
    depthState.depthWrite = false;
    depthState.depthFunc = inside ? kFuncGreater : kFuncLEqual;
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int i = 0; i < drawCount; ++i)
    {
        if (i > 0 && kind != kDeferredLightKindRealtime)
        {
            RenderLoopBuiltinVector(device, "velka_LightmapFade") = f;
            RenderLoopBuiltinVector(device, "_LightShadowData") = Vector4f(strengthTerm, f.y, 0, 0);
        }
        else
        {
            RenderLoopBuiltinVector(device, "velka_LightmapFade") = Vector4f(f.x, f.y, 0, 0);
            // The whole vector is replaced, including the value step 6 wrote, so the shadow
            // strength has to be repeated in x beside the fade values.
            RenderLoopBuiltinVector(device, "_LightShadowData") = Vector4f(strengthTerm, f.y, f.z, f.w);
        }
        int passIndex = 0;
        if (prePass)
            passIndex = pass.hdr ? 1 : 0;
        else
        {
            // The blend factors live in the material, so they must be in place before SetPassSlow
            // applies the pass.
            DeferredLightsSetMaterialFloat(material, names.srcBlend, pass.hdr ? 1.0f : 2.0f);
            DeferredLightsSetMaterialFloat(material, names.dstBlend, pass.hdr ? 1.0f : 0.0f);
        }
        const ChannelAssigns* channels = material.SetPassSlow(passIndex, context, subShader);
        // A realtime light gives 0 + 128 = 128, or 128 | 16 = 144 when its volume was marked
        // first. The stencil state's read mask decides which of these bits count.
        int reference = bases[i] + 128;
        if (twoPass)
            reference |= kDeferredStencilMarkBit;
        // Stencil, raster and depth states are set after SetPassSlow so that these, and not
        // whatever the pass brings along, are in force for the draw.
        device.SetStencilState(stencil, reference);
        device.SetRasterState(device.CreateRasterState(raster));
        device.SetDepthState(device.CreateDepthState(depthState));
        DrawLightShape(loop, entry, state, position, localToWorld, asQuad, channels);
    }

    // 10. Clean-up.
    DeferredLightsSetLightKeyword(pass, -1);
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        for (RenderTexture* texture : {releaseShadow.map, releaseShadow.perEyeMask})
            if (texture != nullptr)
                pool->ReleaseTempBuffer(texture);
    // Several lights can share one cookie, so its bias has to be back before the next light reads
    // it.
    if (cookie != nullptr)
        cookie->SetMipMapBiasNoDirty(previousBias);
}
} // namespace

// NaN, zero and negative ranges become 1e-3, infinity becomes 1e6.
float ClampDeferredLightRange(float range)
{
    return DeferredLightsClampFinite(range, kDeferredMinLightRange, kDeferredMaxLightRange, kDeferredMinLightRange);
}
// NaN falls back to 1, a half angle of 45 degrees, rather than to the lower limit, which would
// mean an almost flat cone.
float ClampDeferredSpotCotangent(float cotangent)
{
    return DeferredLightsClampFinite(cotangent, kDeferredMinSpotCotangent, kDeferredMaxSpotCotangent, 1.0f);
}
float ClampDeferredCookieSize(float size) { return DeferredLightsClampFinite(size, kDeferredMinCookieSize, kDeferredMaxCookieSize, 1.0f); }

// Builds the matrix from world space to cookie coordinates. The products apply right to left:
// first world to light, then scale and projection, last the shift by 0.5 that moves the centre to
// the middle of the texture.
Matrix4x4f CalculateDeferredLightMatrix(const DeferredLightState& light)
{
    const Matrix4x4f& w = light.worldToLight;
    Matrix4x4f t, s, result;
    t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.type)
    {
    case kShadowLightSpot:
    {
        Matrix4x4f p, tp, tps;
        s.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        p.SetPerspectiveCotan(ClampDeferredSpotCotangent(light.cotanHalfSpotAngle), 0.0f, ClampDeferredLightRange(light.range));
        // The shift is multiplied in after the projection, so it adds 0.5 · w, which becomes
        // exactly 0.5 once the shader divides by w.
        MultiplyMatrices4x4(&t, &p, &tp);
        MultiplyMatrices4x4(&tp, &s, &tps);
        MultiplyMatrices4x4(&tps, &w, &result);
        return result;
    }
    case kShadowLightDirectional:
    {
        // With cookie size 10, light-space x from -5 to 5 maps to 0 to 1: 5 · 0.1 + 0.5 = 1. The
        // zero z scale drops the depth, so the cookie is the same all along the light's direction.
        const float inv = 1.0f / ClampDeferredCookieSize(light.cookieSize);
        Matrix4x4f ts;
        s.SetScale(Vector3f(inv, inv, 0.0f));
        MultiplyMatrices4x4(&t, &s, &ts);
        MultiplyMatrices4x4(&ts, &w, &result);
        return result;
    }
    default: return w;
    }
}

int GetDeferredLightKind(const DeferredLightState& light)
{
    if (light.type == kShadowLightArea)
        return kDeferredLightKindBaked;
    // Whether the light was really baked is tested before its lightmapping setting, so a light set
    // up for baking but not yet baked is drawn as realtime.
    if (!light.actuallyLightmapped)
        return kDeferredLightKindRealtime;
    return light.lightmapping == 1 ? kDeferredLightKindMixed : kDeferredLightKindBaked;
}

// Expects an empty or released list: the first assignment drops old contents without freeing them.
// Pair it with ReleaseLightList, which also ends the shadow jobs begun here.
void BuildLightList(DeferredLightList& list, const ActiveLights& activeLights, CullResults& results, CameraShadowCache* shadowCache,
                    const MinMaxAABB& receiverBounds)
{
    list = DeferredLightList{};
    const int qualityShadows = DeferredLightsQualityShadows();
    const size_t total = activeLights.lights.size();
    const bool hasMain = activeLights.hasMainLight && total > 0;
    // The main light sits at index 0 and has its own slot, so five lights with a main one need
    // room for four. This is an upper bound; count grows only for lights on screen.
    const size_t room = hasMain ? total - 1 : total;
    if (room > 0)
    {
        list.entries = static_cast<DeferredLightEntry*>(
            VELKA_MALLOC_ALIGNED(kMemTempAlloc, room * sizeof(DeferredLightEntry), alignof(DeferredLightEntry)));
        // The memory is raw, so each entry is constructed in place. ReleaseLightList frees the
        // block without running destructors, which DeferredLightEntry must therefore not depend
        // on.
        for (size_t i = 0; i < room; ++i)
            new (&list.entries[i]) DeferredLightEntry();
    }
    for (size_t i = hasMain ? 1 : 0; i < total; ++i)
    {
        const ActiveLight& light = activeLights.lights[i];
        // Filtering comes before DeferredLightsFillEntry, so no shadow map is prepared for a light
        // off screen.
        if (!light.visibleOnScreen)
            continue;
        DeferredLightsFillEntry(list.entries[list.count++], light, results, shadowCache, receiverBounds, qualityShadows);
    }
    if (hasMain && activeLights.lights[0].visibleOnScreen)
    {
        list.hasMainLight = true;
        DeferredLightsFillEntry(list.mainLight, activeLights.lights[0], results, shadowCache, receiverBounds, qualityShadows);
    }
}

// Ends the remaining set-up jobs before the entries' memory goes. The reset at the end leaves an
// empty list, so calling it again does nothing.
void ReleaseLightList(DeferredLightList& list)
{
    for (int i = 0; i < list.count; ++i)
        DeferredLightsReleaseCasterData(list.entries[i]);
    DeferredLightsReleaseCasterData(list.mainLight);
    if (list.entries != nullptr)
        VELKA_FREE(kMemTempAlloc, list.entries);
    list = DeferredLightList{};
}

// Gives a stencil bit to the first four layers missing from the combined mask, from bit 3
// downwards. With layers 8 and 9 missing, layerMask is 0x300, layer 8 gets bit 3 and layer 9 bit
// 2. Further layers are counted but get no bit.
void BuildLayerStencilMapFromMask(uint32_t combinedCullingMask, LayerStencilMap& out)
{
    out = LayerStencilMap();
    out.layerMask = ~combinedCullingMask;
    int next = 3;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((out.layerMask & (1u << layer)) == 0)
            continue;
        ++out.layerCount;
        if (next >= 0)
            out.bitOfLayer[layer] = int8_t(next--);
    }
}

void BuildLayerStencilMap(LayerStencilMap& out)
{
    const auto get = GetCameraHooks().deferredLights.getCombinedLightCullingMask;
    // Without the hook the mask has every layer set, so no layer receives a stencil bit.
    BuildLayerStencilMapFromMask(get != nullptr ? get() : 0xFFFFFFFFu, out);
}

// Translates the layers a light leaves out into the bits given by BuildLayerStencilMapFromMask. If
// layer 9 holds bit 2 and the light's mask lacks layer 9, the result is 1 << 2 = 4. Layers without
// a bit add nothing.
uint32_t CalculateExcludedLayerBits(uint32_t lightCullingMask, const LayerStencilMap& map)
{
    if (lightCullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((lightCullingMask & (1u << layer)) == 0 && map.bitOfLayer[layer] >= 0)
            bits |= 1u << map.bitOfLayer[layer];
    return bits;
}

// Saves the device state EndDeferredLightPass puts back and sets up what each light relies on. The
// pass's loop must be filled in before, and every begin needs its end with the same scope.
void BeginDeferredLightPass(DeferredLightPass& pass, DeferredLightPassScope& scope)
{
    GfxDevice& device = GetGfxDevice();
    // Light volumes and quads must be filled to reach the pixels inside them, so wireframe is off
    // for the pass.
    scope.wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetNegativeScaleCulling(false);
    GfxStencilState disabled{};
    disabled.readMask = disabled.writeMask = 0xFF;
    disabled.stencilFuncFront = disabled.stencilFuncBack = kFuncAlways;
    pass.disabledStencil = device.CreateStencilState(disabled);
    for (int i = 0; i < 3; ++i)
        pass.lightKeywords[i] = ShaderKeywordMap::GetOrCreateIndex(kDeferredLightKeywordNames[i]);
    // Taken before the world matrix becomes identity. The shadow step also restores view and
    // projection from here after each shadowed light.
    pass.savedMatrices.world = device.GetWorldMatrix();
    pass.savedMatrices.view = device.GetViewMatrix();
    pass.savedMatrices.projection = device.GetProjectionMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);
    FireRenderLoopEvent(*pass.loop->camera, 6);
}

void EndDeferredLightPass(DeferredLightPass& pass, const DeferredLightPassScope& scope)
{
    GfxDevice& device = GetGfxDevice();
    // The last light's shadow keywords and stencil test are cleared before the event fires, so
    // whatever runs in it does not inherit them.
    SetNoShadowKeywords(*pass.context);
    device.SetStencilState(pass.disabledStencil, 0);
    FireRenderLoopEvent(*pass.loop->camera, 7);
    device.SetWorldMatrix(pass.savedMatrices.world);
    device.SetViewMatrix(pass.savedMatrices.view);
    device.SetProjectionMatrix(pass.savedMatrices.projection);
    device.SetWireframe(scope.wireframe);
}

void RenderLighting(RenderLoop& loop, Velka::Material& lightMaterial, DeferredLightList& list, RenderTexture* cameraTarget, TextureID,
                    RenderTexture* const* gbuffer, int gbufferCount, const Vector4f& fade, const LayerStencilMap& stencilMap,
                    const MinMaxAABB&, bool forwardReceivers, Corvex::ShaderPassContext& context)
{
    DeferredLightPass pass;
    pass.loop = &loop;
    pass.lightMaterial = &lightMaterial;
    pass.qualityShadows = DeferredLightsQualityShadows();
    pass.cameraTarget = cameraTarget;
    pass.hdr = loop.camera->GetUsingHDR();
    // With HDR the lights go straight into the camera target; otherwise into the fourth G-buffer
    // texture, which is null when fewer than four were passed.
    pass.lightBuffer = pass.hdr ? cameraTarget : (gbuffer != nullptr && gbufferCount > 3 ? gbuffer[3] : nullptr);
    pass.fade = fade;
    pass.stencilMap = &stencilMap;
    pass.forwardReceivers = forwardReceivers;
    pass.context = &context;
    LoadLightVolumeMeshes();
    // The names are otherwise initialised per light, too late for the normals texture, which is
    // set once for the whole pass.
    s_DeferredLightsDeferredNames.Init();
    if (gbuffer != nullptr && gbufferCount > 2 && gbuffer[2] != nullptr)
        context.properties.SetTexture(s_DeferredLightsDeferredNames.normals, &gbuffer[2]->GetShaderTexture());
    DeferredLightPassScope scope;
    BeginDeferredLightPass(pass, scope);
    for (int i = 0; i < list.count; ++i)
        RenderLight(pass, list.entries[i]);
    if (list.hasMainLight)
        RenderLight(pass, list.mainLight);
    EndDeferredLightPass(pass, scope);
}

// Returns the light buffer taken from the pool by the first light drawn, or null if none was
// drawn. It is not given back here, so that falls to the caller.
RenderTexture* RenderPrePassLights(RenderLoop& loop, Velka::Material& lightMaterial, DeferredLightList& list, RenderTexture* cameraTarget,
                                   const Vector4f& fade, const LayerStencilMap& stencilMap, bool forwardReceivers,
                                   Corvex::ShaderPassContext& context)
{
    DeferredLightPass pass;
    pass.loop = &loop;
    pass.lightMaterial = &lightMaterial;
    pass.qualityShadows = DeferredLightsQualityShadows();
    pass.cameraTarget = cameraTarget;
    pass.hdr = loop.camera->GetUsingHDR();
    pass.fade = fade;
    pass.stencilMap = &stencilMap;
    pass.forwardReceivers = forwardReceivers;
    pass.context = &context;
    LoadLightVolumeMeshes();
    DeferredLightPassScope scope;
    BeginDeferredLightPass(pass, scope);
    RenderTexture* lightBuffer = nullptr;
    for (int i = 0; i < list.count; ++i)
        RenderPrePassLight(pass, list.entries[i], lightBuffer);
    if (list.hasMainLight)
        RenderPrePassLight(pass, list.mainLight, lightBuffer);
    SetNoShadowKeywords(context);
    // The light draws leave their own fade values in this constant, zeros in z and w among them,
    // so it is set again once the lights are done.
    RenderLoopBuiltinVector(GetGfxDevice(), "velka_LightmapFade") = Vector4f(fade.x, fade.y, 1, 1);
    GetGfxDevice().SetStencilState(pass.disabledStencil, 0);
    EndDeferredLightPass(pass, scope);
    return lightBuffer;
}

void RenderLight(const DeferredLightPass& pass, const DeferredLightEntry& entry) { DeferredLightsDrawLight(pass, entry, false, nullptr); }

// The reference lets the first light create the buffer and the following ones find it; start a
// pass with it null.
void RenderPrePassLight(const DeferredLightPass& pass, const DeferredLightEntry& entry, RenderTexture*& lightBuffer)
{
    DeferredLightsDrawLight(pass, entry, true, &lightBuffer);
}

// Prepares a draw that writes only the mark bit, by parity. A surface inside the volume has just
// the back face behind it: one depth failure, one flip, 128 becomes 144. A surface in front of the
// volume fails against both faces and flips back to 128; one beyond it causes no failure at all.
const ChannelAssigns* SetupLightStencilMarkPass(Corvex::ShaderPassContext& context, uint32_t excludedBits, int referenceBase)
{
    GfxDevice& device = GetGfxDevice();
    Velka::Material* material = Velka::Material::GetDefault();
    const ChannelAssigns* channels = nullptr;
    if (material != nullptr)
    {
        Shader* shader = material->GetShader();
        channels = material->SetPassSlow(0, context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    }
    GfxBlendState blend{};
    // No colour is written; the default material is there only to have a shader and its channels
    // for the draw. Without it channels stays null and DrawLightShape draws nothing.
    blend.renderTargetWriteMask = 0;
    blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
    blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster{};
    // Both faces have to be drawn, since the mark is the parity of their depth failures.
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth{};
    depth.depthWrite = false;
    depth.depthFunc = kFuncLEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxStencilState s{};
    s.stencilEnable = true;
    s.readMask = 0xFF;
    s.writeMask = kDeferredStencilMarkBit;
    s.stencilFuncFront = s.stencilFuncBack = excludedBits == 0 ? kFuncAlways : kFuncNotEqual;
    s.stencilPassOpFront = s.stencilPassOpBack = kStencilOpKeep;
    s.stencilFailOpFront = s.stencilFailOpBack = kStencilOpKeep;
    // Invert together with the write mask above flips the mark bit alone and leaves kind and layer
    // bits as they were.
    s.stencilZFailOpFront = s.stencilZFailOpBack = kStencilOpInvert;
    device.SetStencilState(device.CreateStencilState(s), int(excludedBits | uint32_t(referenceBase)));
    return channels;
}

// Draws a sphere for a point light, a pyramid for a spot light and the light's screen rectangle
// for the rest. The mark pass and the light draw must call it with the same arguments, or the
// marks would not match the lit volume.
void DrawLightShape(RenderLoop& loop, const DeferredLightEntry& entry, const DeferredLightState& light, const Vector3f& position,
                    const Matrix4x4f& localToWorld, bool asQuad, const ChannelAssigns* channels)
{
    if (channels == nullptr || entry.light == nullptr)
        return;
    // Devices that read generic attributes get position and normal there.
    ChannelAssigns generic;
    // The local object is used through a pointer until the draw returns, so it has to live outside
    // this block. Quads keep the caller's channels.
    if (gGraphicsCaps.useGenericVertexAttributes && !asQuad)
    {
        generic.Bind(kShaderChannelVertex, 12);
        generic.Bind(kShaderChannelNormal, 13);
        channels = &generic;
    }
    const float range = ClampDeferredLightRange(light.range);
    if (light.type == kShadowLightPoint && !asQuad)
    {
        // The choice of sphere depends on the height on screen: a light 0.3 high takes the
        // icosphere, one 0.2 high the icosahedron.
        Mesh* mesh = DeferredLightsLiveMesh(entry.light->screenRect.height > 0.25f ? s_DeferredLightsResources.icosphere
                                                                                   : s_DeferredLightsResources.icosahedron);
        if (mesh == nullptr)
            return;
        Matrix4x4f matrix;
        // Only the position is used, so rotation or scale of the light's transform does not
        // distort the sphere.
        matrix.SetTranslate(position);
        matrix.Scale(Vector3f(range, range, range));
        DrawUtil::DrawMesh(*channels, mesh->GetDrawInterface(), matrix, -1);
        return;
    }
    if (light.type == kShadowLightSpot && !asQuad)
    {
        Mesh* mesh = DeferredLightsLiveMesh(s_DeferredLightsResources.pyramid);
        if (mesh == nullptr)
            return;
        // Half the width of the cone at its far end: range 10 with cotangent 2 gives 5. The clamp
        // keeps a zero cotangent from making the pyramid infinitely wide.
        const float side = range / ClampDeferredSpotCotangent(light.cotanHalfSpotAngle);
        Matrix4x4f matrix = localToWorld;
        matrix.Scale(Vector3f(side, side, range));
        DrawUtil::DrawMesh(*channels, mesh->GetDrawInterface(), matrix, -1);
        return;
    }
    const Rectf& r = entry.light->screenRect;
    // Places the corner points just past the near plane: near 0.3 gives 0.3003. This depth affects
    // only the normals; the vertices themselves lie at z = 0.
    DrawViewportQuad(loop, channels, r.x, r.y, r.x + r.width, r.y + r.height, loop.camera->GetNear() * 1.001f);
}

// Draws a rectangle given in viewport coordinates. Each normal carries the camera-space point of
// its corner, from which the shader can get the view ray through a pixel by interpolation.
void DrawViewportQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float y0, float x1, float y1, float z)
{
    GfxDevice& device = GetGfxDevice();
    const Camera& camera = *loop.camera;
    // The full-screen matrices replace the device's, which later mesh draws in the same pass still
    // need, so all three are saved and put back.
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    LoadFullScreenOrthoMatrix(0.0f, camera.GetFar(), false, device);
    // The corners run x0 y0, x0 y1, x1 y1, x1 y0. The two tables belong together, and their order
    // fixes the winding, which counts because the light draws cull back faces.
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f normal = camera.ViewportToCameraPoint(Vector3f(xs[i], ys[i], z));
        device.ImmediateNormal(normal.x, normal.y, normal.z);
        device.ImmediateVertex(xs[i], ys[i], 0.0f);
    }
    device.ImmediateEnd();
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

// Binds the light's cookie, or the default one, and sharpens its mip selection for the draw. The
// caller must write previousBias back to the returned texture; null means there is nothing to
// restore.
Texture* SetLightCookie(Velka::Material& lightMaterial, const DeferredLightState& light, float& previousBias)
{
    // Not kept: tests rebuild the name table.
    const Corvex::FastPropertyName cookieName("_LightTexture0");
    Texture* cookie = light.cookie != nullptr ? light.cookie : DeferredLightsDefaultSpotCookie();
    // Set even when null, so the previous light's cookie does not stay in the shared material.
    DeferredLightsSetMaterialTexture(lightMaterial, cookieName, cookie);
    previousBias = 0.0f;
    if (cookie == nullptr)
        return nullptr;
    // Read before the change below. If an earlier light had not restored the texture, -8 would be
    // taken here for its own bias.
    previousBias = cookie->GetMipMapBias();
    cookie->SetMipMapBiasNoDirty(-8.0f);
    return cookie;
}

// Must run before the first local light is drawn; until then the mesh IDs are 0 and DrawLightShape
// skips point and spot volumes. After the first call it returns at once.
void LoadLightVolumeMeshes()
{
    if (s_DeferredLightsResources.loaded)
        return;
    s_DeferredLightsResources.loaded = true;
    s_DeferredLightsResources.icosahedron = DeferredLightsLookUpMesh("icosahedron.fbx");
    s_DeferredLightsResources.icosphere = DeferredLightsLookUpMesh("icosphere.fbx");
    s_DeferredLightsResources.pyramid = DeferredLightsLookUpMesh("pyramid.fbx");
}

void ResetLightVolumeMeshes()
{
    // Forgets the default cookie along with the meshes, so the next use asks the hook and the
    // resource manager again.
    s_DeferredLightsResources = DeferredLightsDeferredLightResources{};
    // The names too: a rebuilt name table gives them other indices.
    s_DeferredLightsDeferredNames = DeferredLightsLightPropertyNames{};
    s_DeferredLightsPrePassNames = DeferredLightsLightPropertyNames{};
}
