// Lights' shadows on the OpenGL core device (EGL, Mesa
// llvmpipe), end to end: a real shadowed Light over a box and a plane,
// culled by the camera with the lighting library's light and shadow steps,
// the shadow map rendered, collected into the screen-space mask and read by
// the plane's lit pass. Probe points on the plane, at least six pixels from
// the computed outline of the box's shadow (its corners moved along the
// light onto the plane) and from the box's own outline, read the ambient
// colour inside and the lit colour outside; on failure the picture is
// written beside the log. A spot light's depth map and a point light's
// cube of distances are read the same way in the additive pass. Also the
// camera's cache of the light's map.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredLights.h"
#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/Fixtures/LightVolumeMeshFixtures.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows/ShadowMask.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/TestSupport/MesaLitSceneTest.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace
{
// A 2 x 2 x 4 box a little above the plane, lit from 30 degrees above the
// horizon: its shadow reaches far enough beside it for probes six pixels
// away from every outline on the small picture.
constexpr float kShadowPlaneHeight = -1.5f;
constexpr float kShadowCubeSize[3] = {2.0f, 2.0f, 4.0f};

Vector4f ShadowTestBuiltin(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVector(index) : Vector4f(0, 0, 0, 0);
}

// Colour × (ambient + light × N·L × the mask's attenuation); the plain
// variant without the mask.
std::string ShadowedLitShaderText()
{
    const auto program = [](bool screen) {
        return std::string("\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
                           "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
                           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * in_NORMAL0; "
                           "}\n#endif\n#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 glstate_lightmodel_ambient;\n"
                           "uniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n") +
               (screen ? "uniform sampler2D _ShadowMapTexture;\nuniform vec4 _ScreenParams;\n" : "") +
               "in vec3 worldNormal;\nlayout(location = 0) out vec4 SV_Target0;\n"
               "void main() { float d = max(0.0, dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz))); " +
               (screen ? "float a = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;" : "float a = 1.0;") +
               " SV_Target0 = vec4(_Color.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * d * a), 1.0); }\n#endif\n\"";
    };
    const std::string vertex = " Bind \"vertex\" Vertex Bind \"normal\" Normal Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] ";
    const std::string fragment = " Vector 0 [_Color] Vector 1 [glstate_lightmodel_ambient] Vector 2 [_LightColor0] "
                                 "Vector 3 [_WorldSpaceLightPos0] ";
    const std::string caster = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                               "#ifdef FRAGMENT\n#version 330\nlayout(location = 0) out vec4 SV_Target0;\n"
                               "void main() { SV_Target0 = vec4(0.0); }\n#endif\n\"";
    return "Shader \"Test/ShadowedLit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off Program \"vp\" { SubProgram \"glcore \" { Keywords { \"SHADOWS_OFF\" }" +
           vertex + program(false) + " } SubProgram \"glcore \" { Keywords { \"SHADOWS_SCREEN\" }" + vertex + program(true) +
           " } } Program \"fp\" { SubProgram \"glcore \" { Keywords { \"SHADOWS_OFF\" }" + fragment + program(false) +
           " } SubProgram \"glcore \" { Keywords { \"SHADOWS_SCREEN\" }" + fragment +
           "Vector 4 [_ScreenParams] SetTexture 0 [_ShadowMapTexture] 2D 0 " + program(true) +
           " } } } Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex "
           "Matrix 0 [glstate_matrix_mvp] " +
           caster + " } } Program \"fp\" { SubProgram \"glcore \" { " + caster + " } } } } }";
}

// A spot or point light's shadow is read in the additive pass: ambient in
// the base pass, then half the light's colour times the shadow's attenuation,
// so that the expected colours need no model of the light's falloff. The
// casters write the distance to the light for cube maps.
std::string LocalLightShadowShaderText()
{
    const std::string vertexText =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
        "in vec4 in_POSITION0;\nout vec3 worldPos;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = (_Object2World * in_POSITION0).xyz; "
        "}\n#endif\n";
    const auto fragment = [&](const std::string& declarations, const std::string& body) {
        return vertexText + "#ifdef FRAGMENT\n#version 330\n" + declarations +
               "in vec3 worldPos;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main() { " + body + " }\n#endif\n\"";
    };
    const std::string vertex = " Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] ";
    const std::string base = fragment("uniform vec4 _Color;\nuniform vec4 glstate_lightmodel_ambient;\n",
                                      "SV_Target0 = vec4(_Color.rgb * glstate_lightmodel_ambient.rgb, 1.0);");
    const std::string addDeclarations = "uniform vec4 _Color;\nuniform vec4 _LightColor0;\n";
    const std::string addOff = fragment(addDeclarations, "SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * 0.5, 1.0);");
    const std::string addDepth = fragment(addDeclarations + "uniform mat4 _World2Shadow;\nuniform sampler2DShadow _ShadowMapTexture;\n",
                                          "float a = textureProj(_ShadowMapTexture, _World2Shadow * vec4(worldPos, 1.0)); "
                                          "SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * 0.5 * a, 1.0);");
    const std::string addCube =
        fragment(addDeclarations + "uniform vec4 _LightPositionRange;\nuniform samplerCube _ShadowMapTexture;\n",
                 "vec3 v = worldPos - _LightPositionRange.xyz; "
                 "float a = texture(_ShadowMapTexture, v).r < length(v) * _LightPositionRange.w * 0.97 ? 0.0 : 1.0; "
                 "SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * 0.5 * a, 1.0);");
    const std::string casterDepth = fragment("", "SV_Target0 = vec4(0.0);");
    const std::string casterCube = fragment("uniform vec4 _LightPositionRange;\n",
                                            "SV_Target0 = vec4(length(worldPos - _LightPositionRange.xyz) * _LightPositionRange.w);");
    const std::string addFragment = " Vector 0 [_Color] Vector 1 [_LightColor0] ";
    return "Shader \"Test/LocalLightShadow\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off Program \"vp\" { SubProgram \"glcore \" {" +
           vertex + base + " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] Vector 1 [glstate_lightmodel_ambient] " +
           base +
           " } } } Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Cull Off ZWrite Off Blend One One Program \"vp\" { "
           "SubProgram \"glcore \" { Keywords { \"SHADOWS_OFF\" }" +
           vertex + addOff + " } SubProgram \"glcore \" { Keywords { \"SHADOWS_DEPTH\" }" + vertex + addDepth +
           " } SubProgram \"glcore \" { Keywords { \"SHADOWS_CUBE\" }" + vertex + addCube +
           " } } Program \"fp\" { SubProgram \"glcore \" { Keywords { \"SHADOWS_OFF\" }" + addFragment + addOff +
           " } SubProgram \"glcore \" { Keywords { \"SHADOWS_DEPTH\" }" + addFragment +
           "Matrix 2 [_World2Shadow] SetTexture 0 [_ShadowMapTexture] 2D 0 " + addDepth +
           " } SubProgram \"glcore \" { Keywords { \"SHADOWS_CUBE\" }" + addFragment +
           "Vector 6 [_LightPositionRange] SetTexture 0 [_ShadowMapTexture] CUBE 0 " + addCube +
           " } } } Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off Program \"vp\" { "
           "SubProgram \"glcore \" { Keywords { \"SHADOWS_DEPTH\" }" +
           vertex + casterDepth + " } SubProgram \"glcore \" { Keywords { \"SHADOWS_CUBE\" }" + vertex + casterCube +
           " } } Program \"fp\" { SubProgram \"glcore \" { Keywords { \"SHADOWS_DEPTH\" } " + casterDepth +
           " } SubProgram \"glcore \" { Keywords { \"SHADOWS_CUBE\" } Vector 0 [_LightPositionRange] " + casterCube + " } } } } }";
}

Mesh* MakeShadowPlaneMesh(float half)
{
    const float y = kShadowPlaneHeight;
    const Vector3f positions[4] = {Vector3f(-half, y, -half), Vector3f(half, y, -half), Vector3f(half, y, half), Vector3f(-half, y, half)};
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

using ScreenPoint = std::array<double, 2>;
double ShadowCross(const ScreenPoint& o, const ScreenPoint& a, const ScreenPoint& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}
std::vector<ScreenPoint> ShadowOutline(std::vector<ScreenPoint> points)
{
    std::sort(points.begin(), points.end());
    std::vector<ScreenPoint> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && ShadowCross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && ShadowCross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}
// Distance to the outline, negative inside.
double SignedOutlineDistance(const ScreenPoint& p, const std::vector<ScreenPoint>& hull)
{
    double nearest = 1e30;
    bool inside = true;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const ScreenPoint& a = hull[i];
        const ScreenPoint& b = hull[(i + 1) % hull.size()];
        inside = inside && ShadowCross(a, b, p) > 0;
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
    }
    return inside ? -nearest : nearest;
}

class MesaShadowTest : public MesaLitSceneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            StartMesaCamera(MesaSceneClasses({&RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_LevelGameManager,
                                              &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_Light})))
            << "EGL with Mesa must start for this test";
        StartLitScene();
        QualitySetting& level = QualitySettingsTestAccess::Current(*m_Quality);
        level.shadows = 1;
        level.shadowCascades = 1;
        level.shadowDistance = 40.0f;
        level.shadowResolution = 2;
        for (const ShaderAssetFixture& asset : MakeScreenSpaceShadowShaderAssets())
            AddMappedShader(asset.text);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            StopLitScene();
        StopMesaCamera();
    }

    // Probes on the picture at least six pixels from the box's outline and from
    // the shadow's, up to 24 pixels outside the shadow (farther up the picture
    // leaves the plane): the shadowed colour inside, the lit one beside it,
    // within 2. The picture is written out on failure.
    static void ExpectShadowProbes(const std::vector<uint8_t>& pixels, const std::vector<ScreenPoint>& shadow,
                                   const std::vector<ScreenPoint>& boxOutline, const Vector3f& shadowedColor, const Vector3f& litColor,
                                   const char* pictureName)
    {
        int inside = 0, outside = 0;
        bool failed = false;
        for (int py = 1; py < kMesaPictureSize - 1 && !failed; ++py)
            for (int px = 1; px < kMesaPictureSize - 1 && !failed; ++px)
            {
                const ScreenPoint at{px + 0.5, py + 0.5};
                if (SignedOutlineDistance(at, boxOutline) < 6.0)
                    continue;
                const double d = SignedOutlineDistance(at, shadow);
                if ((d > -6.0 && d < 6.0) || d > 24.0)
                    continue;
                const bool inShadow = d < 0;
                (inShadow ? inside : outside) += 1;
                const uint8_t* pixel = &pixels[(size_t(py) * kMesaPictureSize + size_t(px)) * 4];
                const Vector3f& expected = inShadow ? shadowedColor : litColor;
                for (int c = 0; c < 3 && !failed; ++c)
                {
                    const int want = int(std::fmin(std::fmax(expected[c], 0.0f), 1.0f) * 255.0f + 0.5f);
                    if (std::abs(int(pixel[c]) - want) > 2)
                    {
                        ADD_FAILURE() << (inShadow ? "in the shadow" : "beside the shadow") << " at " << px << "," << py << " channel " << c
                                      << ": " << int(pixel[c]) << ", expected " << want;
                        failed = true;
                    }
                }
            }
        EXPECT_GE(inside, 6);
        EXPECT_GE(outside, 6);
        if (failed)
            WritePicture(pictureName, pixels);
    }
    // The box's outline on the screen and that of its shadow: the box's
    // corners moved onto the plane by the function.
    template<class ToGround>
    static void BoxAndShadowOutlines(const Camera& camera, ToGround toGround, std::vector<ScreenPoint>& box,
                                     std::vector<ScreenPoint>& shadow)
    {
        std::vector<ScreenPoint> shadowCorners, boxCorners;
        for (int i = 0; i < 8; ++i)
        {
            const Vector3f corner((i & 1) ? 0.5f * kShadowCubeSize[0] : -0.5f * kShadowCubeSize[0],
                                  (i & 2) ? 0.5f * kShadowCubeSize[1] : -0.5f * kShadowCubeSize[1],
                                  (i & 4) ? 0.5f * kShadowCubeSize[2] : -0.5f * kShadowCubeSize[2]);
            bool ok = false;
            const Vector3f onBox = camera.WorldToScreenPoint(corner, &ok);
            boxCorners.push_back({onBox.x, onBox.y});
            const Vector3f onGround = camera.WorldToScreenPoint(toGround(corner), &ok);
            shadowCorners.push_back({onGround.x, onGround.y});
        }
        box = ShadowOutline(boxCorners);
        shadow = ShadowOutline(shadowCorners);
    }
    static MeshRenderer* AddRenderer(Shader* shader, Mesh* mesh, const ColorRGBAf& color)
    {
        Velka::GameObject* go = CreateGameObject("shape", "Transform", nullptr);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        if (renderer == nullptr)
            return nullptr;
        renderer->OnMeshChanged(PPtr<Mesh>(mesh));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        material->SetColor(Corvex::FastPropertyName("_Color"), color);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        return renderer;
    }
    // From the side of the shadow, 60 degrees down, looking at its middle.
    Camera* MakeCamera()
    {
        return MesaSceneTest::MakeCamera(Vector3f(2.5f, 8.03f, -5.5f), EulerToQuaternion(Vector3f(60, 0, 0) * 0.017453292f));
    }
    static Light* AddShadowedLight(int type, const Vector3f& position, const Vector3f& euler)
    {
        Velka::GameObject* go = CreateGameObject("light", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        go->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(euler * 0.017453292f));
        VelkaStr error;
        auto* light = static_cast<Light*>(AddComponentWithRequirements(*go, CLASS_ID(Light), nullptr, &error));
        EXPECT_NE(light, nullptr) << error;
        if (light == nullptr)
            return nullptr;
        light->SetType(type);
        light->SetIntensity(1.0f);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        light->SetRange(30.0f);
        light->SetSpotAngle(90.0f);
        light->SetShadows(1);
        return light;
    }
    // A frame begun and the camera culled and set up, for tests that then
    // draw it one loop at a time.
    void BeginCameraFrame(Camera& camera, CullResults& results)
    {
        m_Device->BeginFrame();
        camera.Cull(results);
        camera.UpdateDepthTextures(results);
        camera.SetupRender(GetDefaultPassContext(), kRenderFlagSetRenderTarget);
    }

    // The plane (receiving, not casting) and the box over it (casting, not
    // receiving), drawn with the shader.
    bool BuildPlaneAndBox(const std::string& shaderText)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(shaderText.c_str()));
        MeshRenderer* plane = AddRenderer(shader, MakeShadowPlaneMesh(20.0f), ColorRGBAf(1, 1, 1, 1));
        MeshRenderer* cube = AddRenderer(shader, MakeFaceNormalCube(), ColorRGBAf(1, 1, 1, 1));
        if (plane == nullptr || cube == nullptr)
            return false;
        plane->SetShadowCastingMode(kShadowCastingOff);
        cube->SetReceiveShadows(false);
        // The cube mesh spans -1..1: the scale is half the box's size.
        cube->GetGameObject().QueryComponentTransform()->SetLocalScale(
            Vector3f(kShadowCubeSize[0], kShadowCubeSize[1], kShadowCubeSize[2]) * 0.5f);
        return true;
    }
    // With the shadowed sun.
    Light* BuildScene()
    {
        return BuildPlaneAndBox(ShadowedLitShaderText()) ? AddShadowedLight(kLightDirectional, Vector3f(0, 0, 0), kSunEuler) : nullptr;
    }
    // With a shadowed spot or point light up and to the side (-x) of the box,
    // aimed 41 degrees down at the middle of the shadow, which it throws
    // towards +x as the sun does.
    Light* BuildLocalLightScene(int type)
    {
        return BuildPlaneAndBox(LocalLightShadowShaderText()) ? AddShadowedLight(type, kLampPosition, Vector3f(40.9f, 90, 0)) : nullptr;
    }

    static constexpr Vector3f kLampPosition{-5, 5, 0};
    static constexpr Vector3f kSunEuler{30, 90, 0};
};
} // namespace

TEST_F(MesaShadowTest, ACubesShadowOnThePlaneShowsOnlyTheAmbientLight)
{
    ASSERT_NE(BuildScene(), nullptr);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    const std::vector<uint8_t> pixels = Frame(*camera);

    // The outline of the shadow and of the box on the screen.
    const Vector3f towardsGround = RotateVectorByQuat(EulerToQuaternion(kSunEuler * 0.017453292f), Vector3f(0, 0, 1));
    std::vector<ScreenPoint> cubeOutline, shadow;
    BoxAndShadowOutlines(
        *camera, [&](const Vector3f& corner) { return corner + towardsGround * ((kShadowPlaneHeight - corner.y) / towardsGround.y); },
        cubeOutline, shadow);
    // The light values the frame drew with: the colours the plane must show.
    const Vector4f ambient = ShadowTestBuiltin("glstate_lightmodel_ambient");
    const Vector4f lightColor = ShadowTestBuiltin("_LightColor0");
    const Vector4f toLight = ShadowTestBuiltin("_WorldSpaceLightPos0");
    const float diffuse = std::max(0.0f, toLight.y / Magnitude(Vector3f(toLight.x, toLight.y, toLight.z)));
    EXPECT_GT(diffuse * lightColor.x, 0.3f) << "the plane must be visibly lit";
    Vector3f shadowed, lit;
    for (int c = 0; c < 3; ++c)
    {
        shadowed[c] = ambient[c];
        lit[c] = ambient[c] + lightColor[c] * diffuse;
    }
    ExpectShadowProbes(pixels, shadow, cubeOutline, shadowed, lit, "shadow");
}

// Random scenes (seeded) of boxes over the plane under the sun, some
// receiving, the plane receiving or not, seen from random places: the
// collection bounded to the receivers' screen rectangle gives the picture of
// the collection over the whole mask, and the rectangle leaves pixels out in
// most scenes.
TEST_F(MesaShadowTest, TheCollectionBoundToTheReceiversDrawsTheWholeMasksPicture)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(ShadowedLitShaderText().c_str()));
    MeshRenderer* plane = AddRenderer(shader, MakeShadowPlaneMesh(20.0f), ColorRGBAf(1, 1, 1, 1));
    ASSERT_NE(plane, nullptr);
    plane->SetShadowCastingMode(kShadowCastingOff);
    Mesh* cube = MakeFaceNormalCube();
    std::vector<MeshRenderer*> boxes;
    for (int i = 0; i < 4; ++i)
    {
        boxes.push_back(AddRenderer(shader, cube, ColorRGBAf(0.5f + 0.1f * float(i), 1, 1, 1)));
        ASSERT_NE(boxes.back(), nullptr);
    }
    Light* sun = AddShadowedLight(kLightDirectional, Vector3f(0, 0, 0), kSunEuler);
    ASSERT_NE(sun, nullptr);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    Transform* eye = camera->GetGameObject().QueryComponentTransform();

    std::mt19937 random(5150);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // One draw a statement: argument order differs between compilers.
    const auto vector = [&](const Vector3f& lo, const Vector3f& hi) {
        const float x = uniform(lo.x, hi.x);
        const float y = uniform(lo.y, hi.y);
        const float z = uniform(lo.z, hi.z);
        return Vector3f(x, y, z);
    };
    int bounded = 0, shadowedScenes = 0;
    constexpr int kScenes = 12;
    for (int scene = 0; scene < kScenes; ++scene)
    {
        SCOPED_TRACE(testing::Message() << "scene " << scene);
        plane->SetReceiveShadows(scene % 2 == 0);
        // One cascade or two, split by distance or by spheres (stable fit).
        QualitySetting& level = QualitySettingsTestAccess::Current(*m_Quality);
        level.shadowCascades = scene % 4 < 2 ? 1 : 2;
        level.shadowProjection = scene % 3 == 0 ? 1 : 0;
        MinMaxAABB receivers;
        for (MeshRenderer* box : boxes)
        {
            Transform* t = box->GetGameObject().QueryComponentTransform();
            t->SetLocalPosition(vector(Vector3f(-4, -0.5f, -4), Vector3f(4, 2.5f, 4)));
            t->SetLocalRotation(EulerToQuaternion(vector(Vector3f(0, 0, 0), Vector3f(90, 360, 0)) * 0.017453292f));
            t->SetLocalScale(vector(Vector3f(0.3f, 0.3f, 0.3f), Vector3f(1.2f, 1.2f, 1.2f)));
            box->SetReceiveShadows(uniform(0, 1) < 0.5f);
        }
        sun->GetGameObject().QueryComponentTransform()->SetLocalRotation(
            EulerToQuaternion(vector(Vector3f(30, 0, 0), Vector3f(70, 360, 0)) * 0.017453292f));
        const float yaw = uniform(0, 360);
        const float pitch = uniform(25, 60);
        const float distance = uniform(6, 14);
        const Quaternionf look = EulerToQuaternion(Vector3f(pitch, yaw, 0) * 0.017453292f);
        eye->SetLocalRotation(look);
        eye->SetLocalPosition(-RotateVectorByQuat(look, Vector3f(0, 0, 1)) * distance);
        UpdateAllRenderers();
        for (MeshRenderer* r : boxes)
            if (r->GetReceiveShadows())
            {
                receivers.Encapsulate(static_cast<BaseRenderer*>(r)->GetTransformInfo().worldAABB.CalculateMin());
                receivers.Encapsulate(static_cast<BaseRenderer*>(r)->GetTransformInfo().worldAABB.CalculateMax());
            }
        if (plane->GetReceiveShadows())
        {
            receivers.Encapsulate(static_cast<BaseRenderer*>(plane)->GetTransformInfo().worldAABB.CalculateMin());
            receivers.Encapsulate(static_cast<BaseRenderer*>(plane)->GetTransformInfo().worldAABB.CalculateMax());
        }
        RectT<int> rect;
        if (ScreenSpaceShadowReceiverRect(*camera, receivers, kMesaPictureSize, kMesaPictureSize, rect) &&
            rect.width * rect.height < kMesaPictureSize * kMesaPictureSize)
            ++bounded;

        const std::vector<uint8_t> boundedPicture = Frame(*camera);
        SetScreenSpaceShadowsBoundedToReceivers(false);
        const std::vector<uint8_t> wholePicture = Frame(*camera);
        SetScreenSpaceShadowsBoundedToReceivers(true);
        sun->SetShadows(0);
        const std::vector<uint8_t> unshadowed = Frame(*camera);
        sun->SetShadows(1);
        shadowedScenes += unshadowed != wholePicture ? 1 : 0;
        size_t differing = 0;
        for (size_t i = 0; i < wholePicture.size(); ++i)
            differing += boundedPicture[i] != wholePicture[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
        if (differing != 0)
        {
            WritePicture("bounded-collection-" + std::to_string(scene) + ".png", boundedPicture);
            WritePicture("whole-collection-" + std::to_string(scene) + ".png", wholePicture);
        }
    }
    // The scenes show shadows, and most leave part of the mask unresolved.
    EXPECT_GE(shadowedScenes, kScenes / 2);
    EXPECT_GE(bounded, kScenes / 2);
}

// A camera that renders again before its clean-up (the opaque and the
// transparent loops, or a second draw within the frame) takes the light's map
// from its cache instead of rendering it again; the cached maps go back to
// the pool whether the camera cleans up or is destroyed before it does.
TEST_F(MesaShadowTest, ASecondRenderReusesTheCachedMapAndTheMapsGoBackToThePool)
{
    Light* sun = BuildScene();
    ASSERT_NE(sun, nullptr);
    for (const bool destroyMidFrame : {false, true})
    {
        SCOPED_TRACE(destroyMidFrame ? "camera destroyed before its clean-up" : "camera cleaned up");
        Camera* camera = MakeCamera();
        ASSERT_NE(camera, nullptr);
        RenderBufferManager& pool = GetRenderBufferManager();
        CullResults results;
        BeginCameraFrame(*camera, results);
        camera->DoRender(results, nullptr, kRenderFlagSetRenderTarget);
        const std::vector<uint8_t> first = ReadBack();
        const CachedShadowMap* cached = camera->GetShadowCache().Find(sun);
        ASSERT_NE(cached, nullptr) << "the first render caches the sun's map";
        RenderTexture* const map = cached->shadowMap;
        ASSERT_NE(map, nullptr);
        const int created = pool.GetTempCounter(), inUse = pool.GetInUseCount();
        EXPECT_GE(inUse, 1);

        camera->DoRender(results, nullptr, kRenderFlagSetRenderTarget);
        const std::vector<uint8_t> second = ReadBack();
        cached = camera->GetShadowCache().Find(sun);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->shadowMap, map);
        EXPECT_EQ(pool.GetTempCounter(), created) << "the second render made a new temporary texture";
        EXPECT_EQ(pool.GetInUseCount(), inUse);
        EXPECT_TRUE(first == second) << "the second render, drawn with the cached map, differs from the first";

        if (destroyMidFrame)
            DestroyObjectHighLevel(camera->GetGameObjectPtr());
        else
        {
            camera->CleanupAfterRendering(&results);
            EXPECT_TRUE(camera->GetShadowCache().empty());
            DestroyObjectHighLevel(camera->GetGameObjectPtr());
        }
        EXPECT_EQ(pool.GetInUseCount(), 0);
        EXPECT_GE(pool.GetFreeCount(), 1);
        m_Device->EndFrame();
    }
}

// A spot light's shadow, read from its depth map with the light's world-to-
// shadow matrix, and a point light's, read from its cube of distances: the
// additive pass of the plane loses the light inside the outline of the box's
// corners projected from the lamp onto the plane, and keeps it beside it.
class MesaLocalLightShadowTest : public MesaShadowTest, public testing::WithParamInterface<int>
{
};

TEST_P(MesaLocalLightShadowTest, TheShadowOnThePlaneFallsWhereTheLampProjectsTheBox)
{
    const int type = GetParam();
    {
        ASSERT_NE(BuildLocalLightScene(type), nullptr);
        Camera* camera = MakeCamera();
        ASSERT_NE(camera, nullptr);
        const std::vector<uint8_t> pixels = Frame(*camera);
        std::vector<ScreenPoint> cubeOutline, shadow;
        BoxAndShadowOutlines(
            *camera,
            [](const Vector3f& corner) {
                const Vector3f ray = corner - kLampPosition;
                return kLampPosition + ray * ((kShadowPlaneHeight - kLampPosition.y) / ray.y);
            },
            cubeOutline, shadow);
        const Vector4f ambient = ShadowTestBuiltin("glstate_lightmodel_ambient");
        const Vector4f lightColor = ShadowTestBuiltin("_LightColor0");
        EXPECT_GT(lightColor.x * 0.5f, 0.3f) << "the lamp must visibly light the plane";
        Vector3f shadowed, lit;
        for (int c = 0; c < 3; ++c)
        {
            shadowed[c] = ambient[c];
            lit[c] = ambient[c] + lightColor[c] * 0.5f;
        }
        ExpectShadowProbes(pixels, shadow, cubeOutline, shadowed, lit, type == kLightSpot ? "spot-shadow" : "point-shadow");
    }
}

INSTANTIATE_TEST_SUITE_P(SpotAndPoint, MesaLocalLightShadowTest, testing::Values(int(kLightSpot), int(kLightPoint)),
                         [](const testing::TestParamInfo<int>& lamp) { return lamp.param == kLightSpot ? "Spot" : "Point"; });

// In stereo each eye collects its own screen-space mask from the sun's map:
// the map stays in the camera's cache from one eye to the next, the eye's
// mask goes back to the pool at the end of its loop, and both eyes draw the
// picture a single camera draws. Clean-up leaves the pool with nothing in use.
TEST_F(MesaShadowTest, InStereoTheMapIsCachedForTheNextEyeAndEachEyesMaskGoesBackToThePool)
{
    Light* sun = BuildScene();
    ASSERT_NE(sun, nullptr);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    const std::vector<uint8_t> mono = Frame(*camera);
    const auto saved = GetCameraHooks().getStereoEnabled;
    bool (*const stereoOn)(const Camera&) = [](const Camera&) { return true; };
    SetCameraHookGroup(&CameraHooks::getStereoEnabled, stereoOn);
    RenderBufferManager& pool = GetRenderBufferManager();
    CullResults results;
    BeginCameraFrame(*camera, results);
    // The camera's depth texture, which the collection reads.
    const int beforeShadows = pool.GetInUseCount();
    std::vector<std::vector<uint8_t>> eyes;
    RenderTexture* map = nullptr;
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye == 0 ? "first eye" : "second eye");
        camera->DoRender(results, nullptr, kRenderFlagSetRenderTarget);
        eyes.push_back(ReadBack());
        const CachedShadowMap* cached = camera->GetShadowCache().Find(sun);
        ASSERT_NE(cached, nullptr);
        ASSERT_NE(cached->shadowMap, nullptr);
        EXPECT_STREQ(cached->shadowMap->GetName(), "Shadowmap") << "the cache must hold the light's map, not an eye's mask";
        if (eye == 0)
            map = cached->shadowMap;
        EXPECT_EQ(cached->shadowMap, map);
        EXPECT_EQ(pool.GetInUseCount(), beforeShadows + 1) << "only the cached map stays out of the pool";
    }
    camera->CleanupAfterRendering(&results);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    m_Device->EndFrame();
    SetCameraHookGroup(&CameraHooks::getStereoEnabled, saved);
    EXPECT_TRUE(eyes[0] == mono) << "the first eye differs from the single camera's picture";
    EXPECT_TRUE(eyes[1] == mono) << "the second eye differs from the single camera's picture";
}

namespace
{
// The plane with its own deferred passes, lit by a red point light, a blue
// spot light and the shadowed sun on deferred shading and on the light
// pre-pass; the box stays forward-only (its shader has no deferred pass)
// and still throws the sun's shadow. The plane's shader emits
// kDeferredEmission × albedo; the built-in light shaders add, per light,
// colour × N·L × the attenuation texture at d² / range² (× the cookie for
// the spot, × the screen-space mask for the sun), so the picture is
// albedo × (emission + the sum of the lights) on both paths.
constexpr float kDeferredEmission = 0.1f;
constexpr Vector3f kRedLampPosition{-1.5f, 0.5f, 2.5f};
constexpr float kRedLampRange = 5.0f;
constexpr Vector3f kBlueSpotPosition{5.5f, 3.0f, 2.0f};
constexpr float kBlueSpotRange = 9.0f;
constexpr float kBlueSpotAngle = 60.0f;

std::string DeferredPlaneShaderText()
{
    const std::string vertex = "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
                               "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
                               "in_NORMAL0; }\n#endif\n";
    const auto pass = [&](const char* mode, const std::string& outputs, const std::string& body, const std::string& bindings) {
        const std::string glsl = "!!GL3x\n" + vertex +
                                 "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform sampler2D _LightBuffer;\n"
                                 "uniform vec4 _ScreenParams;\nin vec3 worldNormal;\n" +
                                 outputs + "void main() { vec3 n = normalize(worldNormal); " + body + " }\n#endif\n";
        return std::string("Pass { Tags { \"LightMode\" = \"") + mode +
               "\" } Cull Off\nProgram \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"normal\" Normal "
               "Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] \"" +
               glsl + "\" } }\nProgram \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + bindings + "\"" + glsl + "\" } }\n}\n";
    };
    const std::string emission = std::to_string(kDeferredEmission);
    const std::string mrt = "layout(location = 0) out vec4 SV_Target0;\nlayout(location = 1) out vec4 SV_Target1;\n"
                            "layout(location = 2) out vec4 SV_Target2;\nlayout(location = 3) out vec4 SV_Target3;\n";
    const std::string one = "layout(location = 0) out vec4 SV_Target0;\n";
    return "Shader \"Test/DeferredPlane\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\nSubShader {\n" +
           pass("Deferred", mrt,
                "SV_Target0 = _Color; SV_Target1 = vec4(0.0); SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);"
                " SV_Target3 = vec4(exp2(-_Color.rgb * " +
                    emission + "), 1.0);",
                "") +
           pass("PrePassBase", one, "SV_Target0 = vec4(n * 0.5 + 0.5, 0.0);", "") +
           pass("PrePassFinal", one,
                "vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1.0 / 65536.0)));"
                " SV_Target0 = vec4(_Color.rgb * (" +
                    emission + " + light), 1.0);",
                "Vector 1 [_ScreenParams] SetTexture 0 [_LightBuffer] 2D 0 ") +
           "}\nFallback Off\n}\n";
}

class MesaDeferredLightingTest : public MesaShadowTest
{
protected:
    void SetUp() override
    {
        MesaShadowTest::SetUp();
        if (m_Device == nullptr || HasFatalFailure())
            return;
        m_SavedPrePass = gGraphicsCaps.hasPrePassRenderLoop;
        m_SavedDeferred = gGraphicsCaps.hasDeferredRenderLoop;
        gGraphicsCaps.DeriveDeferredSupport();
        ResetDeferredRenderLoops();
        ResetPrePassRenderLoop();
        ResetLightVolumeMeshes();
        AddObjectModelClasses({[] {
            RegisterInitializeClassCallback(CLASS_ID(GraphicsSettings), &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
        }});
        m_Graphics = static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(6, m_Graphics);
        m_Graphics->GetDeferred().m_Shader = MakeShader(DeferredShadingShaderText());
        m_Graphics->GetDeferredReflections().m_Shader = MakeShader(DeferredReflectionsShaderText());
        m_Graphics->GetLegacyDeferred().m_Shader = MakeShader(PrePassLightingShaderText());
        // The light volumes come from the built-in resource file.
        SerializeByteArray bytes;
        WriteLightVolumeMeshFile(bytes);
        const std::string file = m_Folder.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(file.c_str(), bytes));
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        m_PersistentManager = true;
        GetPersistentManager().SetPathRemap("library/velka default resources", file.c_str());
        GetBuiltinResourceManager().InitializeResources();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            ResetDeferredRenderLoops();
            ResetPrePassRenderLoop();
            ResetLightVolumeMeshes();
            SetManagerPtrInContext(6, nullptr);
            gGraphicsCaps.hasPrePassRenderLoop = m_SavedPrePass;
            gGraphicsCaps.hasDeferredRenderLoop = m_SavedDeferred;
        }
        MesaShadowTest::TearDown();
        if (m_PersistentManager)
        {
            CleanupBuiltinResourceManager();
            DestroyPersistentManager();
            if (m_CreatedFileSystem)
                DestroyFileSystem();
        }
    }
    static Shader* MakeShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
        return shader;
    }
    static Light* AddLamp(int type, const Vector3f& position, const Vector3f& euler, const ColorRGBAf& color, float range)
    {
        Light* light = AddShadowedLight(type, position, euler);
        if (light == nullptr)
            return nullptr;
        light->SetShadows(0);
        light->SetColor(color);
        light->SetRange(range);
        return light;
    }
    // A white cookie: the spot lights its whole pyramid.
    static Texture2D* MakeWhiteCookie()
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(4, 4, kTexFormatRGBA32, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                t->SetPixel(0, x, y, ColorRGBAf(1, 1, 1, 1));
        t->SetWrapMode(kTexWrapClamp);
        t->Apply(false, false);
        return t;
    }

    TemporaryFolder m_Folder{"velka-mesa-deferred"};
    bool m_CreatedFileSystem = false, m_PersistentManager = false;
    GraphicsSettings* m_Graphics = nullptr;
    bool m_SavedPrePass = false, m_SavedDeferred = false;
};

// Where the pixel's ray meets the plane.
Vector3f PlanePointOfPixel(const Camera& camera, double px, double py)
{
    const Vector3f a = camera.ScreenToWorldPoint(Vector3f(float(px), float(py), 1.0f));
    const Vector3f b = camera.ScreenToWorldPoint(Vector3f(float(px), float(py), 10.0f));
    return a + (b - a) * ((kShadowPlaneHeight - a.y) / (b.y - a.y));
}

// A local light's term on the plane at p (normal +y): colour × N·L × the
// attenuation texture at d² / range².
Vector3f LocalLightOnPlane(const Light& light, const Vector3f& position, const Vector3f& p)
{
    const Vector3f offset = position - p;
    const float d2 = SqrMagnitude(offset);
    if (d2 >= light.GetRange() * light.GetRange())
        return Vector3f(0, 0, 0);
    const float nDotL = std::max(0.0f, offset.y / std::sqrt(d2));
    const float attenuation = BuiltinTextures::LightAttenuateNormalized(d2 / (light.GetRange() * light.GetRange()));
    const ColorRGBAf& c = light.GetFinalColor();
    return Vector3f(c.r, c.g, c.b) * (nDotL * attenuation);
}
} // namespace

TEST_F(MesaDeferredLightingTest, BothDeferredPathsShowThePlaneLitByEveryLightAndTheSunsShadow)
{
    ASSERT_NE(GetCameraHooks().renderLoop.renderDeferredLoop, nullptr);
    ASSERT_NE(GetCameraHooks().renderLoop.renderPrePassLoop, nullptr);
    Shader* planeShader = MakeShader(DeferredPlaneShaderText());
    Shader* boxShader = MakeShader(ShadowedLitShaderText());
    MeshRenderer* plane = AddRenderer(planeShader, MakeShadowPlaneMesh(20.0f), ColorRGBAf(1, 1, 1, 1));
    const ColorRGBAf boxColor(0.2f, 1.0f, 0.4f, 1.0f);
    MeshRenderer* box = AddRenderer(boxShader, MakeFaceNormalCube(), boxColor);
    ASSERT_TRUE(plane != nullptr && box != nullptr);
    plane->SetShadowCastingMode(kShadowCastingOff);
    box->SetReceiveShadows(false);
    box->GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(kShadowCubeSize[0], kShadowCubeSize[1], kShadowCubeSize[2]) *
                                                                  0.5f);
    Light* sun = AddShadowedLight(kLightDirectional, Vector3f(0, 0, 0), kSunEuler);
    ASSERT_NE(sun, nullptr);
    sun->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    Light* red = AddLamp(kLightPoint, kRedLampPosition, Vector3f(0, 0, 0), ColorRGBAf(1, 0, 0, 1), kRedLampRange);
    // Straight down.
    Light* blue = AddLamp(kLightSpot, kBlueSpotPosition, Vector3f(90, 0, 0), ColorRGBAf(0, 0, 1, 1), kBlueSpotRange);
    ASSERT_TRUE(red != nullptr && blue != nullptr);
    // Bright enough to show well above the sun where their falloff is slow.
    red->SetIntensity(2.0f);
    blue->SetIntensity(2.0f);
    blue->SetSpotAngle(kBlueSpotAngle);
    blue->SetCookie(MakeWhiteCookie());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);

    const Vector3f towardsGround = RotateVectorByQuat(EulerToQuaternion(kSunEuler * 0.017453292f), Vector3f(0, 0, 1));
    std::vector<ScreenPoint> boxOutline, shadow, topFace;
    BoxAndShadowOutlines(
        *camera, [&](const Vector3f& corner) { return corner + towardsGround * ((kShadowPlaneHeight - corner.y) / towardsGround.y); },
        boxOutline, shadow);
    {
        std::vector<ScreenPoint> corners;
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f corner((i & 1) ? 0.5f * kShadowCubeSize[0] : -0.5f * kShadowCubeSize[0], 0.5f * kShadowCubeSize[1],
                                  (i & 2) ? 0.5f * kShadowCubeSize[2] : -0.5f * kShadowCubeSize[2]);
            const Vector3f at = camera->WorldToScreenPoint(corner);
            corners.push_back({at.x, at.y});
        }
        topFace = ShadowOutline(corners);
    }
    const float sunNDotL = std::max(0.0f, -towardsGround.y);
    const ColorRGBAf sunColor = sun->GetFinalColor();
    const float tanHalfSpot = std::tan(kBlueSpotAngle * 0.5f * 0.017453292f);

    for (const int path : {3, 2})
    {
        SCOPED_TRACE(path == 3 ? "deferred shading" : "light pre-pass");
        camera->SetRenderingPath(path);
        ASSERT_EQ(camera->CalculateRenderingPath(), path);
        const std::vector<uint8_t> pixels = Frame(*camera);
        const Vector4f ambient = ShadowTestBuiltin("glstate_lightmodel_ambient");
        int counts[5] = {};
        bool failed = false;
        const auto expect = [&](int px, int py, const Vector3f& expected, const char* what) {
            const uint8_t* pixel = &pixels[(size_t(py) * kMesaPictureSize + size_t(px)) * 4];
            for (int c = 0; c < 3 && !failed; ++c)
            {
                const int want = int(std::fmin(std::fmax(expected[c], 0.0f), 1.0f) * 255.0f + 0.5f);
                if (std::abs(int(pixel[c]) - want) > 8)
                {
                    ADD_FAILURE() << what << " at " << px << "," << py << " channel " << c << ": " << int(pixel[c]) << ", expected "
                                  << want;
                    failed = true;
                }
            }
        };
        for (int py = 1; py < kMesaPictureSize - 1 && !failed; ++py)
            for (int px = 1; px < kMesaPictureSize - 1 && !failed; ++px)
            {
                const ScreenPoint at{px + 0.5, py + 0.5};
                const double fromBox = SignedOutlineDistance(at, boxOutline);
                if (SignedOutlineDistance(at, topFace) < -3.0)
                {
                    // The box's top, drawn by the forward loop with the sun alone.
                    const Vector3f lit =
                        Vector3f(ambient.x, ambient.y, ambient.z) + Vector3f(sunColor.r, sunColor.g, sunColor.b) * sunNDotL;
                    expect(px, py, Vector3f(boxColor.r * lit.x, boxColor.g * lit.y, boxColor.b * lit.z), "the box's top");
                    ++counts[0];
                    continue;
                }
                if (fromBox < 4.0)
                    continue;
                const double fromShadow = SignedOutlineDistance(at, shadow);
                if (std::fabs(fromShadow) < 4.0)
                    continue;
                const Vector3f p = PlanePointOfPixel(*camera, at[0], at[1]);
                // The spot's pyramid edge and the red lamp's range edge.
                const Vector3f fromSpot = p - kBlueSpotPosition;
                const float spread = std::max(std::fabs(fromSpot.x), std::fabs(fromSpot.z)) / (-fromSpot.y * tanHalfSpot);
                if (std::fabs(spread - 1.0f) < 0.15f)
                    continue;
                const bool inShadow = fromShadow < 0;
                Vector3f expected(kDeferredEmission, kDeferredEmission, kDeferredEmission);
                expected += Vector3f(sunColor.r, sunColor.g, sunColor.b) *
                            (sunNDotL * (inShadow ? 1.0f - sun->GetShadowSettings().m_Strength : 1.0f));
                const Vector3f redTerm = LocalLightOnPlane(*red, kRedLampPosition, p);
                expected += redTerm;
                if (spread < 1.0f)
                    expected += LocalLightOnPlane(*blue, kBlueSpotPosition, p);
                expect(px, py, expected, inShadow ? "the plane in the shadow" : "the plane");
                ++counts[inShadow ? 1 : 2];
                if (redTerm.x > 0.05f)
                    ++counts[3];
                if (spread < 1.0f)
                    ++counts[4];
            }
        if (failed)
            WritePicture(path == 3 ? "deferred-lights" : "prepass-lights", pixels);
        EXPECT_GE(counts[0], 6) << "probes on the box";
        EXPECT_GE(counts[1], 6) << "probes in the shadow";
        EXPECT_GE(counts[2], 6) << "probes beside the shadow";
        EXPECT_GE(counts[3], 6) << "probes lit by the red lamp";
        EXPECT_GE(counts[4], 6) << "probes lit by the blue spot";
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    }
}
