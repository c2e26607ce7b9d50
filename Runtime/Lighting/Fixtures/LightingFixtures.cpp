#include "Runtime/Lighting/Fixtures/LightingFixtures.h"

#include <algorithm>

#include "Runtime/Camera/Fixtures/RendererFixtures.h"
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

namespace
{
Hash128 FixtureHash(int tag, int kind, int index) { return Hash128(uint32_t(tag) + 1u, uint32_t(kind), uint32_t(index) + 1u, 0x5eedu); }
} // namespace

EnlightenSceneMapping MakeFixtureSceneMapping(int tag, int systemCount, int atlasCount, int firstRenderer, bool fileReferences)
{
    EnlightenSceneMapping::Renderers renderers;
    EnlightenSceneMapping::Systems systems;
    EnlightenSceneMapping::Atlases atlases;
    const int perAtlas = atlasCount > 0 ? std::max(1, systemCount / atlasCount) : systemCount;
    for (int s = 0; s < systemCount; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = unsigned(renderers.size());
        system.rendererSize = 1;
        system.atlasIndex = atlasCount > 0 ? std::min(s / perAtlas, atlasCount - 1) : 0;
        system.atlasOffsetX = 4 * s;
        system.inputSystemHash = FixtureHash(tag, 1, s);
        system.radiositySystemHash = FixtureHash(tag, 2, s);
        systems.push_back(system);
        EnlightenRendererInformation info;
        info.renderer.SetInstanceID(fileReferences ? FixtureReference(0, 100 + s) : firstRenderer + 2 * s);
        info.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f * float(s), 0.0f);
        info.systemId = s;
        info.instanceHash = FixtureHash(tag, 3, s);
        renderers.push_back(info);
    }
    for (int a = 0; a < atlasCount; ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 64;
        atlas.atlasHash = FixtureHash(tag, 4, a);
        atlas.firstSystemId = a * perAtlas;
        atlases.push_back(atlas);
    }
    if (systemCount > 0)
    {
        // The first renderer in a second system record too, listed last.
        EnlightenRendererInformation again = renderers.front();
        again.systemId = systemCount - 1;
        again.instanceHash = FixtureHash(tag, 5, 0);
        renderers.push_back(again);
        systems.back().rendererSize += 1;
    }
    EnlightenSceneMapping mapping;
    mapping.SetData(std::move(renderers), std::move(systems), std::move(atlases), {});
    return mapping;
}

void FillFixtureLightmapSettings(LightmapSettings& settings, int seed, int lightmapCount, int systemCount, int atlasCount)
{
    settings.Reset();
    settings.SetLightmapsMode(seed % 3);
    settings.SetRuntimeCPUUsage(25 + seed);
    GISettings& gi = settings.GetGISettings();
    gi.m_BounceScale = 1.0f + 0.25f * float(seed);
    gi.m_IndirectOutputScale = 0.5f + 0.125f * float(seed);
    gi.m_AlbedoBoost = 1.5f;
    gi.m_TemporalCoherenceThreshold = 0.75f;
    gi.m_EnvironmentLightingMode = uint32_t(seed % 2);
    gi.m_EnableBakedLightmaps = seed % 3 != 1;
    gi.m_EnableRealtimeLightmaps = seed % 2 == 0;
    LightmapSettings::LightmapArray lightmaps(size_t(std::max(lightmapCount, 0)));
    for (int i = 0; i < lightmapCount; ++i)
    {
        lightmaps[size_t(i)].m_Lightmap.SetInstanceID(FixtureReference(0, 10 + i));
        if (i % 2 == 0)
            lightmaps[size_t(i)].m_IndirectLightmap.SetInstanceID(FixtureReference(0, 10 + i));
    }
    settings.SetLightmaps(lightmaps);
    settings.GetEnlightenSceneMapping() = MakeFixtureSceneMapping(seed, systemCount, atlasCount, 0, true);
}

void AddFixtureLightmapScene(SerializedFileDescription& description, const FixtureLightmapScene& scene, int seed)
{
    for (int i = 0; i < scene.lightmapCount; ++i)
        AddTexture2DFixture(description, 10 + i, "Lightmap", 8, 8, kTexFormatRGBA32, false);
    auto* settings =
        static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    FillFixtureLightmapSettings(*settings, seed, scene.lightmapCount, scene.systemCount, scene.atlasCount);
    settings->SetLightmapsMode(scene.lightmapsMode);
    AddObjectToDescription(description, *settings, 1);
    DeleteObjectUnlocked(settings);
    for (size_t j = 0; j < scene.renderers.size(); ++j)
    {
        auto* renderer = static_cast<Renderer*>(Object::Produce(23, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(renderer);
        FillFixtureRenderer(*renderer, int(j) + 1);
        renderer->SetLightmapIndices(scene.renderers[j]);
        AddObjectToDescription(description, *renderer, SInt64(100 + j));
        DeleteObjectUnlocked(renderer);
    }
}

std::vector<FixtureLightmapScene> FixtureAdditiveLightmapScenes()
{
    const auto indices = [](int baked, int realtime) {
        LightmapIndices i;
        i.Set(uint16_t(baked), uint16_t(realtime));
        return i;
    };
    std::vector<FixtureLightmapScene> scenes(3);
    const int lightmaps[3] = {3, 2, 1}, systems[3] = {2, 2, 1}, atlases[3] = {1, 2, 1};
    for (int s = 0; s < 3; ++s)
    {
        FixtureLightmapScene& scene = scenes[size_t(s)];
        scene.lightmapCount = lightmaps[s];
        scene.systemCount = systems[s];
        scene.atlasCount = atlases[s];
        for (int b = 0; b < lightmaps[s]; ++b)
            scene.renderers.push_back(indices(b, std::min(b, atlases[s] - 1)));
        scene.renderers.push_back(indices(lightmaps[s] - 1, atlases[s] - 1));
        scene.renderers.push_back(indices(0xFFFE, 0));
        scene.renderers.push_back(indices(0xFFFF, 0xFFFF));
    }
    return scenes;
}

void AddSoftCookieResource(SerializedFileDescription& description)
{
    AddTexture2DFixture(description, 10001, "Soft.psd", 32, 32, kTexFormatAlpha8, false);
}
