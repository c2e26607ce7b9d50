/*
 * Builds lighting objects and data with predictable values and puts the objects into serialized
 * file descriptions. The usual path is that a fill function resets an object and derives its
 * fields from a seed or from arguments, and an add function produces a temporary object, fills it,
 * adds it under a local ID and deletes it. Scene mappings, textures and renderers are tied
 * together by fixed local IDs, which have to agree between the functions. The light probe part
 * works out the matrices and neighbours of a tetrahedralized cube, and the last functions return
 * shader sources for drawing with probes and realtime lightmaps.
 */
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"

#include <algorithm>

#include "Runtime/Camera/Fixtures/RendererFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

void FillFixtureLight(Light& light, int seed)
{
    // The reset comes first so that the outcome depends on the seed alone and not on earlier
    // contents. Seed 0 stops there and leaves the reset values; it also must not go further
    // because s is used as a divisor.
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
    // The exclusive or changes the low bits of the pattern, so different seeds give different
    // masks: seed 3 gives 0x00FF00FC.
    light.SetCullingMask(0x00FF00FFu ^ uint32_t(seed));
    // Gives 1, 2 or 4, a single bit chosen by the seed.
    light.SetLightmapping(1 << (seed % 3));
    light.SetBounceIntensity(2.0f - 0.125f * s);
    // Only seeds divisible by 5 get a cookie; seed 5 refers to ID 45, and the other seeds keep
    // what Reset left.
    if (seed % 5 == 0)
        light.SetCookieInstanceID(FixtureReference(1, 40 + seed));
}

void AddFixtureLight(SerializedFileDescription& description, SInt64 localID, int seed)
{
    // The light lives only for this call. It has to be filled before it is added to the
    // description and added before it is deleted.
    auto* light = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(light);
    FillFixtureLight(*light, seed);
    AddObjectToDescription(description, *light, localID);
    DeleteObjectUnlocked(light);
}

void FillFixtureShadowLight(Light& light, int type, int shadows, int resolution, int seed)
{
    // Comes first because it resets the light and sets type and shadows from the seed; the setters
    // below then put the requested values in their place.
    FillFixtureLight(light, seed);
    light.SetType(type);
    light.SetShadows(shadows);
    light.SetShadowResolution(resolution);
}

void AddFixtureShadowLight(SerializedFileDescription& description, SInt64 localID, int type, int shadows, int resolution)
{
    auto* light = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(light);
    // No seed is passed, so the declared default applies to the fields that the arguments do not
    // cover.
    FillFixtureShadowLight(*light, type, shadows, resolution);
    AddObjectToDescription(description, *light, localID);
    DeleteObjectUnlocked(light);
}

void FillFixtureRenderSettings(RenderSettings& r, int seed)
{
    // As with the lights, seed 0 means the plain reset values, and returning early keeps s from
    // being a zero divisor.
    r.Reset();
    if (seed == 0)
        return;
    const float s = float(seed);
    r.SetUseFog(seed % 2 == 1);
    r.SetFogColor(ColorRGBAf(0.125f, 0.25f, 0.5f / s, 1));
    // Runs through 1 to 3: seed 4 gives 1 + 4 % 3 = 2.
    r.SetFogMode(1 + seed % 3);
    r.SetFogDensity(0.0625f / s);
    r.SetLinearFogStart(s);
    r.SetLinearFogEnd(100.0f + s);
    r.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f / s, 1));
    r.SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.125f, 0.5f / s, 1));
    r.SetAmbientGroundColor(ColorRGBAf(0.125f, 0.0625f, 0.25f / s, 1));
    r.SetAmbientIntensity(0.5f + 0.125f * s);
    // Seeds 1 to 5 give the modes 3, 1, 3, 4, 3, after which the pattern repeats.
    r.SetAmbientMode(seed % 5 == 2 ? 1 : (seed % 5 == 4 ? 4 : 3));
    r.SetHaloStrength(0.25f);
    r.SetFlareStrength(0.75f + s);
    r.SetFlareFadeSpeed(2.0f + s);
    r.SetDefaultReflectionMode(seed % 2);
    // Gives 64, 128 or 256; seed 5 gives 64 << 2 = 256.
    r.SetDefaultReflectionResolution(64 << (seed % 3));
    r.SetReflectionBounces(1 + seed % 5);
    r.SetReflectionIntensity(0.5f + 0.0625f * s);
    SphericalHarmonicsL2 probe{};
    // Neighbouring coefficients differ by 0.01 and the seed shifts the whole row, so a swapped or
    // skipped coefficient changes the data.
    for (int i = 0; i < kSHFloatCount; ++i)
        probe.sh[i] = 0.01f * float(i + seed);
    // The second probe differs from the first in coefficient 0 only, which is enough to tell the
    // two arguments of SetAmbientProbe apart.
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
    // The cubemap goes in under the same local ID that the custom reflection refers to below; the
    // two must stay equal for the reference to find it.
    AddCubemapFixture(description, cubeLocalID, "DefaultReflection", 8, kTexFormatRGBA32, false);
    auto* settings =
        static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    // All settings other than the reflection mode, the intensity and the cubemap keep their reset
    // values.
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
    // Type, mode and box projection come from the arguments and hold for seed 0 too; the fields in
    // this block keep their reset values then.
    if (seed != 0)
    {
        const float s = float(seed);
        probe.SetRefreshMode(seed % 3);
        probe.SetTimeSlicingMode(seed % 3);
        // Gives 16, 32, 64 or 128; seed 7 gives 16 << 3 = 128.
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
        // Off for seeds 1, 5, 9 and so on, on for the others.
        probe.SetUseOcclusionCulling(seed % 4 != 1);
    }
    // Only the texture slot that belongs to the mode gets a reference and the other is set to 0; a
    // mode that is neither baked nor custom leaves both at 0.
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

namespace
{
// Tag, kind and index go into separate words, so hashes of different mappings, record kinds or
// positions differ. The constant last word keeps them apart from the all-zero hash with which
// failed lookups answer.
Hash128 FixtureHash(int tag, int kind, int index) { return Hash128(uint32_t(tag) + 1u, uint32_t(kind), uint32_t(index) + 1u, 0x5eedu); }
} // namespace

EnlightenSceneMapping MakeFixtureSceneMapping(int tag, int systemCount, int atlasCount, int firstRenderer, bool fileReferences)
{
    EnlightenSceneMapping::Renderers renderers;
    EnlightenSceneMapping::Systems systems;
    EnlightenSceneMapping::Atlases atlases;
    // Whole systems per atlas, at least 1 so that the division by perAtlas below stays valid when
    // there are more atlases than systems.
    const int perAtlas = atlasCount > 0 ? std::max(1, systemCount / atlasCount) : systemCount;
    for (int s = 0; s < systemCount; ++s)
    {
        EnlightenSystemInformation system;
        // The table's size before the push is the position that this system's own renderer record
        // takes at the end of the loop body.
        system.rendererIndex = unsigned(renderers.size());
        system.rendererSize = 1;
        // The last atlas takes the remainder: 5 systems on 2 atlases give perAtlas = 2 and the
        // atlas indices 0, 0, 1, 1, 1.
        system.atlasIndex = atlasCount > 0 ? std::min(s / perAtlas, atlasCount - 1) : 0;
        system.atlasOffsetX = 4 * s;
        system.inputSystemHash = FixtureHash(tag, 1, s);
        system.radiositySystemHash = FixtureHash(tag, 2, s);
        systems.push_back(system);
        EnlightenRendererInformation info;
        // With file references the IDs are 100 + s, the local IDs that AddFixtureLightmapScene
        // gives its renderers. Otherwise they go up in steps of 2: from 10 they are 10, 12, 14.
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
        // Must agree with the division above, so that each atlas names the first system that was
        // assigned to it.
        atlas.firstSystemId = a * perAtlas;
        atlases.push_back(atlas);
    }
    if (systemCount > 0)
    {
        // The first renderer in a second system record too, listed last.
        EnlightenRendererInformation again = renderers.front();
        // Gives the lookup a repeated ID. With 3 systems, record 3 repeats the renderer of record
        // 0 but names system 2, and GetRenderer still answers record 0 because the first record
        // wins.
        again.systemId = systemCount - 1;
        again.instanceHash = FixtureHash(tag, 5, 0);
        renderers.push_back(again);
        // The extra record sits directly behind the last system's own record, so that system's run
        // stays contiguous and only its size grows.
        systems.back().rendererSize += 1;
    }
    EnlightenSceneMapping mapping;
    // Going through SetData builds the renderer lookup. The mapping has no terrain chunks and no
    // scene ranges yet.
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
    // The clamp keeps a negative count from turning into a huge size_t; the loop below does
    // nothing for such a count.
    LightmapSettings::LightmapArray lightmaps(size_t(std::max(lightmapCount, 0)));
    for (int i = 0; i < lightmapCount; ++i)
    {
        lightmaps[size_t(i)].m_Lightmap.SetInstanceID(FixtureReference(0, 10 + i));
        // Even entries use the same texture for the indirect lightmap, and odd ones keep the
        // default reference, so both cases occur from two lightmaps on.
        if (i % 2 == 0)
            lightmaps[size_t(i)].m_IndirectLightmap.SetInstanceID(FixtureReference(0, 10 + i));
    }
    settings.SetLightmaps(lightmaps);
    // File references are switched on, so the first renderer ID of 0 passed here has no effect.
    settings.GetEnlightenSceneMapping() = MakeFixtureSceneMapping(seed, systemCount, atlasCount, 0, true);
}

void AddFixtureLightmapScene(SerializedFileDescription& description, const FixtureLightmapScene& scene, int seed)
{
    // Local IDs are fixed by kind: 1 for the settings, 10 + i for lightmaps and 100 + j for
    // renderers. They match the references made by the fill functions, and more than 90 lightmaps
    // would run into the renderers' IDs.
    for (int i = 0; i < scene.lightmapCount; ++i)
        AddTexture2DFixture(description, 10 + i, "Lightmap", 8, 8, kTexFormatRGBA32, false);
    auto* settings =
        static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    FillFixtureLightmapSettings(*settings, seed, scene.lightmapCount, scene.systemCount, scene.atlasCount);
    // Overrides the mode that the fill has just derived from the seed, so it has to come after it.
    settings->SetLightmapsMode(scene.lightmapsMode);
    AddObjectToDescription(description, *settings, 1);
    DeleteObjectUnlocked(settings);
    for (size_t j = 0; j < scene.renderers.size(); ++j)
    {
        auto* renderer = static_cast<Renderer*>(Object::Produce(23, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(renderer);
        FillFixtureRenderer(*renderer, int(j) + 1);
        // Set after the general fill so that the indices given by the scene are the ones that
        // remain.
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
    // Lightmap, system and atlas counts vary between the scenes, so a shift computed from the
    // wrong one of these counts gives a different index in at least one place.
    const int lightmaps[3] = {3, 2, 1}, systems[3] = {2, 2, 1}, atlases[3] = {1, 2, 1};
    for (int s = 0; s < 3; ++s)
    {
        FixtureLightmapScene& scene = scenes[size_t(s)];
        scene.lightmapCount = lightmaps[s];
        scene.systemCount = systems[s];
        scene.atlasCount = atlases[s];
        // Each lightmap gets a renderer, with the realtime index held at the last atlas. Scene 0
        // gives (0,0), (1,0), (2,0) and scene 1 gives (0,0), (1,1); the line after the loop
        // repeats the highest pair.
        for (int b = 0; b < lightmaps[s]; ++b)
            scene.renderers.push_back(indices(b, std::min(b, atlases[s] - 1)));
        scene.renderers.push_back(indices(lightmaps[s] - 1, atlases[s] - 1));
        // These baked indices lie far above the lightmap counts used here, so they name no
        // lightmap of the scene.
        scene.renderers.push_back(indices(0xFFFE, 0));
        scene.renderers.push_back(indices(0xFFFF, 0xFFFF));
    }
    return scenes;
}

void AddSoftCookieResource(SerializedFileDescription& description)
{
    AddTexture2DFixture(description, 10001, "Soft.psd", 32, 32, kTexFormatAlpha8, false);
}

#include <algorithm>
#include <cmath>

namespace
{
// A vector in double, used so that the products and differences below lose little precision before
// the result is stored as float.
struct ProbeFixtureVector
{
    double x, y, z;
};
ProbeFixtureVector ProbeFixtureOf(const Vector3f& v) { return {double(v.x), double(v.y), double(v.z)}; }
ProbeFixtureVector operator-(const ProbeFixtureVector& a, const ProbeFixtureVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
ProbeFixtureVector operator+(const ProbeFixtureVector& a, const ProbeFixtureVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
ProbeFixtureVector ProbeFixtureScaled(const ProbeFixtureVector& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double ProbeFixtureDot(const ProbeFixtureVector& a, const ProbeFixtureVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ProbeFixtureVector ProbeFixtureCross(const ProbeFixtureVector& a, const ProbeFixtureVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Row r of the matrix: gradient and constant of one affine function.
void SetProbeFixtureRow(Matrix3x4f& m, int row, const ProbeFixtureVector& gradient, double constant, double scale)
{
    // The product with the scale is formed in double, and rounding to float happens only in these
    // four stores.
    m.Get(row, 0) = float(gradient.x * scale);
    m.Get(row, 1) = float(gradient.y * scale);
    m.Get(row, 2) = float(gradient.z * scale);
    m.Get(row, 3) = float(constant * scale);
}

// Builds the matrix that turns p - P3 into the weights of corners 0 to 2; the weight of corner 3
// is 1 minus their sum. The constant column is 0, so a user of the matrix has to subtract P3
// first. The corners must not lie in one plane, since the determinant is then 0.
void SetInnerProbeFixtureMatrix(const std::vector<Vector3f>& positions, Tetrahedron& cell)
{
    const ProbeFixtureVector p3 = ProbeFixtureOf(positions[size_t(cell.indices[3])]);
    ProbeFixtureVector e[3];
    for (int k = 0; k < 3; ++k)
        e[k] = ProbeFixtureOf(positions[size_t(cell.indices[k])]) - p3;
    // The rows of the inverse of the matrix with columns e0, e1, e2.
    const ProbeFixtureVector rows[3] = {ProbeFixtureCross(e[1], e[2]), ProbeFixtureCross(e[2], e[0]), ProbeFixtureCross(e[0], e[1])};
    const double det = ProbeFixtureDot(e[0], rows[0]);
    // With P3 at the origin and unit axes as edges, the determinant is 1 and the matrix is the
    // identity: the point (0.25, 0.25, 0.25) gets weight 0.25 for each of the four corners.
    for (int r = 0; r < 3; ++r)
        SetProbeFixtureRow(cell.matrix, r, rows[r], 0.0, 1.0 / det);
}

// f(t) = ((Q1 - Q0) × (Q2 - Q0)) · (p - Q0) with Qk = Pk + t·Rk, as
// k3·t³ + k2·t² + k1·t + k0; k3 is constant, the others affine in p.
void SetOuterProbeFixtureMatrix(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& hullRays, Tetrahedron& cell)
{
    // Only the first three indices are read, since the fourth of an outer cell is no vertex. The
    // rays are looked up by the same vertex index as the positions, so there must be a ray for
    // each hull vertex.
    ProbeFixtureVector P[3], R[3];
    for (int k = 0; k < 3; ++k)
    {
        P[k] = ProbeFixtureOf(positions[size_t(cell.indices[k])]);
        R[k] = ProbeFixtureOf(hullRays[size_t(cell.indices[k])]);
    }
    // The moving edges are a1 + t·b1 and a2 + t·b2, and p - Q0 is (p - P0) + t·d. Their cross
    // product is n0 + t·m1 + t²·n2, and its dot product with the last term gives the coefficients
    // below.
    const ProbeFixtureVector a1 = P[1] - P[0], a2 = P[2] - P[0], b1 = R[1] - R[0], b2 = R[2] - R[0];
    const ProbeFixtureVector d = ProbeFixtureScaled(R[0], -1.0);
    const ProbeFixtureVector n0 = ProbeFixtureCross(a1, a2);
    const ProbeFixtureVector m1 = ProbeFixtureCross(a1, b2) + ProbeFixtureCross(b1, a2);
    const ProbeFixtureVector n2 = ProbeFixtureCross(b1, b2);
    const double k3 = ProbeFixtureDot(n2, d);
    // With a fourth index of -1 the rows are divided by k3, so the leading coefficient becomes 1
    // and need not be stored. This needs k3 to be non-zero: parallel rays of equal length make b1
    // and b2 zero and k3 with them. A different fourth index leaves the rows unscaled.
    const double scale = cell.indices[3] == -1 ? 1.0 / k3 : 1.0;
    // Rows 0, 1 and 2 hold k2, k1 and k0 in that order. Each is a gradient times p plus a
    // constant, and the part with P[0] comes from writing p - P0 in terms of p.
    SetProbeFixtureRow(cell.matrix, 0, n2, ProbeFixtureDot(m1, d) - ProbeFixtureDot(n2, P[0]), scale);
    SetProbeFixtureRow(cell.matrix, 1, m1, ProbeFixtureDot(n0, d) - ProbeFixtureDot(m1, P[0]), scale);
    SetProbeFixtureRow(cell.matrix, 2, n0, -ProbeFixtureDot(n0, P[0]), scale);
}

// The face opposite vertex k, its corners sorted; an outer cell's missing
// corner is -1.
std::array<int, 3> ProbeFixtureFace(const Tetrahedron& cell, int k)
{
    std::array<int, 3> face{};
    int n = 0;
    // Any negative index becomes -1, so faces that contain the missing corner compare equal. Cell
    // {5, 2, 7, -1} with k = 0 gives {-1, 2, 7} after the sort.
    for (int i = 0; i < 4; ++i)
        if (i != k)
            face[size_t(n++)] = cell.indices[i] < 0 ? -1 : cell.indices[i];
    // Two cells may list a shared face in different orders; sorting makes the arrays equal.
    std::sort(face.begin(), face.end());
    return face;
}
} // namespace

// Works in two passes: all cells are stored with their matrices first, because the neighbour
// search then compares each cell with all the others. Positions and hull rays are both indexed by
// the vertex numbers in the cells.
ProbeSetTetrahedralization MakeFixtureTetrahedralization(const std::vector<Vector3f>& positions,
                                                         const std::vector<std::array<int, 4>>& cells,
                                                         const std::vector<Vector3f>& hullRays)
{
    ProbeSetTetrahedralization out;
    for (const Vector3f& ray : hullRays)
        out.m_HullRays.push_back(ray);
    for (const std::array<int, 4>& indices : cells)
    {
        Tetrahedron cell;
        for (int k = 0; k < 4; ++k)
            cell.indices[k] = indices[size_t(k)];
        if (cell.IsOuter())
            SetOuterProbeFixtureMatrix(positions, hullRays, cell);
        else
            SetInnerProbeFixtureMatrix(positions, cell);
        out.m_Tetrahedra.push_back(cell);
    }
    for (size_t c = 0; c < out.m_Tetrahedra.size(); ++c)
        for (int k = 0; k < 4; ++k)
        {
            // Entry k of the neighbours is the cell across the face opposite vertex k, or -1 if no
            // other cell has that face. Outer cells find each other the same way, through faces
            // that contain the missing corner.
            const std::array<int, 3> face = ProbeFixtureFace(out.m_Tetrahedra[c], k);
            int partner = -1;
            // Stops at the first match, which suffices when no face belongs to more than two
            // cells. The test o != c keeps a cell from being its own neighbour. The cost grows
            // with the square of the cell count, which is small for the cube's 17 cells.
            for (size_t o = 0; o < out.m_Tetrahedra.size() && partner < 0; ++o)
                for (int j = 0; j < 4 && o != c && partner < 0; ++j)
                    if (ProbeFixtureFace(out.m_Tetrahedra[o], j) == face)
                        partner = int(o);
            out.m_Tetrahedra[c].neighbors[k] = partner;
        }
    return out;
}

// Bits 0, 1 and 2 of the number choose the sign of x, y and z: corner 5 is (1, -1, 1).
Vector3f FixtureCubeCorner(int i) { return Vector3f((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f); }

// Splits the cube into five inner cells and adds twelve outer ones, two on each side. A corner's
// parity is that of its set bits; flipping one bit moves along an edge and changes the parity.
std::vector<std::array<int, 4>> FixtureCubeCells()
{
    std::vector<std::array<int, 4>> cells;
    // Each corner with an odd bit count forms a cell with its three edge neighbours, all of them
    // even: corner 1 gives {1, 0, 3, 5}.
    for (int c : {1, 2, 4, 7})
        cells.push_back({c, c ^ 1, c ^ 2, c ^ 4});
    // The four even corners form the cell in the middle, which shares one face with each of the
    // four corner cells.
    cells.push_back({0, 3, 5, 6});
    auto even = [](int i) { return ((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1)) % 2 == 0; };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            std::vector<int> evens, odds;
            // Picks the four corners of one side and sorts them by parity, always two of each. For
            // axis 0 and side 1 the corners are 1, 3, 5, 7, with 3 and 5 even.
            for (int i = 0; i < 8; ++i)
                if (((i >> axis) & 1) == side)
                    (even(i) ? evens : odds).push_back(i);
            // The side's diagonal joins the even corners, as in the inner cells, so each outer
            // triangle is also a face of a corner cell. Using the other diagonal would leave these
            // faces without a neighbour.
            for (int o : odds)
            {
                std::array<int, 4> cell{o, evens[0], evens[1], -1};
                // (P1 - P0) × (P2 - P0) points inwards, to the cube's centre.
                const Vector3f p0 = FixtureCubeCorner(cell[0]);
                const Vector3f inward = Cross(FixtureCubeCorner(cell[1]) - p0, FixtureCubeCorner(cell[2]) - p0);
                // The cube is centred on the origin, so a positive product means that the normal
                // points away from the centre, and swapping two corners reverses it. Cell {1, 3,
                // 5} has the normal (4, 0, 0) and the product 4, and becomes {1, 5, 3}.
                if (Dot(inward, p0) > 0.0f)
                    std::swap(cell[1], cell[2]);
                cells.push_back(cell);
            }
        }
    return cells;
}

void FillFixtureLightProbes(LightProbes& probes)
{
    std::vector<Vector3f> positions, rays;
    for (int i = 0; i < 8; ++i)
    {
        positions.push_back(FixtureCubeCorner(i));
        // A corner is √3 from the centre, so the ray has length 1 and each coordinate moves
        // outwards by t/√3. A point at x = 2 in front of the side x = 1 therefore lies on the
        // moved triangle's plane at t = √3.
        rays.push_back(FixtureCubeCorner(i) * (1.0f / std::sqrt(3.0f)));
    }
    LightProbeData& data = probes.GetDataForWriting();
    // Starts from empty data, so the push_back calls below do not add to earlier contents.
    data = LightProbeData();
    data.m_Tetrahedralization = MakeFixtureTetrahedralization(positions, FixtureCubeCells(), rays);
    for (const Vector3f& p : positions)
        data.m_Positions.push_back(p);
    // The two sets divide the eight probes without a gap: 0 to 4 belong to the first and 5 to 7 to
    // the second. Offsets and sizes have to add up to the number of positions.
    ProbeSetIndex first, second;
    first.m_Hash = Hash128(1, 0, 0, 0);
    first.m_Offset = 0;
    first.m_Size = 5;
    second.m_Hash = Hash128(2, 0, 0, 0);
    second.m_Offset = 5;
    second.m_Size = 3;
    data.m_ProbeSets = {first, second};
    // The 1 is the second set's position in m_ProbeSets, so it has to change if the order above
    // does.
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back({second.m_Hash, 1});
    std::vector<SphericalHarmonicsL2> baked(positions.size());
    // The whole part tells the probe and the fraction the coefficient, as long as there are no
    // more than 32 of them: probe 2, coefficient 8 holds 3.25. Steps of 1/32 are exact in float.
    for (size_t i = 0; i < baked.size(); ++i)
        for (int j = 0; j < kSHFloatCount; ++j)
            baked[i].sh[j] = float(i + 1) + float(j) / 32.0f;
    probes.SetBakedCoefficients(baked.data(), int(baked.size()));
}

void AddFixtureLightProbes(SerializedFileDescription& description, SInt64 localID)
{
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(probes);
    // The fill does not set a name, so it is given afterwards, before the object is added.
    FillFixtureLightProbes(*probes);
    probes->SetName("Cube probes");
    AddObjectToDescription(description, *probes, localID);
    DeleteObjectUnlocked(probes);
}

void AddFixtureLightProbeGroup(SerializedFileDescription& description, SInt64 localID, bool enabled)
{
    auto* group =
        static_cast<LightProbeGroup*>(Object::Produce(CLASS_ID(LightProbeGroup), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(group);
    // Only the enabled flag is set; the rest stays as the new object has it.
    group->SetEnabled(enabled);
    AddObjectToDescription(description, *group, localID);
    DeleteObjectUnlocked(group);
}

// One colour, no lighting.
std::string ProbeUnlitShaderText()
{
    // One GLSL text serves both stages, with VERTEX or FRAGMENT choosing the part, so it is
    // inserted into the vp and the fp block alike. The escaped quotes at both ends belong to the
    // shader file, where the program is a quoted string.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n\"";
    return "Shader \"Test/ProbeUnlit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + text + " } } } } }";
}

// The copy of a face picture into a cube face.
std::string ProbeBlitCopyShaderText()
{
    // Positions are expected in 0 … 1 and are stretched to clip space -1 … 1, so 0.5 lands in the
    // middle and a unit quad covers the whole target without a matrix.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); uv = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                             "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }\n#endif\n\"";
    return "Shader \"Hidden/BlitCopy\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { Pass { "
           "ZTest Always ZWrite Off Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_MainTex] 2D 0 " + text + " } } } } }";
}

// a towards b by "_value", at level "_Level".
std::string ProbeCubeBlendShaderText()
{
    // The texture coordinate carries the cube direction of each corner, interpolated over the
    // quad. The level is given explicitly, so the choice of mip does not depend on screen
    // derivatives. A _value of 0 gives only _TexA and 1 only _TexB; 0.25 gives three quarters of
    // _TexA.
    const std::string text =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec3 dir;\n"
        "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); dir = in_TEXCOORD0.xyz; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform samplerCube _TexA;\nuniform samplerCube _TexB;\nuniform float _value;\n"
        "uniform float _Level;\nin vec3 dir;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = mix(textureLod(_TexA, dir, _Level), textureLod(_TexB, dir, _Level), _value); }\n#endif\n\"";
    // Shared by both program blocks, so the slots cannot drift apart between them.
    const std::string bindings = "SetTexture 0 [_TexA] CUBE 0 SetTexture 1 [_TexB] CUBE 1 Float 0 [_value] Float 1 [_Level]";
    return "Shader \"Hidden/CubeBlend\" { Properties { _TexA (\"A\", Cube) = \"\" {} _TexB (\"B\", Cube) = \"\" {} _value (\"Value\", "
           "Float) = 0 _Level (\"Level\", Float) = 0 } SubShader { Pass { ZTest Always ZWrite Off Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " +
           bindings + " " + text + " } } Program \"fp\" { SubProgram \"glcore \" { " + bindings + " " + text + " } } } } }";
}

// Returns a shader with two variants chosen by keyword: one multiplies the base texture by the
// decoded realtime lightmap, the other paints flat magenta. A draw that does not get
// DYNAMICLIGHTMAP_ON is thus plain to see in the picture.
std::string FixtureDynamicLightmapShaderText()
{
    // Used by both variants, so their outputs match the fragment inputs. The lightmap UV is the
    // second UV set times ST.xy plus ST.zw: with ST = (0.5, 0.5, 0.25, 0), UV (1, 1) becomes
    // (0.75, 0.5).
    const std::string vertex = "#ifdef VERTEX\n#version 330\n"
                               "uniform mat4 glstate_matrix_mvp;\nuniform vec4 velka_DynamicLightmapST;\n"
                               "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nin vec2 in_TEXCOORD1;\nout vec2 uv;\nout vec2 lightmapUV;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0;"
                               " lightmapUV = in_TEXCOORD1 * velka_DynamicLightmapST.xy + velka_DynamicLightmapST.zw; }\n#endif\n";
    // The lightmap's alpha scales its colour: with HDR.x = 2, HDR.y = 1 and alpha 0.5 the factor
    // is 1 and the stored rgb is used as it is.
    const std::string lit =
        "\"!!GL3x\n" + vertex +
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform sampler2D velka_DynamicLightmap;\n"
        "uniform vec4 velka_DynamicLightmap_HDR;\nin vec2 uv;\nin vec2 lightmapUV;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { vec4 t = texture(velka_DynamicLightmap, lightmapUV);"
        " vec3 gi = pow(velka_DynamicLightmap_HDR.x * t.a, velka_DynamicLightmap_HDR.y) * t.rgb;"
        " SV_Target0 = vec4(texture(_MainTex, uv).rgb * gi, 1.0); }\n#endif\n\"";
    const std::string unlit = "\"!!GL3x\n" + vertex +
                              "#ifdef FRAGMENT\n#version 330\nin vec2 uv;\nin vec2 lightmapUV;\nlayout(location = 0) out vec4 SV_Target0;\n"
                              "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n\"";
    // The matrix takes the four vector slots from 0 on, so the lightmap scale and offset start at
    // slot 4.
    const std::string binds = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Bind \"texcoord1\" TexCoord1 "
                              "Matrix 0 [glstate_matrix_mvp] Vector 4 [velka_DynamicLightmapST] ";
    return "Shader \"Test/RealtimeLightmapped\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Keywords { \"DYNAMICLIGHTMAP_ON\" } " +
           binds + lit + " } SubProgram \"glcore \" { Keywords { \"DYNAMICLIGHTMAP_OFF\" } " + binds + unlit +
           " } } Program \"fp\" { SubProgram \"glcore \" { Keywords { \"DYNAMICLIGHTMAP_ON\" } Vector 0 [velka_DynamicLightmap_HDR] "
           "SetTexture 0 [_MainTex] 2D 0 SetTexture 1 [velka_DynamicLightmap] 2D 1 " +
           lit + " } SubProgram \"glcore \" { Keywords { \"DYNAMICLIGHTMAP_OFF\" } " + unlit + " } } } } }";
}

std::string FixtureProbeLitShaderText()
{
    // The normal is turned by the upper 3x3 part of the object matrix, which keeps its direction
    // right for rotations and uniform scales; the fragment stage restores unit length after
    // interpolation.
    const std::string vertex =
        "#ifdef VERTEX\n#version 330\n"
        "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
        "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * in_NORMAL0; }"
        "\n#endif\n";
    // Evaluates second-order spherical harmonics from seven packed vectors. The fourth component
    // of n is 1, so the w of the SHA vectors adds the constant term, and b holds xy, yz, zz and
    // zx. For the normal (0, 1, 0), b is zero and each channel is SHA.y + SHA.w - SHC.
    const std::string program =
        "\"!!GL3x\n" + vertex +
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 velka_SHAr;\nuniform vec4 velka_SHAg;\nuniform vec4 velka_SHAb;\n"
        "uniform vec4 velka_SHBr;\nuniform vec4 velka_SHBg;\nuniform vec4 velka_SHBb;\nuniform vec4 velka_SHC;\n"
        "in vec3 worldNormal;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { vec4 n = vec4(normalize(worldNormal), 1.0);"
        " vec3 l1 = vec3(dot(velka_SHAr, n), dot(velka_SHAg, n), dot(velka_SHAb, n));"
        " vec4 b = n.xyzz * n.yzzx;"
        " vec3 l2 = vec3(dot(velka_SHBr, b), dot(velka_SHBg, b), dot(velka_SHBb, b));"
        " vec3 c = velka_SHC.rgb * (n.x * n.x - n.y * n.y);"
        " SV_Target0 = vec4(l1 + l2 + c, 1.0); }\n#endif\n\"";
    return "Shader \"Test/ProbeLit\" { SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"normal\" Normal Matrix 0 [glstate_matrix_mvp] "
           "Matrix 4 [_Object2World] " +
           program +
           " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [velka_SHAr] Vector 1 [velka_SHAg] Vector 2 [velka_SHAb] "
           "Vector 3 [velka_SHBr] Vector 4 [velka_SHBg] Vector 5 [velka_SHBb] Vector 6 [velka_SHC] " +
           program + " } } } } }";
}
