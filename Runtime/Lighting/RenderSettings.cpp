/*
 * Turns a scene's environment settings into the state that shaders, lights and the default
 * reflection use. A setter stores its value and then runs the step it affects: fog is sent to the
 * device, lights are refreshed, the reflection sink is told or the final ambient probe is rebuilt.
 * After a load, AwakeFromLoad runs these steps in a row. Colours are held in gamma and converted
 * on use in a linear project. Textures and materials are looked up by instance ID when needed, so
 * a missing one reads as null.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(RenderSettings, &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass,
                                        &RenderSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
DefaultReflectionSink s_DefaultReflectionSink = nullptr;
constexpr int kFogLinearKeyword = 20;
constexpr int kRenderSettingsAwakeLoadedFromDisk = 1;

ColorRGBAf Scaled(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }
ColorRGBAf Linearised(const ColorRGBAf& c) { return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(c) : c; }
Vector4f ToVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }
ColorRGBAf Minus(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a); }
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// Looks the ID up and checks the class, so callers may cast the result; ID 0, a missing object and
// a wrong class all give null.
Object* ResolveOfClass(int instanceID, int classID)
{
    Object* o = instanceID != 0 ? InstanceIDToObjectUnchecked(instanceID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(classID) ? o : nullptr;
}
} // namespace

void SetDefaultReflectionSinkForTests(DefaultReflectionSink sink) { s_DefaultReflectionSink = sink; }

RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Reset rebuilds the final probe but leaves both stored probes alone, so they need a value
    // before it runs.
    m_AmbientProbe.SetZero();
    m_AmbientProbeInGamma.SetZero();
    m_FinalAmbientProbe.SetZero();
    m_AmbientMode = kAmbientSkybox;
    Reset();
}

void RenderSettings::InitializeClass()
{
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightManager();
    CreateReflectionProbes();
}

// The built-in textures are made by the texture library's own graphics
// start-up; the attenuation texture joins them later.
void RenderSettings::PostInitializeClass() {}

void RenderSettings::CleanupClass()
{
    // Reverse of the order of creation in InitializeClass.
    DestroyReflectionProbes();
    DestroyLightManager();
}

// Writes the fields directly, so nothing here sends the defaults to the fog state, the lights or
// the reflection sink; the final probe alone is rebuilt. The skybox, the sun, the generated
// reflection and the two stored probes are not touched.
void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = 3;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2DRef>();
    m_SpotCookie.SetInstanceID(GetBuiltinResourceManager().GetResourceInstanceID(28, VelkaStr("Soft.psd")));
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<CubemapRef>();
    UpdateFinalAmbientProbe();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Fog values come from files: a NaN would reach every fog parameter.
    m_FogDensity = std::clamp(Finite(m_FogDensity, 0.0f), 0.0f, 1.0f);
    m_LinearFogStart = Finite(m_LinearFogStart, 0.0f);
    m_LinearFogEnd = Finite(m_LinearFogEnd, 300.0f);
    // Both ends must be finite first, because a comparison with NaN is false and would skip this.
    // With start 400 and a NaN end, the end becomes 300 above and 400.01 here.
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_HaloStrength = std::clamp(Finite(m_HaloStrength, 0.0f), 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::ConvertOldData(int)
{
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    if (m_AmbientMode != kAmbientTrilight && linear)
        m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
    m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetGlobalTexture(GetDefaultPassContext(), "_LightTextureB0", GetLightAttenuationTexture());
    if (GetDefaultSpotCookie() == nullptr)
        m_SpotCookie.SetInstanceID(GetBuiltinResourceManager().GetResourceInstanceID(28, VelkaStr("Soft.psd")));
    // Loading fills the fields without the setters, so the derived state is rebuilt from here on.
    UpdateFinalAmbientProbe();
    ApplyFogParams();
    ApplyHaloTexture();
    // With bit 1 set in the mode the lights are left alone: mode 3 skips the refresh, mode 2 runs
    // it. The spot cookie fallback is already in place before SetupCookie is called.
    if ((int(mode) & kRenderSettingsAwakeLoadedFromDisk) == 0)
        ApplyLightChanges(kUpdateAll);
    UpdateDefaultReflection();
}

const SphericalHarmonicsL2& RenderSettings::GetAmbientProbe() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_AmbientProbe : m_AmbientProbeInGamma;
}

Object* RenderSettings::GetSkyboxMaterial() const { return ResolveOfClass(m_SkyboxMaterial.GetInstanceID(), CLASS_ID(Material)); }

Texture* RenderSettings::GetDefaultSpotCookie() const
{
    return static_cast<Texture*>(ResolveOfClass(m_SpotCookie.GetInstanceID(), CLASS_ID(Texture2D)));
}

bool RenderSettings::IsAmbientFromSkybox() const { return m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial() != nullptr; }

Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun)
        return sun;
    return FindSunLight();
}

ColorRGBAf RenderSettings::GetFlatAmbientColor() const { return Scaled(m_AmbientSkyColor, m_AmbientIntensity); }

ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    return Scaled(Linearised(Scaled(m_AmbientSkyColor, m_AmbientIntensity)), 0.5f);
}

// Uses the squared exponential curve whatever the fog mode is. Density 0.01 at distance 100 gives
// x = 1 and a factor of about 0.63; 0 means no fog.
float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

void RenderSettings::SetAmbientLightOld(const ColorRGBAf& c)
{
    m_AmbientGroundColor = m_AmbientEquatorColor = m_AmbientSkyColor = c;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& linear, const SphericalHarmonicsL2& gamma)
{
    // Differences of up to 0.00001 in every coefficient count as no change and save the rebuild; a
    // NaN fails the comparison, so it counts as a change.
    bool same = true;
    for (int i = 0; i < kSHFloatCount && same; ++i)
        same =
            std::fabs(linear.sh[i] - m_AmbientProbe.sh[i]) <= 0.00001f && std::fabs(gamma.sh[i] - m_AmbientProbeInGamma.sh[i]) <= 0.00001f;
    if (same)
        return;
    m_AmbientProbe = linear;
    m_AmbientProbeInGamma = gamma;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetGeneratedSkyboxReflection(int cubemapInstanceID)
{
    m_GeneratedSkyboxReflection.SetInstanceID(cubemapInstanceID);
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float v)
{
    if (v == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = v;
    UpdateDefaultReflection();
}

void RenderSettings::SetSkyboxMaterial(int materialInstanceID)
{
    m_SkyboxMaterial.SetInstanceID(materialInstanceID);
    if (GetSkyboxMaterial() != nullptr)
        return;
    // The reference to the old sky's cubemap is dropped first, so the sink is not handed it again.
    // With a material that resolves, the generated reflection stays until a new one is set.
    CleanupGeneratedSkyboxReflection(nullptr);
    UpdateDefaultReflection();
}

void RenderSettings::CleanupGeneratedSkyboxReflection(const char*)
{
    if (ResolveOfClass(m_GeneratedSkyboxReflection.GetInstanceID(), CLASS_ID(Cubemap)) != nullptr)
        m_GeneratedSkyboxReflection = PPtr<CubemapRef>();
}

void RenderSettings::UpdateDefaultReflection() const
{
    if (s_DefaultReflectionSink == nullptr)
        return;
    // Any mode other than 0 picks the custom cubemap. The ID is passed on unresolved and may be 0.
    const int id = m_DefaultReflectionMode != 0 ? m_CustomReflection.GetInstanceID() : m_GeneratedSkyboxReflection.GetInstanceID();
    s_DefaultReflectionSink(id, m_ReflectionIntensity);
}

void RenderSettings::ApplyLightChanges(int type) const
{
    ObjectArray<Object*> lights;
    Object::FindObjectsOfType(CLASS_ID(Light), lights);
    for (Object* o : lights)
    {
        Light& light = *static_cast<Light*>(o);
        if (type == kUpdateAll)
            light.SetupCookie();
        if (type == kUpdateAll || type == kUpdateHalos)
            light.RefreshHalo();
        if (type == kUpdateAll || type == kUpdateFlares)
            light.RefreshFlare();
    }
}

// Only a stored halo texture is bound; none stands in for a missing one
// (the built-in halo texture is not used here).
void RenderSettings::ApplyHaloTexture() const
{
    if (Object* o = ResolveOfClass(m_HaloTexture.GetInstanceID(), CLASS_ID(Texture)))
        SetGlobalTexture(GetDefaultPassContext(), "_HaloFalloff", static_cast<Texture*>(o));
}

void RenderSettings::ApplyFogParams() const
{
    // Fog switched off is treated as mode 0: the distant range and zero density below are sent,
    // and no keyword is turned on.
    const int mode = m_Fog ? m_FogMode : 0;
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0, 0, 0, 0);
    if (mode != 0)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params.x = float(double(density) * 1.2011224);
        params.y = float(double(density) * 1.4426950);
        if (mode == 1)
        {
            const float r = end - start;
            // Written so a NaN range takes the safe branch too.
            if (std::fabs(r) > 0.0001f)
            {
                // distance * z + w equals (end - distance) / range, which is 1 at the start and 0
                // at the end. Start 100 and end 300 give z = -0.005 and w = 1.5, so distance 200
                // yields 0.5.
                params.z = -1.0f / r;
                params.w = end / r;
            }
            else
            {
                params.z = -0.0f;
                params.w = 0.0f;
            }
        }
    }
    SetBuiltinVector("velka_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVector("velka_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVector("velka_FogDensity", Vector4f(density, density, density, density));
    SetBuiltinVector("velka_FogParams", params);
    SetBuiltinVector("velka_FogColor", ToVector(Linearised(m_FogColor)));
    // Cleared first so that a former mode's keyword does not stay on beside the new one. Modes 1,
    // 2 and 3 turn on keywords 20, 21 and 22; another mode turns on none.
    for (int k = 0; k < 3; ++k)
        SetGlobalKeyword(kFogLinearKeyword + k, false);
    if (mode >= 1 && mode <= 3)
        SetGlobalKeyword(kFogLinearKeyword + mode - 1, true);
}

// Sends the three stored colours whatever the ambient mode is. The ambient setters do not call
// this, so a new colour reaches shaders at the next call.
void RenderSettings::SetupAmbient() const
{
    const ColorRGBAf sky = Linearised(Scaled(m_AmbientSkyColor, m_AmbientIntensity));
    const ColorRGBAf equator = Linearised(Scaled(m_AmbientEquatorColor, m_AmbientIntensity));
    const ColorRGBAf ground = Linearised(Scaled(m_AmbientGroundColor, m_AmbientIntensity));
    SetBuiltinVector("glstate_lightmodel_ambient", ToVector(Scaled(sky, 0.5f)));
    SetBuiltinVector("velka_AmbientSky", ToVector(sky));
    SetBuiltinVector("velka_AmbientEquator", ToVector(equator));
    SetBuiltinVector("velka_AmbientGround", ToVector(ground));
}

void RenderSettings::UpdateFinalAmbientProbe()
{
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    m_FinalAmbientProbe.SetZero();
    if ((m_AmbientMode == kAmbientSkybox && !m_SkyboxMaterial.IsNull()) || m_AmbientMode == kAmbientCustom)
    {
        // The intensity is a gamma value, so a linear project converts it before weighting the
        // probe of its own colour space.
        const float w = linear ? GammaToLinearSpace(m_AmbientIntensity) : m_AmbientIntensity;
        m_FinalAmbientProbe.AddWeighted(linear ? m_AmbientProbe : m_AmbientProbeInGamma, w);
        return;
    }
    ColorRGBAf sky = Linearised(Scaled(m_AmbientSkyColor, m_AmbientIntensity));
    ColorRGBAf equator = Linearised(Scaled(m_AmbientEquatorColor, m_AmbientIntensity));
    ColorRGBAf ground = Linearised(Scaled(m_AmbientGroundColor, m_AmbientIntensity));
    // With one colour for all three, both differences below are zero and the probe is the same in
    // every direction. Skybox mode comes here when it has no material.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    // The equator colour lights all directions and the poles add their difference to it, which may
    // be negative. The default green values in a gamma project give 0.227 - 0.125 = 0.102 from
    // above and 0.043 - 0.125 = -0.082 from below.
    m_FinalAmbientProbe.AddAmbientLight(equator);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0, 1, 0), Minus(sky, equator));
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0, -1, 0), Minus(ground, equator));
}

void RenderSettings::CalculateAmbientProbeFromSkybox()
{
    auto* skybox = static_cast<Velka::Material*>(GetSkyboxMaterial());
    if (m_AmbientMode != kAmbientSkybox || skybox == nullptr)
    {
        UpdateFinalAmbientProbe();
        return;
    }
    // A projection that fails leaves its probe zero, and the zero probe is stored.
    SphericalHarmonicsL2 linear, gamma;
    CalculateSkyboxSH(skybox, true, linear);
    CalculateSkyboxSH(skybox, false, gamma);
    SetAmbientProbe(linear, gamma);
}

RenderSettings* GetRenderSettingsPtr() { return static_cast<RenderSettings*>(GetManagerPtrFromContext(ManagerContext::kRenderSettings)); }
// Dereferences without a test, so it is for callers that know the manager exists; others take the
// pointer and check for null.
RenderSettings& GetRenderSettings() { return *GetRenderSettingsPtr(); }
