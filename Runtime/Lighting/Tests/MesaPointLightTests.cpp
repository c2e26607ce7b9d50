// A point light on the OpenGL core device (EGL, Mesa llvmpipe), end to end:
// a real Light component in front of a lit cube, culled by the camera with
// the lighting library's light steps, ranked per object, set up for the
// additive pass (the light's world-to-light matrix and attenuation texture)
// and drawn; the read-back face is compared with the engine's attenuation,
// 1 / (1 + 25 x) on x = dist² / range², times N·L. On failure the picture is
// written beside the log.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/TestSupport/MesaForwardSceneTest.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "TestSupport/TestImage.h"

namespace
{
constexpr int kPointLightPictureSize = kMesaPictureSize;

// The base pass draws black; the additive pass adds the light as the
// engine's point-light convention reads it: the light coordinate is
// _LightMatrix0 × world position, the attenuation _LightTexture0 at its
// squared length.
std::string PointLitShaderText()
{
    // Transforming the normal by the plain 3x3 part is correct for rotation and uniform scale, and
    // the cube here keeps its default transform. Both passes use this vertex code, so the additive
    // pass lands on the same depths as the base pass.
    const std::string vertex =
        "#ifdef VERTEX\n#version 330\n"
        "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
        "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\nout vec3 worldPos;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * in_NORMAL0;"
        " worldPos = (_Object2World * in_POSITION0).xyz; }\n#endif\n";
    // With a black base, the final colour is the light's contribution alone. The inputs are
    // declared to match the shared vertex stage, though unused.
    const std::string base =
        "\"!!GL3x\n" + vertex +
        "#ifdef FRAGMENT\n#version 330\nin vec3 worldNormal;\nin vec3 worldPos;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0); }\n#endif\n\"";
    // The squared length of lightCoord is used directly as the texture coordinate, so no square
    // root is needed. At range 6 and distance 1.5 it is 2.25 / 36 = 0.0625. The output alpha of 0
    // leaves the target's alpha as it was under additive blending.
    const std::string add =
        "\"!!GL3x\n" + vertex +
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "uniform mat4 _LightMatrix0;\nuniform sampler2D _LightTexture0;\n"
        "in vec3 worldNormal;\nin vec3 worldPos;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { vec3 n = normalize(worldNormal); vec3 l = normalize(_WorldSpaceLightPos0.xyz - worldPos);"
        " vec3 lightCoord = (_LightMatrix0 * vec4(worldPos, 1.0)).xyz;"
        " float atten = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord))).a;"
        " SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(0.0, dot(n, l)) * atten, 0.0); }\n#endif\n\"";
    // Leaves the Program and SubProgram braces open. Each pass appends its own program text and
    // then closes both.
    const std::string vp =
        "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"normal\" Normal Matrix 0 [glstate_matrix_mvp] "
        "Matrix 4 [_Object2World] ";
    // In the additive pass the three vectors take slots 0 to 2, so the light matrix starts at 3.
    // Blend One One adds the light to the base colour, and ZWrite Off leaves the base pass's depth
    // in place.
    return "Shader \"Test/PointLit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off " +
           vp + base + " } } Program \"fp\" { SubProgram \"glcore \" { " + base +
           " } } } "
           "Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Cull Off ZWrite Off Blend One One " +
           vp + add +
           " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] Vector 1 [_LightColor0] Vector 2 [_WorldSpaceLightPos0] "
           "Matrix 3 [_LightMatrix0] SetTexture 0 [_LightTexture0] 2D 0 " +
           add + " } } } } }";
}

// Keeps the device and scene per test and offers static helpers for the cube and the light. The
// helpers return or attach objects and keep no state in the fixture.
class MesaPointLightTest : public MesaForwardSceneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera(MesaSceneClasses({&RegisterClass_GameManager, &RegisterClass_LevelGameManager, &RegisterClass_Light})))
            << "EGL with Mesa must start for this test";
        StartForwardScene();
        // The additive pass samples this texture for its falloff, so a missing one should stop the
        // test here and not show up later as wrong pixels.
        ASSERT_NE(BuiltinTextures::GetAttenuationTexture(), nullptr);
    }
    void TearDown() override
    {
        // A null device means SetUp stopped before the forward scene was started, so there is no
        // scene to stop.
        if (m_Device != nullptr)
            StopForwardScene();
        StopMesaCamera();
    }

    static Shader* MakeShader()
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(PointLitShaderText().c_str()));
        return shader;
    }
    // The assertion inside returns from this helper only; the calling test carries on, with the
    // failure recorded.
    static void AddCube(Shader* shader)
    {
        // The transform is left untouched, so the cube sits at the origin with its front face at z
        // = -1, the plane the test measures on.
        Velka::GameObject* go = CreateGameObject("cube", "Transform", nullptr);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        ASSERT_NE(renderer, nullptr) << error;
        renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        // White, so that the material colour drops out of the expected value.
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(1, 1, 1, 1));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
    }
    static Light* AddPointLight(const Vector3f& position, float range)
    {
        Velka::GameObject* go = CreateGameObject("light", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* light = static_cast<Light*>(AddComponentWithRequirements(*go, CLASS_ID(Light), nullptr, &error));
        // ASSERT macros need a function that returns void, so this one records the failure with
        // EXPECT and returns null for the caller to assert on.
        EXPECT_NE(light, nullptr) << error;
        if (light == nullptr)
            return nullptr;
        light->SetType(kLightPoint);
        light->SetRange(range);
        // Intensity 1 and white make _LightColor0 a factor the expected value can leave out.
        light->SetIntensity(1.0f);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        // A pixel light whatever the quality settings allow.
        light->SetRenderMode(kRenderModeImportant);
        return light;
    }
};

// One cube and one camera serve both ranges. Each round adds a light, draws a frame, checks three
// points on the front face and removes the light again.
TEST_F(MesaPointLightTest, APointLightLightsANearbyFaceWithTheEnginesAttenuation)
{
    Shader* shader = MakeShader();
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->IsSupported());
    AddCube(shader);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    GetRenderManager().SetCurrentCamera(camera);

    // 1.5 units in front of the front face (z = -1), at ranges that reach
    // it; intensity 1, white.
    const Vector3f lightPosition(0, 0, -2.5f);
    // The face centre and two points off to the side and below, so that both the distance and the
    // angle to the light vary.
    const Vector3f probes[] = {Vector3f(0, 0, -1), Vector3f(0.8f, 0, -1), Vector3f(0, -0.6f, -1)};
    // The short range gives a steep falloff and the long one a shallow one: at the face centre the
    // expected bytes are about 100 for range 6 and 224 for range 20.
    for (float range : {6.0f, 20.0f})
    {
        SCOPED_TRACE(range);
        Light* light = AddPointLight(lightPosition, range);
        ASSERT_NE(light, nullptr);
        const std::vector<uint8_t> pixels = Frame(*camera);
        bool failed = false;
        for (const Vector3f& probe : probes)
        {
            bool ok = false;
            const Vector3f screen = camera->WorldToScreenPoint(probe, &ok);
            ASSERT_TRUE(ok);
            // The cast picks the pixel that holds the probe point. The bounds assertion below
            // protects the index into the pixel buffer.
            const int sx = int(screen.x), sy = int(screen.y);
            ASSERT_TRUE(sx >= 0 && sx < kPointLightPictureSize && sy >= 0 && sy < kPointLightPictureSize);
            // Where the pixel's centre meets the face, 9 units from the camera.
            const Vector3f p = camera->ScreenToWorldPoint(Vector3f(float(sx) + 0.5f, float(sy) + 0.5f, 9.0f), &ok);
            ASSERT_TRUE(ok);
            const Vector3f toLight = lightPosition - p;
            // At (0.8, 0, -1) with range 6 the squared distance is 0.64 + 2.25 = 2.89, so x is
            // about 0.0803.
            const float x = SqrMagnitude(toLight) / (range * range);
            // The front face's normal is (0, 0, -1). For the same point the light is 1.7 away and
            // 1.5 of that lies along the normal, so nDotL is about 0.882.
            const float nDotL = std::max(0.0f, Dot(Vector3f(0, 0, -1), Normalize(toLight)));
            // Continuing the example, 0.882 / (1 + 25 x 0.0803) is about 0.293, or byte 75. At
            // range 20 the same point gives about 191.
            const int expected = int(std::lround(std::clamp(nDotL / (1.0f + 25.0f * x), 0.0f, 1.0f) * 255.0f));
            // Rows are stored one after another with four bytes per pixel; the loop below compares
            // the first three and ignores alpha.
            const uint8_t* px = &pixels[(size_t(sy) * kPointLightPictureSize + size_t(sx)) * 4];
            for (int ch = 0; ch < 3; ++ch)
            {
                EXPECT_NEAR(int(px[ch]), expected, 2) << "at " << p.x << "," << p.y << " channel " << ch;
                // Repeats the tolerance of the expectation above. The two must stay equal, or a
                // failure could leave no picture.
                failed |= std::abs(int(px[ch]) - expected) > 2;
            }
        }
        // The range is part of the name, so a failure at 20 does not overwrite the picture from 6.
        if (failed)
            WritePicture("range-" + std::to_string(int(range)), pixels);
        // The light must go before the next round, or both lights would add up in its frame.
        DestroyObjectHighLevel(&light->GetGameObject());
    }
}
} // namespace
