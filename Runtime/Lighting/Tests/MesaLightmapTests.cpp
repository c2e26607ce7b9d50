// A lightmapped plane on the OpenGL core device (EGL, Mesa llvmpipe), end to
// end: the scene's lightmap settings hold one baked lightmap (a horizontal
// gradient), the plane's renderer names it by index, and the forward loop
// binds its keywords, texture and decode values through the lighting
// library's rows. The shader's lightmap variant multiplies the main texel by
// the decoded lightmap; its other variant draws magenta. Every read-back
// plane pixel is compared with texel x decode x lightmap texel. On failure
// the picture is written beside the log.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/TestSupport/MesaForwardSceneTest.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// The plane is 2 x 4 = 8 units wide and the lightmap 8 texels wide, so each texel covers one world
// unit across the plane.
constexpr int kLightmapWidth = 8;
constexpr float kPlaneHalfSize = 4.0f;
// The three channels differ, so a swapped channel shows up as a wrong value. With decode 2 the
// brightest products are 0.9375 red, 0.703 green and 0.469 blue, so nothing saturates and hides an
// error.
const ColorRGBAf kMainTexel(0.5f, 0.75f, 0.25f, 1.0f);

// Lightmap texel i of the gradient, all rows alike.
ColorRGBAf GradientTexel(int i)
{
    // Takes t at the texel's centre, so it runs from 0.0625 at i = 0 to 0.9375 at i = 7 and never
    // reaches 0 or 1. The test calls this same function for its expected values, so the texture
    // and the check cannot drift apart.
    const float t = (float(i) + 0.5f) / float(kLightmapWidth);
    return ColorRGBAf(t, 0.5f * t, 1.0f - t, 1.0f);
}

// Assembles one pass with two keyword variants. Each program text holds both stages behind VERTEX
// and FRAGMENT guards, so the same string goes into the "vp" and the "fp" block. If LIGHTMAP_ON is
// not chosen, magenta's green of 0 misses even the smallest expected green, which is 12.
std::string LightmappedShaderText()
{
    // The second UV set is scaled by velka_LightmapST.xy and then offset by .zw. The test sets (1,
    // 1, 0, 0), so the mesh's own coordinates reach the lightmap unchanged.
    const std::string vertex = "#ifdef VERTEX\n#version 330\n"
                               "uniform mat4 glstate_matrix_mvp;\nuniform vec4 velka_LightmapST;\n"
                               "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nin vec2 in_TEXCOORD1;\nout vec2 uv;\nout vec2 lightmapUV;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0;"
                               " lightmapUV = in_TEXCOORD1 * velka_LightmapST.xy + velka_LightmapST.zw; }\n#endif\n";
    // The escaped quotes at both ends belong to the shader text, where each program is a quoted
    // string. Only the x component of velka_Lightmap_HDR is used, which matches the .r that the
    // test reads from the decode values.
    const std::string lit =
        "\"!!GL3x\n" + vertex +
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform sampler2D velka_Lightmap;\n"
        "uniform vec4 velka_Lightmap_HDR;\nin vec2 uv;\nin vec2 lightmapUV;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { vec3 baked = velka_Lightmap_HDR.x * texture(velka_Lightmap, lightmapUV).rgb;"
        " SV_Target0 = vec4(texture(_MainTex, uv).rgb * baked, 1.0); }\n#endif\n\"";
    // Reads no texture and no decode value, so its fragment block below needs no Vector or
    // SetTexture lines. It keeps the same inputs as the lit variant because both share the vertex
    // stage.
    const std::string unlit = "\"!!GL3x\n" + vertex +
                              "#ifdef FRAGMENT\n#version 330\nin vec2 uv;\nin vec2 lightmapUV;\nlayout(location = 0) out vec4 SV_Target0;\n"
                              "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n\"";
    // The matrix starts at slot 0 and takes four slots, so the vector follows at 4. Both variants
    // use these binds, since their vertex code is the same.
    const std::string binds = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Bind \"texcoord1\" TexCoord1 "
                              "Matrix 0 [glstate_matrix_mvp] Vector 4 [velka_LightmapST] ";
    // The fragment stage numbers its slots separately from the vertex stage, so velka_Lightmap_HDR
    // can sit at 0 there. The main texture takes unit 0 and the lightmap unit 1.
    return "Shader \"Test/Lightmapped\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Keywords { \"LIGHTMAP_ON\" } " +
           binds + lit + " } SubProgram \"glcore \" { Keywords { \"LIGHTMAP_OFF\" } " + binds + unlit +
           " } } Program \"fp\" { SubProgram \"glcore \" { Keywords { \"LIGHTMAP_ON\" } Vector 0 [velka_Lightmap_HDR] "
           "SetTexture 0 [_MainTex] 2D 0 SetTexture 1 [velka_Lightmap] 2D 1 " +
           lit + " } SubProgram \"glcore \" { Keywords { \"LIGHTMAP_OFF\" } " + unlit + " } } } } }";
}

// Adds a LightmapSettings manager to the forward scene. Both tests configure it through
// m_Settings, while the rendering side finds the same object through the manager context.
class MesaLightmapTest : public MesaForwardSceneTest
{
protected:
    // The assertion returns from SetUp when the device does not start. GoogleTest then skips the
    // test body but still runs TearDown, which is why TearDown checks m_Device.
    void SetUp() override
    {
        // The listed classes have to be registered before anything produces them by class ID.
        // LightProbes is here for the second test only.
        ASSERT_TRUE(StartMesaCamera(MesaSceneClasses({&RegisterClass_GameManager, &RegisterClass_LevelGameManager, &RegisterClass_Light,
                                                      &RegisterClass_LightProbes, &RegisterClass_LightmapSettings})))
            << "EGL with Mesa must start for this test";
        StartForwardScene();
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        // From here on the context hands out m_Settings, so changes a test makes before Frame are
        // the ones that frame sees.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        // A null device means the start failed and no forward scene or settings were set up, so
        // only the camera part is stopped. Otherwise the context pointer is cleared first, so that
        // nothing run by StopForwardScene reaches the settings through it.
        if (m_Device != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
            StopForwardScene();
        }
        StopMesaCamera();
    }

    // The callback gets only x, so all rows come out alike. It is a plain function pointer: a
    // lambda passed here must not capture anything.
    static Texture2D* MakeTexture(int width, int height, ColorRGBAf (*texel)(int x))
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(width, height, kTexFormatRGBA32, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                t->SetPixel(0, x, y, texel(x));
        // Nearest filtering keeps each texel a flat block of colour. Blending between neighbours
        // would turn the gradient into a ramp, and the per-texel expected values would no longer
        // hold. Apply comes last so that it covers every pixel set above.
        t->SetFilterMode(kTexFilterNearest);
        t->SetWrapMode(kTexWrapClamp);
        t->Apply(false, false);
        return t;
    }
    MeshRenderer* AddPlane(Texture2D* mainTexture)
    {
        return AddMeshRenderer("plane", MakePlane(kPlaneHalfSize), LightmappedShaderText(), mainTexture);
    }

    // Null until SetUp has started the scene.
    LightmapSettings* m_Settings = nullptr;
};

// Goes from settings to picture: build the textures, store the lightmap in the settings, point the
// plane at it, draw one frame, then map each pixel back to a world position and from there to a
// lightmap texel.
TEST_F(MesaLightmapTest, ABakedLightmapLightsThePlaneByItsDecodedTexels)
{
    // All four texels are equal, so the main texture's UVs cannot affect the result.
    Texture2D* mainTexture = MakeTexture(2, 2, [](int) { return kMainTexel; });
    Texture2D* lightmap = MakeTexture(kLightmapWidth, 2, &GradientTexel);
    // Stored as double-LDR: decoded, a lightmap texel counts twice.
    lightmap->SetUsageMode(TextureUsageMode(1));
    LightmapSettings::LightmapArray lightmaps(1);
    // The settings refer to the texture by instance ID.
    lightmaps[0].m_Lightmap.SetInstanceID(lightmap->GetInstanceID());
    m_Settings->SetLightmaps(lightmaps);
    // The decode value also feeds the expected colours below. Pinning it to 2 stops a wrong value
    // from being used on both sides and cancelling out.
    const float decode = m_Settings->GetLightmapDecodeValues().r;
    ASSERT_EQ(decode, 2.0f);

    MeshRenderer* plane = AddPlane(mainTexture);
    ASSERT_NE(plane, nullptr);
    // Index 0 is the only entry of the array set above.
    plane->SetLightmapIndexInt(0, kStaticLightmap);
    plane->SetLightmapST(Vector4f(1, 1, 0, 0), kStaticLightmap);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    GetRenderManager().SetCurrentCamera(camera);

    const std::vector<uint8_t> pixels = Frame(*camera);
    int checked = 0;
    bool failed = false;
    for (int sy = 0; sy < kMesaPictureSize; ++sy)
        for (int sx = 0; sx < kMesaPictureSize; ++sx)
        {
            bool ok = false;
            // Adding 0.5 takes the pixel's centre. The depth of 10 is the camera's distance to the
            // plane, so p lies on the plane itself.
            const Vector3f p = camera->ScreenToWorldPoint(Vector3f(float(sx) + 0.5f, float(sy) + 0.5f, 10.0f), &ok);
            ASSERT_TRUE(ok);
            // For example p.x = -2.5 gives u = 1.5 / 8 = 0.1875 and texelU = 1.5, the middle of
            // texel 1.
            const float u = (p.x + kPlaneHalfSize) / (2.0f * kPlaneHalfSize);
            const float v = (p.y + kPlaneHalfSize) / (2.0f * kPlaneHalfSize);
            const float texelU = u * float(kLightmapWidth);
            // Inside the plane, away from its edges and from lightmap texel
            // borders, where rasterisation may pick either side.
            if (u < 0.02f || u > 0.98f || v < 0.02f || v > 0.98f || std::fabs(texelU - std::round(texelU)) < 0.1f)
                continue;
            // Truncation picks the right texel because u is between 0.02 and 0.98 here, which
            // keeps texelU between 0.16 and 7.84 and the index within 0 to 7.
            const ColorRGBAf lm = GradientTexel(int(texelU));
            // For texel 0 the lightmap colour is (0.0625, 0.03125, 0.9375), which gives (0.0625,
            // 0.0469, 0.4688) and, as bytes, 16, 12 and 120.
            const float expected[3] = {kMainTexel.r * decode * lm.r, kMainTexel.g * decode * lm.g, kMainTexel.b * decode * lm.b};
            const uint8_t* px = &pixels[(size_t(sy) * kMesaPictureSize + size_t(sx)) * 4];
            for (int ch = 0; ch < 3; ++ch)
            {
                const int want = int(std::lround(std::clamp(expected[ch], 0.0f, 1.0f) * 255.0f));
                // Two steps of slack cover the rounding of both 8-bit textures, the first of them
                // doubled by the decode, and of the written pixel.
                if (std::abs(int(px[ch]) - want) > 2)
                {
                    // Reports only the first wrong channel, since a broken picture would otherwise
                    // add a failure for nearly every pixel.
                    if (!failed)
                        ADD_FAILURE() << "pixel " << sx << "," << sy << " channel " << ch << ": " << int(px[ch]) << ", expected " << want;
                    failed = true;
                }
            }
            ++checked;
        }
    // Without this lower bound, a view that misses the plane would skip every pixel and pass.
    EXPECT_GT(checked, 400);
    if (failed)
        WritePicture("lightmapped-plane", pixels);
}

// The probes get their coefficients, the settings are pointed at them, and a cube that uses probes
// is drawn. The expected harmonics come from a separate interpolation at the cube's centre.
TEST_F(MesaLightmapTest, ACubeLitOnlyByLightProbesShowsTheirInterpolatedHarmonics)
{
    // The eight fixture probes on the corners of (-1, 1)^3: red on the
    // x < 0 side, blue on the x > 0 side, with directional terms.
    auto* probes = static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked));
    FillFixtureLightProbes(*probes);
    probes->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Sized from the probe count so that it holds one entry per probe, in the order of
    // GetPositions.
    std::vector<SphericalHarmonicsL2> baked(size_t(probes->GetProbeCount()));
    for (int i = 0; i < probes->GetProbeCount(); ++i)
    {
        SphericalHarmonicsL2& sh = baked[size_t(i)];
        sh.SetZero();
        const bool red = probes->GetPositions()[i].x < 0.0f;
        // The coefficients lie in three runs of nine: red from 0, green from 9, blue from 18. c
        // points at the red or blue run, so c[1] to c[3] are that channel's linear terms.
        float* c = sh.sh + (red ? 0 : 18);
        c[0] = 0.55f;
        c[1] = red ? 0.15f : -0.1f;
        c[2] = red ? 0.05f : 0.2f;
        c[3] = red ? 0.1f : -0.05f;
        c[4] = 0.05f;
        c[8] = 0.04f;
        // Every probe gets the same constant green, whichever side it is on.
        sh.sh[9] = 0.1f;
    }
    probes->SetBakedCoefficients(baked.data(), int(baked.size()));
    m_Settings->SetLightProbesInstanceID(probes->GetInstanceID());
    // Stops here if the probes have no tetrahedra, as there would be nothing to interpolate in.
    ASSERT_TRUE(m_Settings->HasTetrahedralizedLightProbes());

    Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(FixtureProbeLitShaderText().c_str()));
    ASSERT_TRUE(shader->IsSupported());
    Velka::GameObject* go = CreateGameObject("cube", "Transform", nullptr);
    // Off centre but inside the probe cube. Linear weights along x would give the red side 0.7 and
    // the blue side 0.3, so sh[0] would be about 0.385 and sh[18] about 0.165.
    const Vector3f centre(-0.4f, 0.3f, -0.2f);
    Transform* transform = go->QueryComponentTransform();
    transform->SetLocalPosition(centre);
    // Turning about two axes brings more than one face into view, which the facesSeen check below
    // relies on.
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0.7f, 0.0f)));
    transform->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    VelkaStr error;
    auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
    auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
    material->SetShader(shader);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
    renderer->SetUseLightProbes(true);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // The narrower view makes the half-size cube cover more pixels.
    camera->SetFov(20.0f);
    GetRenderManager().SetCurrentCamera(camera);

    const std::vector<uint8_t> pixels = Frame(*camera);
    // The probe the renderer's bounds centre interpolates, from the first cell.
    SphericalHarmonicsL2 expectedProbe;
    expectedProbe.SetZero();
    // Starts with no known cell. The call writes back the one it found, and the assertion below
    // requires a real one.
    SInt32 cell = -1;
    Vector4f weights;
    probes->GetInterpolatedLightProbe(centre, 1.0f, cell, weights, expectedProbe);
    ASSERT_GE(cell, 0);
    // Both sides' probes take part.
    ASSERT_GT(expectedProbe.sh[0], 0.05f);
    ASSERT_GT(expectedProbe.sh[18], 0.05f);

    bool failed = false;
    int facesSeen = 0;
    ExpectProbeLitFaces(*camera, *transform, Vector3f(0, 0, -10), pixels, expectedProbe, 2, facesSeen, failed);
    // Guards against a pass in which hardly any face was compared.
    EXPECT_GE(facesSeen, 2);
    if (failed)
        WritePicture("probe-lit-cube", pixels);
}
} // namespace
