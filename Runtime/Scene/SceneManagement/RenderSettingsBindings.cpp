/*
 * Answers the managed RenderSettings and QualitySettings calls, which are static and so carry no
 * wrapper to resolve. The setting accessors fetch the current manager anew on each call; without
 * one, getters give a neutral value and setters do nothing, so no exception is raised for a
 * missing manager. Macros generate the plain scalar and colour pairs, while object references,
 * level changes, the frame queue and colour spaces are written by hand. Object arguments are
 * reduced to instance IDs by LiveInstanceID before they are stored. A single table at the end
 * binds both classes.
 */
#include "Runtime/Scene/SceneManagement/RenderSettingsBindings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace rendersettingsbindings
{
// A destroyed object counts as none.
int LiveInstanceID(MonoObject* wrapper)
{
    // ID 0 stands for no object, so passing null clears the setting that receives the result.
    if (wrapper == nullptr)
        return 0;
    // The ID is read from the wrapper itself, because the native object behind it may already be
    // gone.
    const int id = Scripting::GetInstanceIDFromScriptingWrapper(wrapper);
    // A managed wrapper can outlive its native object, so the ID is looked up again before use. A
    // live material with ID 4210 gives 4210; once it is destroyed the lookup finds nothing and the
    // result is 0, so the settings do not keep an ID that leads nowhere.
    return Object::IDToPointer(id) != nullptr ? id : 0;
}

// Makes a getter and a setter for one scalar setting. The getter casts the native value to the
// managed type and answers Type() when there is no settings object, which means false, 0 or 0.0f.
// The setter passes the value on with no range check, so limits are up to the settings object. The
// pointer is not cached, so a call always works on the settings that are current at that moment.
#define VELKA_RENDER_SETTING(name, Type, Getter, Setter)                \
    Type RenderSettings_Get_##name()                                    \
    {                                                                   \
        const RenderSettings* settings = GetRenderSettingsPtr();        \
        return settings != nullptr ? Type(settings->Getter()) : Type(); \
    }                                                                   \
    void RenderSettings_Set_##name(Type value)                          \
    {                                                                   \
        if (RenderSettings* settings = GetRenderSettingsPtr())          \
            settings->Setter(value);                                    \
    }
// The managed and native names differ in places: fog uses GetUseFog, and fogStartDistance uses
// GetLinearFogStart. Follow the row, not the name, when tracing a call. The first column is pasted
// into the function names that the binding list below spells out, so the two must change together.
VELKA_RENDER_SETTING(fog, bool, GetUseFog, SetUseFog)
VELKA_RENDER_SETTING(fogMode, int, GetFogMode, SetFogMode)
VELKA_RENDER_SETTING(fogDensity, float, GetFogDensity, SetFogDensity)
VELKA_RENDER_SETTING(fogStartDistance, float, GetLinearFogStart, SetLinearFogStart)
VELKA_RENDER_SETTING(fogEndDistance, float, GetLinearFogEnd, SetLinearFogEnd)
VELKA_RENDER_SETTING(ambientMode, int, GetAmbientMode, SetAmbientMode)
VELKA_RENDER_SETTING(ambientIntensity, float, GetAmbientIntensity, SetAmbientIntensity)
VELKA_RENDER_SETTING(reflectionIntensity, float, GetReflectionIntensity, SetReflectionIntensity)
VELKA_RENDER_SETTING(reflectionBounces, int, GetReflectionBounces, SetReflectionBounces)
VELKA_RENDER_SETTING(haloStrength, float, GetHaloStrength, SetHaloStrength)
VELKA_RENDER_SETTING(flareStrength, float, GetFlareStrength, SetFlareStrength)
VELKA_RENDER_SETTING(flareFadeSpeed, float, GetFlareFadeSpeed, SetFlareFadeSpeed)
VELKA_RENDER_SETTING(defaultReflectionMode, int, GetDefaultReflectionMode, SetDefaultReflectionMode)
VELKA_RENDER_SETTING(defaultReflectionResolution, int, GetDefaultReflectionResolution, SetDefaultReflectionResolution)
#undef VELKA_RENDER_SETTING

#define VELKA_RENDER_SETTING_COLOR(name, Getter, Setter)                          \
    void RenderSettings_Get_##name(ColorRGBAf* out)                               \
    {                                                                             \
        const RenderSettings* settings = GetRenderSettingsPtr();                  \
        *out = settings != nullptr ? settings->Getter() : ColorRGBAf(0, 0, 0, 0); \
    }                                                                             \
    void RenderSettings_Set_##name(const ColorRGBAf* value)                       \
    {                                                                             \
        if (RenderSettings* settings = GetRenderSettingsPtr())                    \
            settings->Setter(*value);                                             \
    }
VELKA_RENDER_SETTING_COLOR(fogColor, GetFogColor, SetFogColor)
VELKA_RENDER_SETTING_COLOR(ambientSkyColor, GetAmbientSkyColor, SetAmbientSkyColor)
VELKA_RENDER_SETTING_COLOR(ambientEquatorColor, GetAmbientEquatorColor, SetAmbientEquatorColor)
VELKA_RENDER_SETTING_COLOR(ambientGroundColor, GetAmbientGroundColor, SetAmbientGroundColor)
#undef VELKA_RENDER_SETTING_COLOR

void RenderSettings_Get_ambientProbe(SphericalHarmonicsL2* out)
{
    // Both branches write to the output, so the caller's storage is filled even without a settings
    // object; it then holds a default-constructed probe.
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings != nullptr)
        *out = settings->GetAmbientProbe();
    else
        *out = SphericalHarmonicsL2();
}
// The settings leave both probes as they are when they equal it within 0.00001.
void RenderSettings_Set_ambientProbe(const SphericalHarmonicsL2* value)
{
    // The comparison is made inside SetAmbientProbe. This function passes every value on,
    // including one that ends up changing nothing.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetAmbientProbe(*value);
}
MonoObject* RenderSettings_Get_skybox()
{
    // The settings give the skybox as a material pointer, so the wrapper is made from the object.
    // The custom reflection getter below starts from an instance ID instead.
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetSkyboxMaterial()) : nullptr;
}
void RenderSettings_Set_skybox(MonoObject* material)
{
    // A null or destroyed material is stored as ID 0 and so clears the skybox. This differs from
    // the reflection probe's texture setters, which raise for a destroyed texture. LiveInstanceID
    // checks that the object is alive, not what type it has.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetSkyboxMaterial(LiveInstanceID(material));
}
MonoObject* RenderSettings_Get_customReflection()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    // The settings expose this reference as an instance ID and not as a pointer, hence the other
    // wrapper function.
    return settings != nullptr ? Scripting::ScriptingWrapperForInstanceID(settings->GetCustomReflectionInstanceID()) : nullptr;
}
void RenderSettings_Set_customReflection(MonoObject* cubemap)
{
    // Follows the skybox rule: null and a destroyed cubemap both become ID 0. The object's type is
    // not checked here, so the ID reaches the settings as it is.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetCustomReflection(LiveInstanceID(cubemap));
}
void RenderSettings_Reset()
{
    // Both steps are under one test, so without a settings object neither runs.
    if (RenderSettings* settings = GetRenderSettingsPtr())
    {
        // Must come before AwakeFromLoad, so that the awake step works on the values left by the
        // reset. In the opposite order it would act on the old values, and the reset ones would be
        // stored without it.
        settings->Reset();
        settings->AwakeFromLoad(AwakeFromLoadMode(0));
    }
}
// Gives managed code the settings object itself, not one of its values. The pointer is passed on
// as fetched, so the answer when there is none is left to ScriptingWrapperFor.
MonoObject* RenderSettings_GetRenderSettings() { return Scripting::ScriptingWrapperFor(GetRenderSettingsPtr()); }

// The current level's settings.
#define VELKA_QUALITY_SETTING(name, Type, field, Setter)                        \
    Type QualitySettings_Get_##name()                                           \
    {                                                                           \
        const QualitySettings* quality = GetQualitySettingsPtr();               \
        return quality != nullptr ? Type(quality->GetCurrent().field) : Type(); \
    }                                                                           \
    void QualitySettings_Set_##name(Type value)                                 \
    {                                                                           \
        if (QualitySettings* quality = GetQualitySettingsPtr())                 \
            quality->Setter(value);                                             \
    }
// The third column is a field read straight from the current level, while a write goes through the
// manager's setter, so whatever a change must trigger belongs in that setter. Names can differ
// here too: masterTextureLimit reads the field textureQuality. Because the level is looked up on
// each call, a getter's answer changes with the level: if pixelLightCount is 1 in level 0 and 4 in
// level 3, switching from 0 to 3 changes the answer from 1 to 4.
VELKA_QUALITY_SETTING(pixelLightCount, int, pixelLightCount, SetPixelLightCount)
VELKA_QUALITY_SETTING(shadowProjection, int, shadowProjection, SetShadowProjection)
VELKA_QUALITY_SETTING(shadowCascades, int, shadowCascades, SetShadowCascades)
VELKA_QUALITY_SETTING(shadowDistance, float, shadowDistance, SetShadowDistance)
VELKA_QUALITY_SETTING(shadowNearPlaneOffset, float, shadowNearPlaneOffset, SetShadowNearPlaneOffset)
VELKA_QUALITY_SETTING(shadowCascade2Split, float, shadowCascade2Split, SetShadowCascade2Split)
VELKA_QUALITY_SETTING(masterTextureLimit, int, textureQuality, SetMasterTextureLimit)
VELKA_QUALITY_SETTING(anisotropicFiltering, int, anisotropicTextures, SetAnisotropicTextures)
VELKA_QUALITY_SETTING(lodBias, float, lodBias, SetLODBias)
VELKA_QUALITY_SETTING(maximumLODLevel, int, maximumLODLevel, SetMaximumLODLevel)
VELKA_QUALITY_SETTING(particleRaycastBudget, int, particleRaycastBudget, SetParticleRaycastBudget)
VELKA_QUALITY_SETTING(softVegetation, bool, softVegetation, SetSoftVegetation)
VELKA_QUALITY_SETTING(realtimeReflectionProbes, bool, realtimeReflectionProbes, SetRealtimeReflectionProbes)
VELKA_QUALITY_SETTING(billboardsFaceCameraPosition, bool, billboardsFaceCameraPosition, SetBillboardsFaceCameraPosition)
VELKA_QUALITY_SETTING(vSyncCount, int, vSyncCount, SetVSyncCount)
VELKA_QUALITY_SETTING(antiAliasing, int, antiAliasing, SetAntiAliasing)
VELKA_QUALITY_SETTING(blendWeights, int, blendWeights, SetBlendWeights)
#undef VELKA_QUALITY_SETTING

void QualitySettings_Get_shadowCascade4Split(Vector3f* out)
{
    // Four cascades have three borders between them, so three components are enough; the split for
    // two cascades above is a single float. Being a struct, it is returned through a pointer, and
    // it is all zeros without a manager.
    const QualitySettings* quality = GetQualitySettingsPtr();
    *out = quality != nullptr ? quality->GetCurrent().shadowCascade4Split : Vector3f(0, 0, 0);
}
void QualitySettings_Set_shadowCascade4Split(const Vector3f* value)
{
    // Passes the three splits on as given; neither their order nor their range is checked here.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetShadowCascade4Split(*value);
}
MonoArray* QualitySettings_Get_names()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without a manager an empty list goes through the same conversion, so there is no separate
    // null path here.
    return StringVectorToScriptingArray(quality != nullptr ? quality->GetQualitySettingsNames() : std::vector<VelkaStr>());
}
// Serves both GetQualityLevel and the currentLevel getter in the list below. An answer of 0 can
// mean the first level or that there is no manager, and a caller cannot tell the two apart.
int QualitySettings_GetQualityLevel()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}
// The manager clamps to its levels, a negative index to 0.
void QualitySettings_SetQualityLevel(int index, bool applyExpensiveChanges)
{
    // The flag is only passed on; which changes count as expensive is decided inside
    // SetQualityLevel.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetQualityLevel(index, applyExpensiveChanges);
}
// A property setter has no room for the flag, so this one always asks for the expensive changes:
// setting currentLevel to 2 is the same as SetQualityLevel(2, true).
void QualitySettings_Set_currentLevel(int index) { QualitySettings_SetQualityLevel(index, true); }
void QualitySettings_IncreaseLevel(bool applyExpensiveChanges)
{
    // Relies on the manager's clamp at the top. With six levels, 0 to 5, a call at level 5 asks
    // for 6 and stays at 5, so the levels do not wrap round to the first.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetQualityLevel(quality->GetCurrentIndex() + 1, applyExpensiveChanges);
}
void QualitySettings_DecreaseLevel(bool applyExpensiveChanges)
{
    // The clamp covers the bottom in the same way: at level 0 this asks for -1, which becomes 0.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetQualityLevel(quality->GetCurrentIndex() - 1, applyExpensiveChanges);
}
// Though it appears on QualitySettings, this value belongs to the graphics device and not to a
// quality level, so changing levels through the fields above does not select it. The device test
// comes first because GetGfxDevice is used only once a device exists; without one the answer is 0.
int QualitySettings_Get_maxQueuedFrames() { return IsGfxDeviceCreated() ? GetGfxDevice().GetMaxBufferedFrames() : 0; }
void QualitySettings_Set_maxQueuedFrames(int frames)
{
    // Without a device the value is dropped, not kept for later, so it has to be set again once
    // one exists. With a device it is limited to -1 through 10: 25 becomes 10, -5 becomes -1, and
    // 3 stays 3. Both ends are included, so -1 itself reaches the device.
    if (IsGfxDeviceCreated())
        GetGfxDevice().SetMaxBufferedFrames(std::clamp(frames, -1, 10));
}
int QualitySettings_Get_desiredColorSpace()
{
    // Starts from a definite value, since the hook is expected to fill it in.
    int space = kUninitializedColorSpace;
    const MathHooks& hooks = GetMathHooks();
    // The pointer test must stay on the left: the short circuit keeps an unset hook from being
    // called. An unset hook and a hook that reports failure give the same answer. The constant is
    // returned instead of the local, so nothing a failing hook may have written gets out.
    if (hooks.playerSettingsColorSpace == nullptr || !hooks.playerSettingsColorSpace(space))
        return kUninitializedColorSpace;
    return space;
}
// Can differ from the desired space: this asks for the one in use and does not consult the player
// settings hook. Both are read only, with no setters in the list.
int QualitySettings_Get_activeColorSpace() { return GetActiveColorSpace(); }
} // namespace rendersettingsbindings

// The functions are named with their namespace because the list is expanded outside it. Rows with
// INTERNAL_ names pass their value by pointer: the colours, the ambient probe and the four-cascade
// split. Two managed names can share one function: ambientLight is bound to the ambientSkyColor
// pair, so setting either one changes what both return. In the same way get_currentLevel uses
// QualitySettings_GetQualityLevel. A generated pair can be reached from managed code only through
// its rows here, so a new setting needs them as well as its macro line.
#define VELKA_RENDER_SETTINGS_GRAPHICS_BINDINGS_LIST(X)                                                                                  \
    X("VelkaEngine.RenderSettings::get_fog", rendersettingsbindings::RenderSettings_Get_fog)                                             \
    X("VelkaEngine.RenderSettings::set_fog", rendersettingsbindings::RenderSettings_Set_fog)                                             \
    X("VelkaEngine.RenderSettings::get_fogMode", rendersettingsbindings::RenderSettings_Get_fogMode)                                     \
    X("VelkaEngine.RenderSettings::set_fogMode", rendersettingsbindings::RenderSettings_Set_fogMode)                                     \
    X("VelkaEngine.RenderSettings::INTERNAL_get_fogColor", rendersettingsbindings::RenderSettings_Get_fogColor)                          \
    X("VelkaEngine.RenderSettings::INTERNAL_set_fogColor", rendersettingsbindings::RenderSettings_Set_fogColor)                          \
    X("VelkaEngine.RenderSettings::get_fogDensity", rendersettingsbindings::RenderSettings_Get_fogDensity)                               \
    X("VelkaEngine.RenderSettings::set_fogDensity", rendersettingsbindings::RenderSettings_Set_fogDensity)                               \
    X("VelkaEngine.RenderSettings::get_fogStartDistance", rendersettingsbindings::RenderSettings_Get_fogStartDistance)                   \
    X("VelkaEngine.RenderSettings::set_fogStartDistance", rendersettingsbindings::RenderSettings_Set_fogStartDistance)                   \
    X("VelkaEngine.RenderSettings::get_fogEndDistance", rendersettingsbindings::RenderSettings_Get_fogEndDistance)                       \
    X("VelkaEngine.RenderSettings::set_fogEndDistance", rendersettingsbindings::RenderSettings_Set_fogEndDistance)                       \
    X("VelkaEngine.RenderSettings::get_ambientMode", rendersettingsbindings::RenderSettings_Get_ambientMode)                             \
    X("VelkaEngine.RenderSettings::set_ambientMode", rendersettingsbindings::RenderSettings_Set_ambientMode)                             \
    X("VelkaEngine.RenderSettings::INTERNAL_get_ambientSkyColor", rendersettingsbindings::RenderSettings_Get_ambientSkyColor)            \
    X("VelkaEngine.RenderSettings::INTERNAL_set_ambientSkyColor", rendersettingsbindings::RenderSettings_Set_ambientSkyColor)            \
    X("VelkaEngine.RenderSettings::INTERNAL_get_ambientEquatorColor", rendersettingsbindings::RenderSettings_Get_ambientEquatorColor)    \
    X("VelkaEngine.RenderSettings::INTERNAL_set_ambientEquatorColor", rendersettingsbindings::RenderSettings_Set_ambientEquatorColor)    \
    X("VelkaEngine.RenderSettings::INTERNAL_get_ambientGroundColor", rendersettingsbindings::RenderSettings_Get_ambientGroundColor)      \
    X("VelkaEngine.RenderSettings::INTERNAL_set_ambientGroundColor", rendersettingsbindings::RenderSettings_Set_ambientGroundColor)      \
    X("VelkaEngine.RenderSettings::INTERNAL_get_ambientLight", rendersettingsbindings::RenderSettings_Get_ambientSkyColor)               \
    X("VelkaEngine.RenderSettings::INTERNAL_set_ambientLight", rendersettingsbindings::RenderSettings_Set_ambientSkyColor)               \
    X("VelkaEngine.RenderSettings::get_ambientIntensity", rendersettingsbindings::RenderSettings_Get_ambientIntensity)                   \
    X("VelkaEngine.RenderSettings::set_ambientIntensity", rendersettingsbindings::RenderSettings_Set_ambientIntensity)                   \
    X("VelkaEngine.RenderSettings::INTERNAL_get_ambientProbe", rendersettingsbindings::RenderSettings_Get_ambientProbe)                  \
    X("VelkaEngine.RenderSettings::INTERNAL_set_ambientProbe", rendersettingsbindings::RenderSettings_Set_ambientProbe)                  \
    X("VelkaEngine.RenderSettings::get_reflectionIntensity", rendersettingsbindings::RenderSettings_Get_reflectionIntensity)             \
    X("VelkaEngine.RenderSettings::set_reflectionIntensity", rendersettingsbindings::RenderSettings_Set_reflectionIntensity)             \
    X("VelkaEngine.RenderSettings::get_reflectionBounces", rendersettingsbindings::RenderSettings_Get_reflectionBounces)                 \
    X("VelkaEngine.RenderSettings::set_reflectionBounces", rendersettingsbindings::RenderSettings_Set_reflectionBounces)                 \
    X("VelkaEngine.RenderSettings::get_haloStrength", rendersettingsbindings::RenderSettings_Get_haloStrength)                           \
    X("VelkaEngine.RenderSettings::set_haloStrength", rendersettingsbindings::RenderSettings_Set_haloStrength)                           \
    X("VelkaEngine.RenderSettings::get_flareStrength", rendersettingsbindings::RenderSettings_Get_flareStrength)                         \
    X("VelkaEngine.RenderSettings::set_flareStrength", rendersettingsbindings::RenderSettings_Set_flareStrength)                         \
    X("VelkaEngine.RenderSettings::get_flareFadeSpeed", rendersettingsbindings::RenderSettings_Get_flareFadeSpeed)                       \
    X("VelkaEngine.RenderSettings::set_flareFadeSpeed", rendersettingsbindings::RenderSettings_Set_flareFadeSpeed)                       \
    X("VelkaEngine.RenderSettings::get_skybox", rendersettingsbindings::RenderSettings_Get_skybox)                                       \
    X("VelkaEngine.RenderSettings::set_skybox", rendersettingsbindings::RenderSettings_Set_skybox)                                       \
    X("VelkaEngine.RenderSettings::get_defaultReflectionMode", rendersettingsbindings::RenderSettings_Get_defaultReflectionMode)         \
    X("VelkaEngine.RenderSettings::set_defaultReflectionMode", rendersettingsbindings::RenderSettings_Set_defaultReflectionMode)         \
    X("VelkaEngine.RenderSettings::get_defaultReflectionResolution",                                                                     \
      rendersettingsbindings::RenderSettings_Get_defaultReflectionResolution)                                                            \
    X("VelkaEngine.RenderSettings::set_defaultReflectionResolution",                                                                     \
      rendersettingsbindings::RenderSettings_Set_defaultReflectionResolution)                                                            \
    X("VelkaEngine.RenderSettings::get_customReflection", rendersettingsbindings::RenderSettings_Get_customReflection)                   \
    X("VelkaEngine.RenderSettings::set_customReflection", rendersettingsbindings::RenderSettings_Set_customReflection)                   \
    X("VelkaEngine.RenderSettings::Reset", rendersettingsbindings::RenderSettings_Reset)                                                 \
    X("VelkaEngine.RenderSettings::GetRenderSettings", rendersettingsbindings::RenderSettings_GetRenderSettings)                         \
    X("VelkaEngine.QualitySettings::get_names", rendersettingsbindings::QualitySettings_Get_names)                                       \
    X("VelkaEngine.QualitySettings::GetQualityLevel", rendersettingsbindings::QualitySettings_GetQualityLevel)                           \
    X("VelkaEngine.QualitySettings::SetQualityLevel", rendersettingsbindings::QualitySettings_SetQualityLevel)                           \
    X("VelkaEngine.QualitySettings::get_currentLevel", rendersettingsbindings::QualitySettings_GetQualityLevel)                          \
    X("VelkaEngine.QualitySettings::set_currentLevel", rendersettingsbindings::QualitySettings_Set_currentLevel)                         \
    X("VelkaEngine.QualitySettings::IncreaseLevel", rendersettingsbindings::QualitySettings_IncreaseLevel)                               \
    X("VelkaEngine.QualitySettings::DecreaseLevel", rendersettingsbindings::QualitySettings_DecreaseLevel)                               \
    X("VelkaEngine.QualitySettings::get_pixelLightCount", rendersettingsbindings::QualitySettings_Get_pixelLightCount)                   \
    X("VelkaEngine.QualitySettings::set_pixelLightCount", rendersettingsbindings::QualitySettings_Set_pixelLightCount)                   \
    X("VelkaEngine.QualitySettings::get_shadowProjection", rendersettingsbindings::QualitySettings_Get_shadowProjection)                 \
    X("VelkaEngine.QualitySettings::set_shadowProjection", rendersettingsbindings::QualitySettings_Set_shadowProjection)                 \
    X("VelkaEngine.QualitySettings::get_shadowCascades", rendersettingsbindings::QualitySettings_Get_shadowCascades)                     \
    X("VelkaEngine.QualitySettings::set_shadowCascades", rendersettingsbindings::QualitySettings_Set_shadowCascades)                     \
    X("VelkaEngine.QualitySettings::get_shadowDistance", rendersettingsbindings::QualitySettings_Get_shadowDistance)                     \
    X("VelkaEngine.QualitySettings::set_shadowDistance", rendersettingsbindings::QualitySettings_Set_shadowDistance)                     \
    X("VelkaEngine.QualitySettings::get_shadowNearPlaneOffset", rendersettingsbindings::QualitySettings_Get_shadowNearPlaneOffset)       \
    X("VelkaEngine.QualitySettings::set_shadowNearPlaneOffset", rendersettingsbindings::QualitySettings_Set_shadowNearPlaneOffset)       \
    X("VelkaEngine.QualitySettings::get_shadowCascade2Split", rendersettingsbindings::QualitySettings_Get_shadowCascade2Split)           \
    X("VelkaEngine.QualitySettings::set_shadowCascade2Split", rendersettingsbindings::QualitySettings_Set_shadowCascade2Split)           \
    X("VelkaEngine.QualitySettings::INTERNAL_get_shadowCascade4Split", rendersettingsbindings::QualitySettings_Get_shadowCascade4Split)  \
    X("VelkaEngine.QualitySettings::INTERNAL_set_shadowCascade4Split", rendersettingsbindings::QualitySettings_Set_shadowCascade4Split)  \
    X("VelkaEngine.QualitySettings::get_masterTextureLimit", rendersettingsbindings::QualitySettings_Get_masterTextureLimit)             \
    X("VelkaEngine.QualitySettings::set_masterTextureLimit", rendersettingsbindings::QualitySettings_Set_masterTextureLimit)             \
    X("VelkaEngine.QualitySettings::get_anisotropicFiltering", rendersettingsbindings::QualitySettings_Get_anisotropicFiltering)         \
    X("VelkaEngine.QualitySettings::set_anisotropicFiltering", rendersettingsbindings::QualitySettings_Set_anisotropicFiltering)         \
    X("VelkaEngine.QualitySettings::get_lodBias", rendersettingsbindings::QualitySettings_Get_lodBias)                                   \
    X("VelkaEngine.QualitySettings::set_lodBias", rendersettingsbindings::QualitySettings_Set_lodBias)                                   \
    X("VelkaEngine.QualitySettings::get_maximumLODLevel", rendersettingsbindings::QualitySettings_Get_maximumLODLevel)                   \
    X("VelkaEngine.QualitySettings::set_maximumLODLevel", rendersettingsbindings::QualitySettings_Set_maximumLODLevel)                   \
    X("VelkaEngine.QualitySettings::get_particleRaycastBudget", rendersettingsbindings::QualitySettings_Get_particleRaycastBudget)       \
    X("VelkaEngine.QualitySettings::set_particleRaycastBudget", rendersettingsbindings::QualitySettings_Set_particleRaycastBudget)       \
    X("VelkaEngine.QualitySettings::get_softVegetation", rendersettingsbindings::QualitySettings_Get_softVegetation)                     \
    X("VelkaEngine.QualitySettings::set_softVegetation", rendersettingsbindings::QualitySettings_Set_softVegetation)                     \
    X("VelkaEngine.QualitySettings::get_realtimeReflectionProbes", rendersettingsbindings::QualitySettings_Get_realtimeReflectionProbes) \
    X("VelkaEngine.QualitySettings::set_realtimeReflectionProbes", rendersettingsbindings::QualitySettings_Set_realtimeReflectionProbes) \
    X("VelkaEngine.QualitySettings::get_billboardsFaceCameraPosition",                                                                   \
      rendersettingsbindings::QualitySettings_Get_billboardsFaceCameraPosition)                                                          \
    X("VelkaEngine.QualitySettings::set_billboardsFaceCameraPosition",                                                                   \
      rendersettingsbindings::QualitySettings_Set_billboardsFaceCameraPosition)                                                          \
    X("VelkaEngine.QualitySettings::get_maxQueuedFrames", rendersettingsbindings::QualitySettings_Get_maxQueuedFrames)                   \
    X("VelkaEngine.QualitySettings::set_maxQueuedFrames", rendersettingsbindings::QualitySettings_Set_maxQueuedFrames)                   \
    X("VelkaEngine.QualitySettings::get_vSyncCount", rendersettingsbindings::QualitySettings_Get_vSyncCount)                             \
    X("VelkaEngine.QualitySettings::set_vSyncCount", rendersettingsbindings::QualitySettings_Set_vSyncCount)                             \
    X("VelkaEngine.QualitySettings::get_antiAliasing", rendersettingsbindings::QualitySettings_Get_antiAliasing)                         \
    X("VelkaEngine.QualitySettings::set_antiAliasing", rendersettingsbindings::QualitySettings_Set_antiAliasing)                         \
    X("VelkaEngine.QualitySettings::get_desiredColorSpace", rendersettingsbindings::QualitySettings_Get_desiredColorSpace)               \
    X("VelkaEngine.QualitySettings::get_activeColorSpace", rendersettingsbindings::QualitySettings_Get_activeColorSpace)                 \
    X("VelkaEngine.QualitySettings::get_blendWeights", rendersettingsbindings::QualitySettings_Get_blendWeights)                         \
    X("VelkaEngine.QualitySettings::set_blendWeights", rendersettingsbindings::QualitySettings_Set_blendWeights)
// Despite its name the table also carries the QualitySettings calls. It is placed as a whole in
// slot 9, together with the other graphics tables, so both classes are registered at the same
// point.
VELKA_INTERNAL_CALL_TABLE(kRenderSettingsGraphicsBindings, VELKA_RENDER_SETTINGS_GRAPHICS_BINDINGS_LIST)
#undef VELKA_RENDER_SETTINGS_GRAPHICS_BINDINGS_LIST
