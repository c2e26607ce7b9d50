#include "Runtime/Lighting/Fixtures/LightingFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

void FillFixtureLight(Light& light, int seed)
{
    light.Reset();
    if (seed == 0)
        return;
    const float s = float(seed);
    light.SetType(seed % 3);
    light.SetColor(ColorRGBAf(0.25f, 0.5f, 1.0f / s, 0.75f));
    light.SetIntensity(0.5f + 0.25f * s);
    light.SetRange(5.0f + s);
    light.SetSpotAngle(20.0f + s);
    light.SetCookieSize(3.0f + s);
    light.SetShadows(seed % 3);
    light.SetShadowStrength(0.5f);
    light.SetShadowBias(0.125f * s);
    light.SetShadowNormalBias(0.25f);
    light.SetDrawHalo(seed % 2 == 1);
    light.SetActuallyLightmapped(seed % 4 == 1);
    light.SetRenderMode(seed % 3);
    light.SetCullingMask(0x00FF00FFu ^ uint32_t(seed));
    light.SetLightmapping(1 << (seed % 3));
    light.SetBounceIntensity(2.0f - 0.125f * s);
    if (seed % 5 == 0)
        light.SetCookieInstanceID(FixtureReference(1, 40 + seed));
}

void AddFixtureLight(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* light = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(light);
    FillFixtureLight(*light, seed);
    AddObjectToDescription(description, *light, localID);
    DeleteObjectUnlocked(light);
}

void FillFixtureShadowLight(Light& light, int type, int shadows, int resolution, int seed)
{
    FillFixtureLight(light, seed);
    light.SetType(type);
    light.SetShadows(shadows);
    light.SetShadowResolution(resolution);
}

void AddFixtureShadowLight(SerializedFileDescription& description, SInt64 localID, int type, int shadows, int resolution)
{
    auto* light = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(light);
    FillFixtureShadowLight(*light, type, shadows, resolution);
    AddObjectToDescription(description, *light, localID);
    DeleteObjectUnlocked(light);
}

void FillFixtureRenderSettings(RenderSettings& r, int seed)
{
    r.Reset();
    if (seed == 0)
        return;
    const float s = float(seed);
    r.SetUseFog(seed % 2 == 1);
    r.SetFogColor(ColorRGBAf(0.125f, 0.25f, 0.5f / s, 1));
    r.SetFogMode(1 + seed % 3);
    r.SetFogDensity(0.0625f / s);
    r.SetLinearFogStart(s);
    r.SetLinearFogEnd(100.0f + s);
    r.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f / s, 1));
    r.SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.125f, 0.5f / s, 1));
    r.SetAmbientGroundColor(ColorRGBAf(0.125f, 0.0625f, 0.25f / s, 1));
    r.SetAmbientIntensity(0.5f + 0.125f * s);
    r.SetAmbientMode(seed % 5 == 2 ? 1 : (seed % 5 == 4 ? 4 : 3));
    r.SetHaloStrength(0.25f);
    r.SetFlareStrength(0.75f + s);
    r.SetFlareFadeSpeed(2.0f + s);
    r.SetDefaultReflectionMode(seed % 2);
    r.SetDefaultReflectionResolution(64 << (seed % 3));
    r.SetReflectionBounces(1 + seed % 5);
    r.SetReflectionIntensity(0.5f + 0.0625f * s);
    SphericalHarmonicsL2 probe{};
    for (int i = 0; i < kSHFloatCount; ++i)
        probe.sh[i] = 0.01f * float(i + seed);
    SphericalHarmonicsL2 gamma = probe;
    gamma.sh[0] += 0.5f;
    r.SetAmbientProbe(probe, gamma);
    if (seed % 3 == 0)
        r.SetSkyboxMaterial(FixtureReference(1, 60 + seed));
}

void AddFixtureRenderSettings(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* settings =
        static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    FillFixtureRenderSettings(*settings, seed);
    AddObjectToDescription(description, *settings, localID);
    DeleteObjectUnlocked(settings);
}

void AddFixtureRenderSettingsWithDefaultReflection(SerializedFileDescription& description, SInt64 localID, SInt64 cubeLocalID,
                                                   float intensity)
{
    AddCubemapFixture(description, cubeLocalID, "DefaultReflection", 8, kTexFormatRGBA32, false);
    auto* settings =
        static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    settings->Reset();
    settings->SetDefaultReflectionMode(1);
    settings->SetReflectionIntensity(intensity);
    settings->SetCustomReflection(FixtureReference(0, cubeLocalID));
    AddObjectToDescription(description, *settings, localID);
    DeleteObjectUnlocked(settings);
}

void FillFixtureReflectionProbe(ReflectionProbe& probe, int type, int mode, bool boxProjection, int seed)
{
    probe.Reset();
    probe.SetType(type);
    probe.SetMode(mode);
    probe.SetBoxProjection(boxProjection);
    if (seed != 0)
    {
        const float s = float(seed);
        probe.SetRefreshMode(seed % 3);
        probe.SetTimeSlicingMode(seed % 3);
        probe.SetResolution(16 << (seed % 4));
        probe.SetUpdateFrequency(seed % 2);
        probe.SetImportance(1 + seed % 4);
        probe.SetSize(Vector3f(2.0f + s, 3.0f, 4.0f + 0.5f * s));
        probe.SetCenter(Vector3f(0.25f * s, -1.0f, 0.5f));
        probe.SetNearClip(0.1f + 0.0625f * s);
        probe.SetFarClip(100.0f + s);
        probe.SetShadowDistance(10.0f + s);
        probe.SetClearFlags(1 + seed % 2);
        probe.SetBackgroundColor(ColorRGBAf(0.125f, 0.25f, 0.5f / s, 0.0f));
        probe.SetCullingMask(0xFF00FF00u ^ uint32_t(seed));
        probe.SetIntensityMultiplier(0.5f + 0.25f * s);
        probe.SetBlendDistance(0.5f * s);
        probe.SetHDR(seed % 2 == 0);
        probe.SetRenderDynamicObjects(seed % 3 == 1);
        probe.SetUseOcclusionCulling(seed % 4 != 1);
    }
    probe.SetBakedTextureInstanceID(mode == kReflectionProbeModeBaked ? FixtureReference(0, 70) : 0);
    probe.SetCustomBakedTextureInstanceID(mode == kReflectionProbeModeCustom ? FixtureReference(0, 71) : 0);
}

void AddFixtureReflectionProbe(SerializedFileDescription& description, SInt64 localID, int type, int mode, bool boxProjection, int seed)
{
    auto* probe =
        static_cast<ReflectionProbe*>(Object::Produce(CLASS_ID(ReflectionProbe), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(probe);
    FillFixtureReflectionProbe(*probe, type, mode, boxProjection, seed);
    AddObjectToDescription(description, *probe, localID);
    DeleteObjectUnlocked(probe);
}

void AddSoftCookieResource(SerializedFileDescription& description)
{
    AddTexture2DFixture(description, 10001, "Soft.psd", 32, 32, kTexFormatAlpha8, false);
}
