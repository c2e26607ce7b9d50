// The sky's ambient probe on the OpenGL core device (EGL, Mesa llvmpipe):
// sky materials drawn into the projection's half-float faces, read back and
// projected, against the integrals SkyReference.h computes from the sky's
// colours: a six-pass sky of one colour per face, a one-pass sky of one
// colour, and a one-pass sky whose colour follows the view direction (which
// a face drawn turned or mirrored would not match).
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Lighting/Tests/SkyReference.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
std::string SkyProgramText(const std::string& fragmentBody)
{
    return "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nout vec3 dir;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; dir = in_POSITION0.xyz; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 330\nin vec3 dir;\nlayout(location = 0) out vec4 SV_Target0;\n"
           "void main() { " +
           fragmentBody + " }\n#endif\n\"";
}

std::string SkyPassText(const std::string& fragmentBody)
{
    const std::string text = SkyProgramText(fragmentBody);
    return "Pass { Cull Off ZWrite Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { " + text + " } } } ";
}

std::string SkyColourBody(const ColorRGBAf& c)
{
    return "SV_Target0 = vec4(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", 1.0);";
}

class MesaSkyboxSHTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Texture,
                                     &RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_LevelGameManager,
                                     &RegisterClass_Light, &RegisterClass_RenderSettings}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        CreateRenderBufferManager();
        g_TestColorSpace = 0;
        MathHooks hooks;
        hooks.playerSettingsColorSpace = &TestPlayerColorSpace;
        hooks.deviceSupportsSRGB = &TestDeviceSupportsSRGB;
        SetMathHooks(hooks);
        ASSERT_TRUE(RenderTexture::IsEnabled());
        ASSERT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf]) << "the faces are half floats on llvmpipe";
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
            if (m_Settings != nullptr)
                DestroySingleObject(m_Settings);
            SetMathHooks(MathHooks());
            CleanupSkyboxMeshes();
            GetRenderBufferManager().Cleanup();
            DestroyRenderBufferManager();
            UninstallHookRows(MeshesHookRows());
            UninstallHookRows(ShadersHookRows());
            ReleaseRenderManager();
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }

    static Velka::Material* MakeSky(const std::string& name, const std::vector<std::string>& fragmentBodies)
    {
        std::string text = "Shader \"" + name + "\" { SubShader { Tags { \"Queue\"=\"Background\" } ";
        for (const std::string& body : fragmentBodies)
            text += SkyPassText(body);
        text += "} }";
        Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        EXPECT_TRUE(shader->IsSupported()) << name;
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        EXPECT_EQ(material->GetPassCount(), int(fragmentBodies.size()));
        return material;
    }
    // Projects the sky in both probes; the device is back on the screen,
    // outside a frame, with the temporary texture returned.
    void Project(Velka::Material* sky, SphericalHarmonicsL2& linear, SphericalHarmonicsL2& gamma)
    {
        ASSERT_TRUE(CalculateSkyboxSH(sky, true, linear));
        ASSERT_TRUE(CalculateSkyboxSH(sky, false, gamma));
        EXPECT_FALSE(m_Device->IsInsideFrame());
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    }
    RenderSettings& Settings() { return RenderSettingsInSlot(m_Settings); }

    RenderSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(MesaSkyboxSHTest, ASixPassSkyMatchesTheIntegralsOfItsFaceColours)
{
    // Pass i draws cube face i: +Z, -Z, +X, -X, +Y, -Y. Fifths of 255 are
    // exact in bytes and within 1e-4 in half floats.
    const ColorRGBAf passColours[6] = {{1.0f, 0.0f, 0.0f, 1}, {0.0f, 1.0f, 0.0f, 1}, {0.0f, 0.0f, 1.0f, 1},
                                       {0.4f, 0.4f, 0.0f, 1}, {0.0f, 0.2f, 0.8f, 1}, {0.2f, 0.0f, 0.6f, 1}};
    std::vector<std::string> bodies;
    for (const ColorRGBAf& c : passColours)
        bodies.push_back(SkyColourBody(c));
    Velka::Material* sky = MakeSky("Test/SixFaceSky", bodies);
    const ColorRGBAf byDirection[6] = {passColours[2], passColours[3], passColours[4], passColours[5], passColours[0], passColours[1]};

    // Half floats in gamma space: the linear probe takes the values to the
    // power 2.2, the gamma probe as they are; in linear space 1 and
    // 0.45454547. A byte target (gamma space here, so no sRGB writes) reads
    // back the same values as bytes.
    const struct
    {
        const char* what;
        int space;
        bool halfFloat;
        double linearExponent, gammaExponent;
    } rows[] = {
        {"half floats, gamma space", 0, true, 2.2, 1.0},
        {"half floats, linear space", 1, true, 1.0, 0.45454547},
        {"bytes, gamma space", 0, false, 2.2, 1.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        g_TestColorSpace = row.space;
        ASSERT_EQ(GetActiveColorSpace(), row.space);
        gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf] = row.halfFloat;
        SphericalHarmonicsL2 linear, gamma;
        Project(sky, linear, gamma);
        gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf] = true;
        ExpectProbeNear(linear, FaceColourReference(byDirection, row.linearExponent), 1e-3f);
        ExpectProbeNear(gamma, FaceColourReference(byDirection, row.gammaExponent), 1e-3f);

        // A scene of skybox ambient with this sky stores both.
        if (!row.halfFloat)
            continue;
        RenderSettings& settings = Settings();
        settings.SetSkyboxMaterial(sky->GetInstanceID());
        settings.SetAmbientMode(RenderSettings::kAmbientSkybox);
        settings.CalculateAmbientProbeFromSkybox();
        g_TestColorSpace = 1;
        ExpectProbeNear(settings.GetAmbientProbe(), linear, 1e-6f);
        g_TestColorSpace = 0;
        ExpectProbeNear(settings.GetAmbientProbe(), gamma, 1e-6f);
    }
}

TEST_F(MesaSkyboxSHTest, ASkyOfOneColourHasOnlyTheConstantTerm)
{
    // A sky of other than six passes is drawn whole for every face: seven
    // passes of which the last covers the others look like that one alone
    // (drawn one pass per face they would not).
    const ColorRGBAf c(0.25f, 0.5f, 0.75f, 1.0f);
    std::vector<std::string> seven;
    for (int p = 0; p < 6; ++p)
        seven.push_back(SkyColourBody(ColorRGBAf(float(p) / 8.0f, 1.0f, 0.0f, 1.0f)));
    seven.push_back(SkyColourBody(c));
    const struct
    {
        const char* name;
        std::vector<std::string> passes;
    } rows[] = {{"Test/OneColourSky", {SkyColourBody(c)}}, {"Test/SevenPassSky", seven}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Velka::Material* sky = MakeSky(row.name, row.passes);
        SphericalHarmonicsL2 linear, gamma;
        Project(sky, linear, gamma);
        const float rgb[3] = {c.r, c.g, c.b};
        for (int ch = 0; ch < 3; ++ch)
        {
            SCOPED_TRACE(ch);
            EXPECT_NEAR(gamma.GetCoefficient(ch, 0), rgb[ch] * 2.0 * std::sqrt(kSkyTestPi) * 0.2820948, 1e-4);
            EXPECT_NEAR(linear.GetCoefficient(ch, 0), std::pow(double(rgb[ch]), 2.2) * 2.0 * std::sqrt(kSkyTestPi) * 0.2820948, 1e-4);
            for (int k = 1; k < 9; ++k)
            {
                EXPECT_LT(std::fabs(gamma.GetCoefficient(ch, k)), 1e-4f) << k;
                EXPECT_LT(std::fabs(linear.GetCoefficient(ch, k)), 1e-4f) << k;
            }
        }
    }
}

TEST_F(MesaSkyboxSHTest, ASkyThatFollowsTheDirectionMatchesItsIntegrals)
{
    // Red, green and blue rise with x, y and z; the blue channel also holds
    // x * y, which only a face drawn the right way round gives.
    Velka::Material* sky = MakeSky("Test/DirectionSky", {"vec3 d = normalize(dir); SV_Target0 = vec4(0.5 + 0.25 * d.x, 0.5 + 0.25 * d.y, "
                                                         "0.5 + 0.25 * d.z + 0.125 * d.x * d.y, 1.0);"});
    SphericalHarmonicsL2 linear, gamma;
    Project(sky, linear, gamma);
    const SphericalHarmonicsL2 reference = SkyReferenceProbe([](int, double x, double y, double z, double rgb[3]) {
        rgb[0] = 0.5 + 0.25 * x;
        rgb[1] = 0.5 + 0.25 * y;
        rgb[2] = 0.5 + 0.25 * z + 0.125 * x * y;
    });
    ExpectProbeNear(gamma, reference, 1e-3f);
    EXPECT_GT(std::fabs(reference.GetCoefficient(2, 4)), 0.01f) << "the x * y term is there to be missed";
}
