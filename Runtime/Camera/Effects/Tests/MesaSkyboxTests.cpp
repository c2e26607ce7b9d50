// The sky on the OpenGL core device (EGL, Mesa llvmpipe): cameras that clear
// with their skybox draw the fixture skies into a colour surface, read back
// and compared with the colours the test works out from each pixel's view
// ray. On failure the picture is written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/Fixtures/SkyboxFixtures.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace mesaskytest
{
constexpr int kSize = kMesaPictureSize;
// Each test sets this before it renders, and SceneSky hands it to any camera. It is a plain
// pointer that owns nothing, so SetUp and TearDown reset it to keep one test's sky out of the
// next.
Velka::Material* g_SceneSky = nullptr;
Velka::Material* SceneSky(Camera&) { return g_SceneSky; }
// Adapts the hook's signature, camera first and by reference, to DrawSkybox, which takes pointers
// with the material first.
void DrawSky(Camera& camera, Velka::Material& material) { DrawSkybox(&material, &camera); }

// Clamps before scaling, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 and so 128, while
// 1.7 is held to 255.
int ToByte(float v) { return int(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f); }

class MesaSkyboxTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        // A failed start ends SetUp here. GoogleTest then skips the test body but still runs
        // TearDown, hence the null check on m_Device there.
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Skybox}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        // The hook groups outlive the test, so the current values are copied before they are
        // replaced and TearDown puts them back.
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        // Only the two sky services are filled in; the rest of the group keeps its
        // default-constructed values during the test.
        CameraRenderLoopHooks services;
        services.getSkyboxMaterial = &SceneSky;
        services.drawSkybox = &DrawSky;
        SetCameraHookGroup(&CameraHooks::renderLoop, services);
        SetCameraHookGroup(&CameraHooks::renderLoopLights, CameraRenderLoopLightHooks{});
        g_SceneSky = nullptr;
    }
    void TearDown() override
    {
        g_SceneSky = nullptr;
        UninstallHookRows(ShadersHookRows());
        SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
        SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
        // This cleanup runs only when there is a device, and before StopMesaCamera takes the
        // test's camera support down.
        if (m_Device != nullptr)
        {
            CleanupSkyboxMeshes();
            ReleaseRenderManager();
            SetManagerPtrInContext(4, nullptr);
            ResetScene();
            CleanupShaderGlobals();
            gDefaultPassContext.Destroy(&gDefaultPassContext);
            Shader::CleanupErrorShader();
        }
        StopMesaCamera();
    }

    // Builds a material around a shader made from the given text. The support check does not stop
    // the test, so an unsupported shader is reported with its source and the picture comparison
    // still runs.
    Velka::Material* Sky(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        EXPECT_TRUE(shader->IsSupported()) << text;
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        return material;
    }
    // Returns null after recording a failure, so callers assert on the result before using it. The
    // caller also destroys the camera's game object once its picture is checked.
    Camera* MakeCamera(const Quaternionf& rotation)
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        // The expected colours depend on ray direction alone, so with the camera off the origin a
        // sky shifted by the camera's position would fail the comparison.
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(3, -2, 5));
        go->QueryComponentTransform()->SetLocalRotation(rotation);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        if (camera == nullptr)
            return nullptr;
        camera->SetClearFlags(Camera::kSkybox);
        camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        camera->SetTargetBuffers(1, &m_Color, m_Depth);
        return camera;
    }
    std::vector<uint8_t> RenderAndReadBack(Camera& camera)
    {
        // The results are filled in by hand and list no renderers, so the picture holds the sky
        // and no scene objects.
        CullResults results;
        results.isValid = true;
        results.sceneCullingParameters.renderPath = 1;
        m_Device->BeginFrame();
        camera.Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }
    // The world direction of the view ray through the pixel's centre.
    static Vector3f RayThrough(const Camera& camera, int x, int y)
    {
        // Adding 0.5 moves from the pixel's corner to its centre: pixel (0, 0) is asked for at
        // (0.5, 0.5). Comparing with Pixel() relies on both counting rows from the same edge.
        return camera.ScreenPointToRay(Vector2f(float(x) + 0.5f, float(y) + 0.5f)).GetDirection();
    }
    // Rows follow one another with four bytes per pixel, so (1, 2) starts at byte (2 * kSize + 1)
    // * 4. The pointer is valid only while the vector lives.
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[(size_t(y) * kSize + size_t(x)) * 4]; }

    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
};

Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    // A quaternion holds the half angle, and degrees * pi / 360 is that half in radians: 180
    // degrees gives pi / 2, so w is close to 0. The axis must have unit length, or the quaternion
    // does not.
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

TEST_F(MesaSkyboxTest, GradientSkyMatchesTheDirectionFormulaAtEverySixteenthPixel)
{
    g_SceneSky = Sky(FixtureSkyGradientShaderText());
    for (const Quaternionf& rotation : {AxisAngle(Vector3f(0, 1, 0), 0), AxisAngle(Vector3f(0.6f, 0.8f, 0), 70)})
    {
        Camera* camera = MakeCamera(rotation);
        ASSERT_NE(camera, nullptr);
        const std::vector<uint8_t> pixels = RenderAndReadBack(*camera);
        bool failed = false;
        int checked = 0;
        for (int index = 0; index < kSize * kSize; index += 16)
        {
            const int x = index % kSize, y = index / kSize;
            const ColorRGBAf want = FixtureSkyGradientColor(RayThrough(*camera, x, y));
            const uint8_t* px = Pixel(pixels, x, y);
            const int expected[3] = {ToByte(want.r), ToByte(want.g), ToByte(want.b)};
            for (int ch = 0; ch < 3; ++ch)
            {
                EXPECT_NEAR(int(px[ch]), expected[ch], 2) << "channel " << ch << " at " << x << "," << y;
                // EXPECT_NEAR records a failure without telling the loop, so the comparison is
                // repeated to decide whether the picture is written, once, after all samples.
                failed |= std::abs(int(px[ch]) - expected[ch]) > 2;
            }
            ++checked;
        }
        // The loop runs kSize * kSize / 16 times, rounded up, so this also requires the pixel
        // count to be a multiple of 16.
        EXPECT_EQ(checked, kSize * kSize / 16);
        if (failed)
            WritePicture("gradient-sky", pixels);
        DestroyObjectHighLevel(&camera->GetGameObject());
    }
}

TEST_F(MesaSkyboxTest, SixPassSkyShowsEachFacesColourAtTheFaceCentre)
{
    g_SceneSky = Sky(FixtureSkyFaceColorShaderText());
    // Looking at +Z, -Z, +X, -X, +Y, -Y in turn.
    const Quaternionf views[6] = {AxisAngle(Vector3f(0, 1, 0), 0),   AxisAngle(Vector3f(0, 1, 0), 180), AxisAngle(Vector3f(0, 1, 0), 90),
                                  AxisAngle(Vector3f(0, 1, 0), -90), AxisAngle(Vector3f(1, 0, 0), -90), AxisAngle(Vector3f(1, 0, 0), 90)};
    // The arrays views, axes and kFixtureSkyFaceColors share one index, so their orders must
    // change together. A positive turn about Y takes +Z towards +X; a negative one about X takes
    // +Z towards +Y.
    const Vector3f axes[6] = {Vector3f(0, 0, 1),  Vector3f(0, 0, -1), Vector3f(1, 0, 0),
                              Vector3f(-1, 0, 0), Vector3f(0, 1, 0),  Vector3f(0, -1, 0)};
    for (int face = 0; face < 6; ++face)
    {
        Camera* camera = MakeCamera(views[face]);
        ASSERT_NE(camera, nullptr);
        // With an even size this pixel's centre lies half a pixel off the middle of the view, so
        // the check below accepts a dot product above 0.999, within about 2.5 degrees.
        const int centre = kSize / 2;
        // The camera really looks at the face's centre.
        ASSERT_GT(Dot(RayThrough(*camera, centre, centre), axes[face]), 0.999f) << face;
        const std::vector<uint8_t> pixels = RenderAndReadBack(*camera);
        const ColorRGBAf& want = kFixtureSkyFaceColors[face];
        const uint8_t* px = Pixel(pixels, centre, centre);
        const int expected[3] = {ToByte(want.r), ToByte(want.g), ToByte(want.b)};
        bool failed = false;
        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_NEAR(int(px[ch]), expected[ch], 2) << "face " << face << " channel " << ch;
            failed |= std::abs(int(px[ch]) - expected[ch]) > 2;
        }
        if (failed)
            WritePicture("face-sky-" + std::to_string(face), pixels);
        DestroyObjectHighLevel(&camera->GetGameObject());
    }
}

TEST_F(MesaSkyboxTest, SkiesDrawnOnTheSphereShowTheirLastDrawnPassEverywhere)
{
    // Every suitable pass covers the whole sky, so the last one drawn is
    // what every pixel shows; a SHADOWCASTER pass is never drawn.
    const struct
    {
        const char* name;
        std::string text;
        // The colour index is that of the last pass that is not a shadow caster: with (5, 4) pass
        // 4 is the caster, so passes 0 to 3 are drawn and colour 3 remains.
        ColorRGBAf expected;
    } cases[] = {
        {"six passes, the last FORWARDBASE", FixtureSkyFaceColorForwardBaseShaderText(), kFixtureSkyFaceColors[5]},
        {"five passes, the last a shadow caster", FixtureSkyPassCountShaderText(5, 4), kFixtureSkyFaceColors[3]},
        {"seven passes, the last a shadow caster", FixtureSkyPassCountShaderText(7, 6), kFixtureSkyFaceColors[5]},
    };
    for (const auto& c : cases)
    {
        g_SceneSky = Sky(c.text);
        Camera* camera = MakeCamera(AxisAngle(Vector3f(0, 1, 0), 30));
        ASSERT_NE(camera, nullptr);
        const std::vector<uint8_t> pixels = RenderAndReadBack(*camera);
        // Mismatches are counted and reported once per case, since a wrong last pass would fail at
        // pixel after pixel. A pixel adds at most 1, however many channels are off.
        int wrong = 0;
        for (int index = 0; index < kSize * kSize; index += 16)
        {
            const uint8_t* px = Pixel(pixels, index % kSize, index / kSize);
            wrong += std::abs(int(px[0]) - ToByte(c.expected.r)) > 2 || std::abs(int(px[1]) - ToByte(c.expected.g)) > 2 ||
                     std::abs(int(px[2]) - ToByte(c.expected.b)) > 2;
        }
        EXPECT_EQ(wrong, 0) << c.name;
        if (wrong != 0)
            WritePicture("sphere-sky", pixels);
        DestroyObjectHighLevel(&camera->GetGameObject());
    }
}
} // namespace mesaskytest
