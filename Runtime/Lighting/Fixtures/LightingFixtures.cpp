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

// One colour, no lighting.
std::string ProbeUnlitShaderText()
{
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
    const std::string text =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec3 dir;\n"
        "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); dir = in_TEXCOORD0.xyz; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform samplerCube _TexA;\nuniform samplerCube _TexB;\nuniform float _value;\n"
        "uniform float _Level;\nin vec3 dir;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = mix(textureLod(_TexA, dir, _Level), textureLod(_TexB, dir, _Level), _value); }\n#endif\n\"";
    const std::string bindings = "SetTexture 0 [_TexA] CUBE 0 SetTexture 1 [_TexB] CUBE 1 Float 0 [_value] Float 1 [_Level]";
    return "Shader \"Hidden/CubeBlend\" { Properties { _TexA (\"A\", Cube) = \"\" {} _TexB (\"B\", Cube) = \"\" {} _value (\"Value\", "
           "Float) = 0 _Level (\"Level\", Float) = 0 } SubShader { Pass { ZTest Always ZWrite Off Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " +
           bindings + " " + text + " } } Program \"fp\" { SubProgram \"glcore \" { " + bindings + " " + text + " } } } } }";
}
