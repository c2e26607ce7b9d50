// Reflection probes reach the pixels on the OpenGL core device (EGL, Mesa
// llvmpipe): two cubes drawn by a camera with the lighting library's rows,
// each sampling its two probe cubes weighted by the blend the forward loop
// bound for it. The left cube lies inside a baked probe (its colour, weight
// 1); half of the right cube lies inside another probe with usage 2 (half
// that probe's colour, half the default reflection's black).
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSceneTest.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Both probe cubes weighted by the bound blend (w of each slot's box minimum).
std::string ProbeSamplingShaderText()
{
    // The same GLSL text goes into both the vertex and the fragment program, and the VERTEX and
    // FRAGMENT blocks separate the stages. The inner quotes are part of the value because the text
    // is embedded as a string in the shader source. The sampling direction is a constant, so the
    // colour does not depend on normals or view and differs between the cubes just through the
    // bound textures and weights.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform samplerCube velka_SpecCube0;\nuniform samplerCube velka_SpecCube1;\n"
                             "uniform vec4 velka_SpecCube0_BoxMin;\nuniform vec4 velka_SpecCube1_BoxMin;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { vec3 d = vec3(0.0, 0.0, -1.0); SV_Target0 = vec4(texture(velka_SpecCube0, d).rgb * "
                             "velka_SpecCube0_BoxMin.w + texture(velka_SpecCube1, d).rgb * velka_SpecCube1_BoxMin.w, 1.0); }\n#endif\n\"";
    // Names in the Bind, Vector and SetTexture entries must match the GLSL uniforms above, so a
    // rename has to be made in both places. Cull Off makes the result independent of the mesh's
    // winding.
    return "Shader \"Test/ProbeSampling\" { SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text +
           " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [velka_SpecCube0_BoxMin] Vector 1 [velka_SpecCube1_BoxMin] "
           "SetTexture 0 [velka_SpecCube0] CUBE 0 SetTexture 1 [velka_SpecCube1] CUBE 1 " +
           text + " } } } } }";
}

class MesaReflectionProbeSelectionTest : public MesaSceneTest
{
protected:
    void SetUp() override
    {
        // A failed assertion returns from SetUp here, before any of the state below exists.
        // TearDown still runs in that case, which is why it checks the device first.
        ASSERT_TRUE(StartMesaCamera(
            MesaSceneClasses({&RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_LevelGameManager,
                              &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_ReflectionProbe})))
            << "EGL with Mesa must start for this test";
        InitBuiltinShaderKeywords();
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        CreateRenderBufferManager();
        CreateReflectionProbes();
        // These copies are taken before the camera and lighting rows go in, so they hold the hook
        // groups as they stood after StartMesaCamera. Taken any later, TearDown would restore the
        // rows this test installed.
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        m_SavedCulling = GetCameraHooks().culling;
        InstallHookRows(CameraHookRows());
        InstallHookRows(LightingHookRows());
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, m_Mapper);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp. Without a device none of
        // the globals below were created, so just the camera stop runs.
        if (m_Device != nullptr)
        {
            UninstallHookRows(LightingHookRows());
            UninstallHookRows(CameraHookRows());
            // The saved groups go back after the rows are uninstalled, which makes them the last
            // values written to the hooks.
            SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
            SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
            SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
            UninstallTextureHooks();
            UninstallHookRows(MeshesHookRows());
            UninstallHookRows(ShadersHookRows());
            SetManagerPtrInContext(4, nullptr);
            RenderTexture::SetActive(nullptr);
            ReleaseRenderManager();
            DestroyRendererScene();
            ResetScene();
            // The probe manager is destroyed after ResetScene, so it still exists while the scene
            // holding the probe components is cleared.
            DestroyReflectionProbes();
            GetRenderBufferManager().Cleanup();
            DestroyRenderBufferManager();
            Texture::CleanupClass();
            RenderTexture::ClearActiveTable();
            CleanupShaderGlobals();
            gDefaultPassContext.Destroy(&gDefaultPassContext);
            Shader::CleanupErrorShader();
        }
        StopMesaCamera();
    }

    // Gives all 16 texels of all six faces the same colour, so neither the sampled direction nor
    // filtering can change the result. The colours used here are whole 8-bit steps, for example
    // 0.8 is 204 and 0.6 is 153, so storing them as RGBA32 loses nothing.
    static Cubemap* SolidCube(const ColorRGBAf& color)
    {
        auto* cube = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
        cube->Reset();
        EXPECT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
        const std::vector<ColorRGBAf> texels(16, color);
        for (int face = 0; face < 6; ++face)
            cube->SetPixels(0, 0, 4, 4, 16, texels.data(), 0, face);
        cube->Apply(false, false);
        return cube;
    }
    // Does not rebuild the manager's arrays; the test does that once after its last probe. Returns
    // null on failure because GoogleTest's ASSERT macros work just in void functions, so the
    // caller does the asserting.
    static ReflectionProbe* BakedProbe(const Vector3f& position, const Vector3f& size, Cubemap* texture)
    {
        Velka::GameObject* go = CreateGameObject("probe", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
        EXPECT_NE(probe, nullptr) << error.c_str();
        if (probe == nullptr)
            return nullptr;
        // The size is the full edge length, not the half extent: 3.8 around x = -1.5 spans -3.4 to
        // 0.4, just short of the right cube's edge at 0.5.
        probe->SetSize(size);
        probe->SetBakedTexture(texture);
        return probe;
    }
    // The mesh reaches 1 unit from its centre on each axis, so a cube placed at x = 1.5 covers 0.5
    // to 2.5. Each cube gets a material of its own, and both share the shader.
    static MeshRenderer* AddCube(Shader* shader, const Vector3f& position, int usage)
    {
        Velka::GameObject* go = CreateGameObject("cube", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        if (renderer == nullptr)
            return nullptr;
        renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        // The slot count comes first so that material index 0 exists when it is assigned.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        renderer->SetReflectionProbeUsage(usage);
        return renderer;
    }

    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
    CameraCullingHooks m_SavedCulling;
    ScriptMapper* m_Mapper = nullptr;
};

// The left cube has usage 1 and a probe around all of it, so slot 0 weighs 1. The right cube has
// usage 2 and its probe covers 1 of its 2 units in x and all of y and z, so slot 0 weighs 0.5 and
// the default reflection takes the other 0.5.
TEST_F(MesaReflectionProbeSelectionTest, EachCubeShowsItsProbesWeightedByItsBlend)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(ProbeSamplingShaderText().c_str()));
    // Stops before drawing if the shader cannot run, so that a colour mismatch further down points
    // at probe selection or binding.
    ASSERT_TRUE(shader->IsSupported());
    const ColorRGBAf leftColor(0.8f, 0.4f, 0.2f, 1), rightColor(0.2f, 0.6f, 1.0f, 1);
    // The left probe holds all of the left cube and stops short of the right
    // one (a box touching it would count); the right probe holds the right
    // cube's right half (x 1.5 .. 2.5 of 0.5 .. 2.5).
    ASSERT_NE(BakedProbe(Vector3f(-1.5f, 0, 0), Vector3f(3.8f, 4, 4), SolidCube(leftColor)), nullptr);
    ASSERT_NE(BakedProbe(Vector3f(2.5f, 0, 0), Vector3f(2, 4, 4), SolidCube(rightColor)), nullptr);
    // Selection reads the manager's arrays, so they are rebuilt once both probes have their final
    // position, size and texture, and before the frame is drawn.
    GetReflectionProbes().RebuildArrays();
    ASSERT_NE(AddCube(shader, Vector3f(-1.5f, 0, 0), 1), nullptr);
    ASSERT_NE(AddCube(shader, Vector3f(1.5f, 0, 0), 2), nullptr);
    Camera* camera = MakeCamera(Vector3f(0, 0, -10), Quaternionf::identity(), ColorRGBAf(0, 0, 1, 1));
    ASSERT_NE(camera, nullptr);

    const std::vector<uint8_t> pixels = Frame(*camera);

    struct Probe
    {
        const char* what;
        Vector3f world;
        ColorRGBAf expected;
    };
    // Each point is the centre of the face at z = -1, which looks towards the camera at z = -10.
    // Being far from the cube's edges, it tolerates truncation to whole pixels.
    const Probe probes[] = {
        {"left cube, its probe alone", Vector3f(-1.5f, 0, -1), leftColor},
        {"right cube, half its probe and half black", Vector3f(1.5f, 0, -1),
         ColorRGBAf(rightColor.r * 0.5f, rightColor.g * 0.5f, rightColor.b * 0.5f, 1)},
    };
    bool failed = false;
    for (const Probe& p : probes)
    {
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(p.world, &ok);
        ASSERT_TRUE(ok) << p.what;
        const int x = int(screen.x), y = int(screen.y);
        ASSERT_TRUE(x >= 0 && x < kMesaPictureSize && y >= 0 && y < kMesaPictureSize) << p.what;
        // Four bytes per pixel, with rows indexed directly by screen y and no flip.
        const uint8_t* px = &pixels[(size_t(y) * kMesaPictureSize + size_t(x)) * 4];
        const float expected[3] = {p.expected.r, p.expected.g, p.expected.b};
        for (int c = 0; c < 3; ++c)
        {
            // The right cube's halved colour gives 25.5, 76.5 and 127.5, which round to 26, 77 and
            // 128. The tolerance of 2 absorbs rounding on the device.
            const int want = int(std::lround(expected[c] * 255.0f));
            EXPECT_NEAR(int(px[c]), want, 2) << p.what << " channel " << c;
            // Uses the same limit as the EXPECT_NEAR above; the two must change together, or a
            // failing run could end without its picture.
            failed |= std::abs(int(px[c]) - want) > 2;
        }
    }
    if (failed)
        WritePicture("probes", pixels);
}
} // namespace
