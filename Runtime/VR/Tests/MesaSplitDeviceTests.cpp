// The split and stereo devices on the OpenGL core device (EGL, Mesa
// llvmpipe), end to end: a directionally lit box drawn by a stereo camera
// through Camera::RenderStereo. The split device's picture holds each eye
// squeezed into its half of the screen; each half matches the camera's own
// picture from half the stereo separation to that side, squeezed the same
// way, within 2. The stereo device renders both eyes into the camera's
// target. On failure the pictures are written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/TestSupport/MesaLitSceneTest.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRHooks.h"
#include "Runtime/VR/VRModule.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Colour × (ambient + light × N·L).
std::string SplitLitShaderText()
{
    const std::string program =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
        "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * in_NORMAL0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 glstate_lightmodel_ambient;\nuniform vec4 _LightColor0;\n"
        "uniform vec4 _WorldSpaceLightPos0;\nin vec3 worldNormal;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { float d = max(0.0, dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz)));"
        " SV_Target0 = vec4(_Color.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * d), 1.0); }\n#endif\n\"";
    return "Shader \"Test/SplitLit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off Program \"vp\" { SubProgram \"glcore \" { "
           "Bind \"vertex\" Vertex Bind \"normal\" Normal Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] " +
           program +
           " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] Vector 1 [glstate_lightmodel_ambient] "
           "Vector 2 [_LightColor0] Vector 3 [_WorldSpaceLightPos0] " +
           program + " } } } } }";
}

bool s_StereoScreen = true;
bool StereoScreen() { return s_StereoScreen; }

class MesaSplitDeviceTest : public MesaLitSceneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                                     &RegisterClass_MeshRenderer, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap,
                                     &RegisterClass_Texture3D, &RegisterClass_RenderTexture, &RegisterClass_GameManager,
                                     &RegisterClass_LevelGameManager, &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings,
                                     &RegisterClass_Light}))
            << "EGL with Mesa must start for this test";
        StartLitScene();
        AddMappedShader(ProbeBlitCopyShaderText());
        // The screen the split device composes onto: an offscreen framebuffer
        // of the picture's size, as in the player's batch mode.
        ASSERT_TRUE(CreateOffscreenFramebuffer(m_Screen, kMesaPictureSize, kMesaPictureSize, 0, false));
        m_Device->SetActiveContext(GraphicsContextKey(GetMasterGraphicsContext()->hglrc));
        m_VRHooks.Edit([](VRHooks& hooks) { hooks.screenStereoscopic = &StereoScreen; });
    }
    void TearDown() override
    {
        DestroyVRDevice();
        if (m_Device != nullptr)
        {
            StopLitScene();
            if (m_Screen.framebuffer != 0)
                DestroyOffscreenFramebuffer(m_Screen);
        }
        StopMesaCamera();
    }

    Camera* BuildScene()
    {
        Shader* lit = AddMappedShader(SplitLitShaderText());
        Mesh* cube = MakeFaceNormalCube();
        Velka::GameObject* box = CreateGameObject("box", "Transform", nullptr);
        box->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(20, 35, 0) * 0.017453292f));
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*box, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        if (renderer == nullptr)
            return nullptr;
        renderer->OnMeshChanged(PPtr<Mesh>(cube));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(lit);
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(0.9f, 0.6f, 0.3f, 1));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);

        Velka::GameObject* sun = CreateGameObject("light", "Transform", nullptr);
        sun->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(50, -30, 0) * 0.017453292f));
        auto* light = static_cast<Light*>(AddComponentWithRequirements(*sun, CLASS_ID(Light), nullptr, &error));
        EXPECT_NE(light, nullptr) << error;
        if (light == nullptr)
            return nullptr;
        light->SetType(kLightDirectional);
        light->SetIntensity(1.0f);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));

        Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(kCameraPosition);
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        if (camera == nullptr)
            return nullptr;
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1));
        camera->SetRenderingPath(1);
        camera->SetStereoSeparation(kSeparation);
        return camera;
    }

    // The picture's surfaces as the target, to read back.
    void BindPicture()
    {
        GfxRenderTargetSetup setup{};
        setup.cubemapFace = -1;
        setup.color[0] = m_Color;
        setup.colorCount = 1;
        setup.depth = m_Depth;
        m_Device->SetRenderTargets(setup);
    }

    // The camera's own picture from the given position.
    std::vector<uint8_t> MonoFrom(Camera& camera, const Vector3f& position)
    {
        camera.GetGameObject().QueryComponentTransform()->SetLocalPosition(position);
        camera.SetTargetBuffers(1, &m_Color, m_Depth);
        m_Device->BeginFrame();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        camera.GetGameObject().QueryComponentTransform()->SetLocalPosition(kCameraPosition);
        // Back to the screen.
        RenderSurfaceHandle backColor, backDepth;
        m_Device->GetBackBufferColorSurface(&backColor);
        m_Device->GetBackBufferDepthSurface(&backDepth);
        camera.SetTargetBuffers(1, &backColor, backDepth);
        return pixels;
    }

    // A picture squeezed to half width, as the composition samples it: each
    // pixel between two of the eye's.
    static std::vector<uint8_t> Squeezed(const std::vector<uint8_t>& pixels)
    {
        const int half = kMesaPictureSize / 2;
        std::vector<uint8_t> out(size_t(half) * kMesaPictureSize * 4);
        for (int y = 0; y < kMesaPictureSize; ++y)
            for (int x = 0; x < half; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const int a = pixels[(size_t(y) * kMesaPictureSize + size_t(2 * x)) * 4 + size_t(c)];
                    const int b = pixels[(size_t(y) * kMesaPictureSize + size_t(2 * x + 1)) * 4 + size_t(c)];
                    out[(size_t(y) * half + size_t(x)) * 4 + size_t(c)] = uint8_t((a + b + 1) / 2);
                }
        return out;
    }

    // The worst colour-channel difference of two whole pictures.
    static int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int worst = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (i % 4 != 3)
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    // The worst channel difference between a half of the picture and the
    // expected half picture.
    static int HalfDifference(const std::vector<uint8_t>& picture, int firstColumn, const std::vector<uint8_t>& half)
    {
        const int width = kMesaPictureSize / 2;
        int worst = 0;
        for (int y = 0; y < kMesaPictureSize; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    worst =
                        std::max(worst, std::abs(int(picture[(size_t(y) * kMesaPictureSize + size_t(firstColumn + x)) * 4 + size_t(c)]) -
                                                 int(half[(size_t(y) * width + size_t(x)) * 4 + size_t(c)])));
        return worst;
    }

    static constexpr Vector3f kCameraPosition{0, 0, -3};
    // Small enough that the culling frustum's near plane stays in front.
    static constexpr float kSeparation = 0.25f;
    OffscreenFramebuffer m_Screen;
    HookOverride<&GetVRHooks, &SetVRHooks> m_VRHooks;
};
} // namespace

TEST_F(MesaSplitDeviceTest, EachHalfOfTheSplitPictureIsItsEyesViewOfTheLitScene)
{
    Camera* camera = BuildScene();
    ASSERT_NE(camera, nullptr);
    // The left eye sits half the separation to the camera's left.
    const std::vector<uint8_t> left = MonoFrom(*camera, kCameraPosition - Vector3f(kSeparation * 0.5f, 0, 0));
    const std::vector<uint8_t> right = MonoFrom(*camera, kCameraPosition + Vector3f(kSeparation * 0.5f, 0, 0));
    ASSERT_GT(WorstDifference(left, right), 20) << "the eyes must see the box differently";

    CreateVRDevice(kVRDeviceSplit);
    IVRDevice* vr = GetIVRDevice();
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->IsActive());
    ASSERT_TRUE(camera->GetStereoEnabled());
    m_Device->BeginFrame();
    vr->BeginFrame();
    camera->RenderStereo(kRenderFlagSetRenderTarget);
    vr->EndFrame();
    const std::vector<uint8_t> split = ReadBack();
    m_Device->EndFrame();

    const int leftDifference = HalfDifference(split, 0, Squeezed(left));
    const int rightDifference = HalfDifference(split, kMesaPictureSize / 2, Squeezed(right));
    EXPECT_LE(leftDifference, 2);
    EXPECT_LE(rightDifference, 2);
    if (leftDifference > 2 || rightDifference > 2)
    {
        WritePicture("vr-split", split);
        WritePicture("vr-split-left-eye", left);
        WritePicture("vr-split-right-eye", right);
    }
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0) << "both eye textures go back to the pool";
}

// Without a stereoscopic back buffer both eyes land on the camera's one
// target: a camera for both eyes leaves the right eye's picture, drawn
// last, and a camera for the left eye only leaves the left eye's.
TEST_F(MesaSplitDeviceTest, TheStereoDeviceRendersEachEyeWithItsOwnView)
{
    Camera* camera = BuildScene();
    ASSERT_NE(camera, nullptr);
    const std::vector<uint8_t> left = MonoFrom(*camera, kCameraPosition - Vector3f(kSeparation * 0.5f, 0, 0));
    const std::vector<uint8_t> right = MonoFrom(*camera, kCameraPosition + Vector3f(kSeparation * 0.5f, 0, 0));
    CreateVRDevice(kVRDeviceStereo);
    ASSERT_TRUE(GetIVRDevice()->IsActive());
    ASSERT_GT(WorstDifference(left, right), 20) << "the eyes must see the box differently";
    const struct
    {
        int targetEye;
        const std::vector<uint8_t>& expected;
        const char* name;
    } cases[] = {{3, right, "vr-stereo-both"}, {1, left, "vr-stereo-left"}};
    for (const auto& c : cases)
    {
        camera->SetTargetEye(c.targetEye);
        m_Device->BeginFrame();
        camera->RenderStereo(kRenderFlagSetRenderTarget);
        RenderTexture::SetActive(nullptr);
        const std::vector<uint8_t> picture = ReadBack();
        m_Device->EndFrame();
        const int worst = WorstDifference(picture, c.expected);
        EXPECT_LE(worst, 2) << c.name;
        if (worst > 2)
            WritePicture(c.name, picture);
    }
}
