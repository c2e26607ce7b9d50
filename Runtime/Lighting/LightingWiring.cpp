/*
 * Connects the camera and render code to the lighting code through a table of function pointers.
 * Most functions here are thin adapters: they fetch the current settings object or the light's
 * transform at the time of the call, and give a neutral answer when it is absent. The two culling
 * steps do more: one gathers the camera's inputs and culls its lights, the other schedules the
 * forward light lists from the same CullResults. LightingHookRows hands out the joined rows, so a
 * new adapter takes effect only once it has a row.
 */
#include "Runtime/Lighting/LightingHooks.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Deferred/DeferredLights.h"
#include "Runtime/Camera/ForwardLightLists.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbeSelection.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Transform.h"

namespace
{
bool LightCastsShadows(const Light& light) { return light.GetShadows() != 0; }
void SpotLightProjection(const Light& light, float& cotangent, Matrix4x4f& worldToLocal)
{
    cotangent = light.GetCotanHalfSpotAngle();
    worldToLocal = light.GetWorldToLocalMatrix();
}
int LightInstanceIDOf(const Light& light) { return light.GetInstanceID(); }
// Copies what shadow code needs out of the light, so that code can work from a plain struct.
bool LightShadowStateOf(const Light& light, LightShadowState& out)
{
    const Velka::GameObject* go = light.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // Leaves before the first write, so on false the caller's struct is unchanged and must not be
    // read as this light's state.
    if (transform == nullptr)
        return false;
    out.lightType = light.GetType();
    out.position = transform->GetPosition();
    out.rotation = transform->GetRotation();
    out.range = light.GetRange();
    out.cotanHalfSpotAngle = light.GetCotanHalfSpotAngle();
    const ShadowSettings& shadows = light.GetShadowSettings();
    out.shadowType = shadows.m_Type;
    out.shadowBias = shadows.m_Bias;
    out.shadowNormalBias = shadows.m_NormalBias;
    out.shadowStrength = shadows.m_Strength;
    out.shadowResolution = light.GetShadowResolution();
    return true;
}
void UpdateRealtimeReflectionProbes()
{
    // The pointer is fetched on each call, and without a probe manager the update is skipped.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->Update();
}
// No render settings, no fog.
float FogFactorOf(float distance)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->CalcFogFactor(distance) : 0.0f;
}
// The lightmap settings' answers; without settings (or probes) the draw
// helpers' defaults stand.
void LightmapDecodeValuesOf(Vector4f& staticDecode, Vector4f& dynamicDecode)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    // The static values come from the settings object and the dynamic ones from a static function,
    // yet both outputs are left alone when there is no settings object.
    const ColorRGBAf s = settings->GetLightmapDecodeValues(), d = LightmapSettings::GetDynamicLightmapDecodeValues();
    staticDecode = Vector4f(s.r, s.g, s.b, s.a);
    dynamicDecode = Vector4f(d.r, d.g, d.b, d.a);
}
bool InterpolatedLightProbeOf(const Vector3f& position, int& lastTetIndex, SphericalHarmonicsL2& out)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // On false neither lastTetIndex nor out has been touched, so the caller has to supply its own
    // probe value.
    if (settings == nullptr || !settings->HasLightProbes())
        return false;
    settings->GetInterpolatedLightProbe(position, lastTetIndex, out);
    return true;
}
bool LightProbeOf(int index, SphericalHarmonicsL2& out)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // The tests run left to right: GetLightProbe is reached only with settings and probes present,
    // and its own result is then the answer.
    return settings != nullptr && settings->HasLightProbes() && settings->GetLightProbe(index, out);
}
bool SceneHasLightmap(int index)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr && settings->HasLightmap(index);
}
bool SceneHasTetrahedralizedLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr && settings->HasTetrahedralizedLightProbes();
}
bool SceneHasLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr && settings->HasLightProbes();
}

// Follows the same rule as LightShadowStateOf: a light without a game object or transform gives
// false and leaves out unwritten.
bool DeferredLightStateOf(const Light& light, DeferredLightState& out)
{
    const Velka::GameObject* go = light.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return false;
    out.type = light.GetType();
    out.range = light.GetRange();
    out.cotanHalfSpotAngle = light.GetCotanHalfSpotAngle();
    out.cookieSize = light.GetCookieSize();
    out.cookie = light.GetCookie();
    out.lightmapping = light.GetLightmapping();
    out.actuallyLightmapped = light.GetActuallyLightmapped();
    out.shadowType = light.GetShadows();
    out.shadowStrength = light.GetShadowSettings().m_Strength;
    out.cullingMask = light.GetCullingMask();
    out.finalColor = light.GetFinalColor();
    // Built from position and rotation alone; no scale is passed, so the light's size has to come
    // from range, cotanHalfSpotAngle and cookieSize.
    out.localToWorld.SetTR(transform->GetPosition(), transform->GetRotation());
    out.worldToLight = light.GetWorldToLocalMatrix();
    return true;
}
// Intersects the masks of the lights: a layer bit survives only if each light with a non-zero mask
// has it. Masks 0xFF and 0x0F combine to 0x0F.
uint32_t CombinedLightCullingMask()
{
    // All bits set is the neutral start for the AND, and also the answer when there is no manager
    // or no light with a non-zero mask.
    uint32_t mask = 0xFFFFFFFFu;
    if (const LightManager* manager = GetLightManagerPtr())
        manager->ForEach([&mask](const Light& light) {
            // A zero mask is skipped because a single one would clear the whole result.
            if (light.GetCullingMask() != 0)
                mask &= light.GetCullingMask();
        });
    return mask;
}
Texture* DefaultSpotCookie()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetDefaultSpotCookie() : nullptr;
}
void ExecuteLightCommandBuffers(Light& light, int event, Corvex::ShaderPassContext& context)
{
    // Runs the light's own buffers for this one event, in the pass context the caller supplies.
    ExecuteCommandBuffersForEvent(light.GetCommandBufferEventLists(), event, context);
}
bool LightHasCommandBuffers(const Light& light) { return light.GetCommandBufferCount() != 0; }
} // namespace

// Fills a LightCullInputs from the culling parameters, the camera and the shadow settings, culls
// the lights into results.activeLights, then schedules the shadow casters.
void CullCameraLights(Camera& camera, CullResults& results)
{
    LightCullInputs in;
    const SceneCullingParameters& p = results.sceneCullingParameters;
    // The clamped count bounds the copy below as well: 12 planes give a count of 10 and the first
    // 10 planes, and the rest are left out.
    in.planeCount = std::min(p.cullingPlaneCount, 10);
    for (int i = 0; i < in.planeCount; ++i)
        in.planes[i] = p.cullingPlanes[i];
    // Mask, eye and clip planes are read from the camera itself, while the culling planes above
    // come from the parameters stored in the results.
    in.cullingMask = camera.GetCullingMask();
    in.eyePosition = camera.GetPosition();
    Velka::GameObject* go = camera.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // The camera looks along its local +Z axis; without a transform, world +Z stands in.
    in.viewDirection = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
    in.nearPlane = camera.GetNear();
    in.farPlane = camera.GetFar();
    in.worldToClip = camera.GetWorldToClipMatrix();
    // The shadow context of this cull takes precedence over the quality settings. The fallback
    // supplies a distance but no sphere, and with neither source the shadow fields keep their
    // initial values.
    if (const ShadowCullContext* shadows = results.shadowCullContext)
    {
        in.shadowDistance = shadows->shadowDistance;
        in.useShadowSphere = shadows->useShadowSphere;
        in.shadowSphereCenter = shadows->shadowSphereCenter;
        in.shadowSphereRadius = shadows->shadowSphereRadius;
    }
    else if (QualitySettings* quality = GetQualitySettingsPtr())
        in.shadowDistance = quality->GetCurrent().shadowDistance;
    // The occlusion fence is handed over with the inputs, since this cull may depend on occlusion
    // work started earlier.
    CullLights(in, results.activeLights, results.occlusionJobFence);
    // Comes after CullLights because it receives the same results, whose active lights that call
    // has just been given to fill.
    ScheduleCameraShadowCasterCulling(results);
}

// The camera parameter is unnamed because the results already carry what is needed; it stays to
// match the hook's signature.
void ScheduleCameraForwardLightLists(Camera&, CullResults& results)
{
    // The render path is the one recorded for this cull, not one asked from the camera again.
    ScheduleForwardLightLists(results, results.sceneCullingParameters.renderPath);
}

namespace
{
// Pairs a CameraHooks member with the function to install there, so each function must keep the
// signature its member expects. Some rows name functions declared in other headers directly, as
// they need no adapter.
constexpr HookRow kLightingCullingHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, culling.cullCameraLights, &CullCameraLights),
    VELKA_HOOK_ROW(CameraHooks, culling.scheduleForwardLightLists, &ScheduleCameraForwardLightLists),
    VELKA_HOOK_ROW(CameraHooks, forwardLights.lightCastsShadows, &LightCastsShadows),
    VELKA_HOOK_ROW(CameraHooks, forwardLights.getSpotLightProjection, &SpotLightProjection),
    VELKA_HOOK_ROW(CameraHooks, shadows.getLightShadowState, &LightShadowStateOf),
    VELKA_HOOK_ROW(CameraHooks, shadows.executeLightCommandBuffers, &ExecuteLightCommandBuffers),
    VELKA_HOOK_ROW(CameraHooks, shadows.getLightInstanceID, &LightInstanceIDOf),
    VELKA_HOOK_ROW(CameraHooks, shadows.lightHasCommandBuffers, &LightHasCommandBuffers),
    VELKA_HOOK_ROW(CameraHooks, updateRealtimeReflectionProbes, &UpdateRealtimeReflectionProbes),
    VELKA_HOOK_ROW(CameraHooks, calcFogFactor, &FogFactorOf),
    VELKA_HOOK_ROW(CameraHooks, getLightmapDecodeValues, &LightmapDecodeValuesOf),
    VELKA_HOOK_ROW(CameraHooks, getInterpolatedLightProbe, &InterpolatedLightProbeOf),
    VELKA_HOOK_ROW(CameraHooks, getLightProbe, &LightProbeOf),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.hasLightmap, &SceneHasLightmap),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.setupLightmaps, &SetupRendererLightmaps),
    VELKA_HOOK_ROW(CameraHooks, forwardLights.hasTetrahedralizedLightProbes, &SceneHasTetrahedralizedLightProbes),
    VELKA_HOOK_ROW(CameraHooks, forwardLights.hasLightProbes, &SceneHasLightProbes),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.getRendererReflectionProbeData, &GetRendererReflectionProbeShaderValues),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.getDeferredReflectionProbes, &GetDeferredReflectionProbes),
    VELKA_HOOK_ROW(CameraHooks, deferredLights.getDeferredLightState, &DeferredLightStateOf),
    VELKA_HOOK_ROW(CameraHooks, deferredLights.getCombinedLightCullingMask, &CombinedLightCullingMask),
    VELKA_HOOK_ROW(CameraHooks, deferredLights.getDefaultSpotCookie, &DefaultSpotCookie),
};
} // namespace

// The culling and light-list rows, then the render loops' light rows: one
// list, made once.
std::span<const HookRow> LightingHookRows()
{
    // Joined on the first call and not changed afterwards, so the returned spans stay valid after
    // the function returns; a local vector would leave them dangling.
    static const std::vector<HookRow> s_Rows = JoinHookRows({HookRows(kLightingCullingHookRows), RenderLoopLightHookRows()});
    return s_Rows;
}
