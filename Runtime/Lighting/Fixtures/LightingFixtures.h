#pragma once
// Lights and render settings for serialized files, for tests, fuzz seeds
// and benchmarks: fillers that set every stored field from a seed, the
// older stored forms (versions 2 and 5 of Light; 1, 2, 4 and 5 of
// RenderSettings; 1 of ReflectionProbe) that loading still has to accept,
// reflection probes of each type and mode, and the built-in
// resource "Soft.psd" that the render settings take as their spot cookie.
// Main thread, like the object model.
#include <string>

#include <vector>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// Every stored field from seed; seed 0 keeps the defaults of Reset.
void FillFixtureLight(Light& light, int seed);
void AddFixtureLight(SerializedFileDescription& description, SInt64 localID, int seed);
// A light of the type casting shadows (1 hard, 2 soft) at the resolution
// (-1: the quality level's, else 0 low to 3 very high), the other fields
// from seed.
void FillFixtureShadowLight(Light& light, int type, int shadows, int resolution, int seed = 3);
void AddFixtureShadowLight(SerializedFileDescription& description, SInt64 localID, int type, int shadows, int resolution);
void FillFixtureRenderSettings(RenderSettings& settings, int seed);
void AddFixtureRenderSettings(SerializedFileDescription& description, SInt64 localID, int seed);

// Render settings whose default reflection is the custom cube at cubeLocalID
// of the same file (written beside them, 8 x 8, "DefaultReflection") with
// the intensity.
void AddFixtureRenderSettingsWithDefaultReflection(SerializedFileDescription& description, SInt64 localID, SInt64 cubeLocalID,
                                                   float intensity);

// A probe of the type (0 cube, 1 card) and mode (0 baked, 1 realtime, 2
// custom), box projection on or off, its other fields from seed (seed 0:
// the defaults of Reset); baked and custom probes reference the textures
// at local IDs 70 and 71 of their own file.
void FillFixtureReflectionProbe(ReflectionProbe& probe, int type, int mode, bool boxProjection, int seed);
void AddFixtureReflectionProbe(SerializedFileDescription& description, SInt64 localID, int type, int mode, bool boxProjection, int seed);

// The shaders of a probe's capture on the core device (glcore programs):
// "Test/ProbeUnlit" draws "_Color"; "Hidden/BlitCopy" copies a 2D
// "_MainTex" over the full-screen quad; "Hidden/CubeBlend" blends the cubes
// "_TexA" towards "_TexB" by "_value" at level "_Level".
std::string ProbeUnlitShaderText();
std::string ProbeBlitCopyShaderText();
std::string ProbeCubeBlendShaderText();
// A forward-base shader whose DYNAMICLIGHTMAP_ON variant draws _MainTex (UV
// 0) times the decoded realtime lightmap (velka_DynamicLightmap at UV 1
// through velka_DynamicLightmapST, (HDR.x × alpha)^HDR.y × rgb); its
// DYNAMICLIGHTMAP_OFF variant draws magenta.
std::string FixtureDynamicLightmapShaderText();
// A forward-base shader drawing the spherical-harmonics lighting it gets
// (velka_SHAr … velka_SHC) at the world normal.
std::string FixtureProbeLitShaderText();

// A GI mapping of systemCount systems in atlasCount atlases (systems spread
// over the atlases in order, the last atlas taking the rest), one renderer
// record per system naming renderer firstRenderer + 2 s (with
// fileReferences: the fixture renderer at local ID 100 + s of file 0), the
// first renderer listed twice (its second record last), and hashes made
// from tag so two mappings never share one.
EnlightenSceneMapping MakeFixtureSceneMapping(int tag, int systemCount, int atlasCount, int firstRenderer, bool fileReferences = false);
// Lightmaps mode seed % 3, lightmapCount entries naming the textures at
// local IDs 10, 11, … of file 0 (the indirect ones of odd entries null), GI
// settings and CPU usage from seed, the mapping of MakeFixtureSceneMapping
// naming the scene's fixture renderers.
void FillFixtureLightmapSettings(LightmapSettings& settings, int seed, int lightmapCount, int systemCount = 2, int atlasCount = 1);

// One scene's lighting for additive-load tests: its lightmap textures
// (8 x 8 RGBA32) at local IDs 10, 11, …, its LightmapSettings at local ID 1
// and fixture renderers at 100, 101, … with the given indices.
struct FixtureLightmapScene
{
    int lightmapCount = 0;
    int lightmapsMode = 1;
    int systemCount = 0;
    int atlasCount = 0;
    std::vector<LightmapIndices> renderers;
};
void AddFixtureLightmapScene(SerializedFileDescription& description, const FixtureLightmapScene& scene, int seed);
// The three scenes of the additive-load example: 3, 2 and 1 lightmaps with
// 2, 2 and 1 GI systems (1, 2 and 1 atlases); each scene's renderers use
// baked indices 0 … n-1 (realtime: the same, up to the last atlas), then
// one more with the last two, one with baked 0xFFFE (realtime 0) and one
// with neither.
std::vector<FixtureLightmapScene> FixtureAdditiveLightmapScenes();

// LightmapSettings as versions 1 to 3 stored them (the current field list;
// the GI settings at their version 1 with "m_DynamicEnv" when asked).
struct OldStoredLightmapSettings
{
    int version = 1;
    int lightmapsMode = 2;
    std::vector<LightmapData> lightmaps;
    int giVersion = 2;
    bool storeDynamicEnv = false;
    bool dynamicEnv = true;
    GISettings gi;

    static constexpr const char* GetTypeString() { return "LightmapSettings"; }
    struct StoredGI
    {
        OldStoredLightmapSettings& o;
        static constexpr const char* GetTypeString() { return "GISettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(o.giVersion);
            transfer.Transfer(o.gi.m_BounceScale, "m_BounceScale");
            transfer.Transfer(o.gi.m_IndirectOutputScale, "m_IndirectOutputScale");
            transfer.Transfer(o.gi.m_AlbedoBoost, "m_AlbedoBoost");
            transfer.Transfer(o.gi.m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
            if (o.storeDynamicEnv)
                transfer.Transfer(o.dynamicEnv, "m_DynamicEnv");
            else if (o.giVersion > 1)
                transfer.Transfer(o.gi.m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
            transfer.Transfer(o.gi.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
            transfer.Transfer(o.gi.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
            transfer.Align();
        }
    };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        EnlightenSceneMapping mapping;
        transfer.Transfer(mapping, "m_EnlightenSceneMapping");
        PPtr<LightProbesRef> probes;
        transfer.Transfer(probes, "m_LightProbes");
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        transfer.Align();
        StoredGI stored{*this};
        transfer.Transfer(stored, "m_GISettings");
        int cpu = 25;
        transfer.Transfer(cpu, "m_RuntimeCPUUsage");
    }
};

// "Soft.psd" (Texture2D, 32 x 32) under the local ID the built-in resource
// table gives it.
void AddSoftCookieResource(SerializedFileDescription& description);

// A light as an older version stored it: version 2 has no cookie size,
// versions up to 5 store the intensity before its doubling and may name
// the bounce intensity "m_IndirectIntensity".
struct OldStoredLight
{
    int version = 2;
    int type = kLightSpot;
    ColorRGBAf color{1, 0.5f, 0.25f, 1};
    float intensity = 1.0f;
    float range = 12.0f;
    float spotAngle = 40.0f;
    float cookieSize = 10.0f;
    int lightmapping = kLightmappingRealtimeOnly;
    float bounceIntensity = 0.75f;
    bool indirectName = false;

    static constexpr const char* GetTypeString() { return "Light"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.Transfer(type, "m_Type", TransferMetaFlags(0x800));
        LightColorField c{color};
        transfer.Transfer(c, "m_Color", TransferMetaFlags(0x800));
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range", TransferMetaFlags(0x800));
        transfer.Transfer(spotAngle, "m_SpotAngle", TransferMetaFlags(0x800));
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        ShadowSettings shadows;
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(lightmapping, "m_Lightmapping");
        transfer.Transfer(bounceIntensity, indirectName ? "m_IndirectIntensity" : "m_BounceIntensity");
    }
};

// Render settings as an older version stored them: version 1 keeps one
// ambient colour "m_AmbientLight" and no mode; up to 2 no gamma probe.
struct OldStoredRenderSettings
{
    int version = 1;
    ColorRGBAf ambient{0.25f, 0.5f, 0.75f, 1};
    ColorRGBAf sky{0.5f, 0.5f, 0.5f, 1};
    ColorRGBAf equator{0.125f, 0.25f, 0.375f, 1};
    ColorRGBAf ground{0.0625f, 0.0625f, 0.0625f, 1};
    float ambientIntensity = 0.5f;
    int ambientMode = RenderSettings::kAmbientFlat;
    float reflectionIntensity = 0.5f;
    SphericalHarmonicsL2 probe{};

    static constexpr const char* GetTypeString() { return "RenderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version <= 1)
        {
            LightColorField a{ambient};
            transfer.Transfer(a, "m_AmbientLight");
        }
        else
        {
            LightColorField s{sky}, e{equator}, g{ground};
            transfer.Transfer(s, "m_AmbientSkyColor");
            transfer.Transfer(e, "m_AmbientEquatorColor");
            transfer.Transfer(g, "m_AmbientGroundColor");
        }
        transfer.Transfer(ambientIntensity, "m_AmbientIntensity");
        if (version > 1)
            transfer.Transfer(ambientMode, "m_AmbientMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        transfer.Transfer(probe, "m_AmbientProbe");
    }
};

#include <array>
#include <vector>

#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbes.h"

// Light probes. A tetrahedralization built from probe positions, the cells'
// probe indices (an outer cell: three hull probes and -1, or -2 for the
// quadratic form) and the hull rays: the neighbours are matched by shared
// faces (-1 where a face has no partner), inner matrices are the inverse of
// the edge matrix, outer matrices the coefficients of the cubic (or of the
// quadratic) in t that puts the point on the displaced triangle.
ProbeSetTetrahedralization MakeFixtureTetrahedralization(const std::vector<Vector3f>& positions,
                                                         const std::vector<std::array<int, 4>>& cells,
                                                         const std::vector<Vector3f>& hullRays);
// Corner i of the cube of half size 1 around the origin: x from bit 0, y
// from bit 1, z from bit 2 (set: +1).
Vector3f FixtureCubeCorner(int i);
// The cube's cells: the corner tetrahedra of corners 1, 2, 4 and 7 (cells
// 0 to 3, corner first), the middle one {0, 3, 5, 6} (cell 4), then the 12
// outer cells of the hull triangles, oriented outwards (cells 5 to 16).
constexpr int kFixtureCubeInnerCells = 5;
constexpr int kFixtureCubeCells = 17;
std::vector<std::array<int, 4>> FixtureCubeCells();
// 8 probes on the cube's corners with radial hull rays, probe i's baked
// value sh[j] = (i + 1) + j / 32, two probe sets and one of them in the
// non-tetrahedralized map.
void FillFixtureLightProbes(LightProbes& probes);
void AddFixtureLightProbes(SerializedFileDescription& description, SInt64 localID);
void AddFixtureLightProbeGroup(SerializedFileDescription& description, SInt64 localID, bool enabled);
// A reflection probe as a given version stored it: version 1 stored the
// intensity in linear space (loading converts it to gamma), version 2 as
// it is; the fields are the same.
struct StoredReflectionProbe
{
    int version = 1;
    int type = kReflectionProbeTypeCube;
    int mode = kReflectionProbeModeRealtime;
    int refreshMode = kRefreshViaScripting;
    int timeSlicingMode = kTimeSlicingIndividualFaces;
    int resolution = 64;
    int updateFrequency = 0;
    int importance = 2;
    Vector3f boxSize{4, 6, 8};
    Vector3f boxOffset{1, -1, 0.5f};
    float nearClip = 0.5f;
    float farClip = 50.0f;
    float shadowDistance = 20.0f;
    unsigned int clearFlags = 2;
    ColorRGBAf background{0.25f, 0.5f, 0.75f, 0};
    uint32_t cullingMask = 0x0000FFFFu;
    float intensity = 0.5f;
    float blendDistance = 2.0f;
    bool hdr = false;
    bool boxProjection = true;
    bool renderDynamicObjects = true;
    bool useOcclusionCulling = false;

    static constexpr const char* GetTypeString() { return "ReflectionProbe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(refreshMode, "m_RefreshMode");
        transfer.Transfer(timeSlicingMode, "m_TimeSlicingMode");
        transfer.Transfer(resolution, "m_Resolution");
        transfer.Transfer(updateFrequency, "m_UpdateFrequency");
        transfer.Transfer(importance, "m_Importance");
        Vector3fField size{boxSize}, offset{boxOffset};
        transfer.Transfer(size, "m_BoxSize");
        transfer.Transfer(offset, "m_BoxOffset");
        transfer.Transfer(nearClip, "m_NearClip");
        transfer.Transfer(farClip, "m_FarClip");
        transfer.Transfer(shadowDistance, "m_ShadowDistance");
        transfer.Transfer(clearFlags, "m_ClearFlags");
        LightColorField c{background};
        transfer.Transfer(c, "m_BackGroundColor");
        LightBitField mask{cullingMask};
        transfer.Transfer(mask, "m_CullingMask");
        transfer.Transfer(intensity, "m_IntensityMultiplier");
        transfer.Transfer(blendDistance, "m_BlendDistance");
        transfer.Transfer(hdr, "m_HDR");
        transfer.Transfer(boxProjection, "m_BoxProjection");
        transfer.Transfer(renderDynamicObjects, "m_RenderDynamicObjects");
        transfer.Transfer(useOcclusionCulling, "m_UseOcclusionCulling");
        transfer.Align();
        PPtr<ProbeTextureRef> custom, baked;
        transfer.Transfer(custom, "m_CustomBakedTexture");
        transfer.Transfer(baked, "m_BakedTexture");
    }
};
