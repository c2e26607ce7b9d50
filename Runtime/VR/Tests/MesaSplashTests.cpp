// The headset's splash drawn on the OpenGL core device (EGL, Mesa
// llvmpipe): its camera's picture, read back, is the grey background with
// the cube texture's quad in the middle and the text texture's quad below
// it, both through the built-in GUI texture shader on the built-in quad;
// once the splash's time is up the quads are hidden and only the grey
// remains. On failure the pictures are written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Lighting/TestSupport/MesaLitSceneTest.h"
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/VR/VRSplashScreen.h"
#include "TestSupport/TemporaryFolder.h"

namespace mesasplash
{
namespace
{
double s_Now = 0.0;
double TestClock() { return s_Now; }

const ColorRGBA32 kCubeColor(200, 40, 40, 255), kTextColor(40, 200, 40, 255);
const ColorRGBAf kCube(200 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f), kText(40 / 255.0f, 200 / 255.0f, 40 / 255.0f, 1.0f);
const ColorRGBAf kGrey(77.0f / 255.0f, 77.0f / 255.0f, 77.0f / 255.0f, 1.0f);

void AddSolidTexture(SerializedFileDescription& description, SInt64 localID, const char* name, ColorRGBA32 color)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    texture->SetName(name);
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
    uint8_t* pixels = texture->GetWritableImageData();
    for (int i = 0; i < 16; ++i)
    {
        pixels[i * 4 + 0] = color.r;
        pixels[i * 4 + 1] = color.g;
        pixels[i * 4 + 2] = color.b;
        pixels[i * 4 + 3] = color.a;
    }
    AddObjectToDescription(description, *texture, localID);
    DestroySingleObject(texture);
}

// A unit quad facing -z, its vertex colour half white (the GUI texture
// shader doubles it).
void AddQuadMesh(SerializedFileDescription& description, SInt64 localID)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const ColorRGBA32 colors[4] = {ColorRGBA32(128, 128, 128, 128), ColorRGBA32(128, 128, 128, 128), ColorRGBA32(128, 128, 128, 128),
                                   ColorRGBA32(128, 128, 128, 128)};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    mesh->SetColors(colors, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    AddMeshFixture(description, *mesh, localID);
    DestroySingleObject(mesh);
}

} // namespace

class MesaVRSplashTest : public MesaLitSceneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                                     &RegisterClass_MeshRenderer, &RegisterClass_MeshFilter, &RegisterClass_Texture,
                                     &RegisterClass_Texture2D, &RegisterClass_RenderTexture, &RegisterClass_GameManager,
                                     &RegisterClass_LevelGameManager, &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings}))
            << "EGL with Mesa must start for this test";
        StartLitScene();
        SetTimeSinceStartupFunctionForTests(&TestClock);
        s_Now = 10.0;
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        if (GetPersistentManagerPtr() == nullptr)
            m_Manager = new PathTablePersistentManager(2);
        SerializedFileDescription description;
        description.typeTrees = true;
        AddBuiltinShaderResources(description);
        AddSolidTexture(description, 10403, "VelkaSplash-cube.png", kCubeColor);
        AddSolidTexture(description, 10404, "VelkaSplash-text.png", kTextColor);
        AddQuadMesh(description, 10210);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        m_Builtins = true;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            StopLitScene();
        if (m_Builtins)
            CleanupBuiltinResourceManager();
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        SetTimeSinceStartupFunctionForTests(nullptr);
        StopMesaCamera();
    }

    // The splash camera's picture.
    std::vector<uint8_t> Picture(Camera& camera)
    {
        camera.SetTargetBuffers(1, &m_Color, m_Depth);
        m_Device->BeginFrame();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }

    TemporaryFolder m_Resources{"velka-vr-mesa-splash"};
    PersistentManager* m_Manager = nullptr;
    bool m_CreatedFileSystem = false;
    bool m_Builtins = false;
};

TEST_F(MesaVRSplashTest, TheSplashCameraShowsBothQuadsOnGreyThenOnlyGreyOnceHidden)
{
    VRSplashScreen splash(true, VRSplashScreen::kDuration, Vector3f(0, 0, 0), 1.0f);
    ASSERT_TRUE(splash.Update()); // builds the quads
    ASSERT_NE(splash.GetCameraObject(), nullptr);
    Camera* camera = splash.GetCameraObject()->QueryComponent<Camera>();
    ASSERT_NE(camera, nullptr);

    const std::vector<uint8_t> shown = Picture(*camera);
    // The cube quad is 1 wide at 3 in front (60 degrees of view), the text
    // quad 0.21 high at 0.75 below and 4 in front.
    struct Probe
    {
        float x, y;
        ColorRGBAf color;
    };
    const Probe probes[] = {
        {0.0f, 0.0f, kCube},   {0.2f, 0.2f, kCube}, {0.0f, -0.33f, kText}, {0.9f, 0.9f, kGrey},
        {-0.9f, -0.9f, kGrey}, {0.0f, 0.6f, kGrey}, {0.5f, -0.33f, kGrey},
    };
    bool good = true;
    for (const Probe& p : probes)
    {
        const uint8_t* pixel = PixelAt(shown, p.x, p.y);
        EXPECT_TRUE(Near(pixel, p.color)) << p.x << "," << p.y << ": " << Describe(pixel);
        good = good && Near(pixel, p.color);
    }
    if (!good)
        WritePicture("vr-splash-shown", shown);

    // Time up, no load to wait for: the quads go, the grey stays.
    s_Now = 10.0 + VRSplashScreen::kDuration;
    ASSERT_TRUE(splash.Update());
    EXPECT_FALSE(splash.IsHidePending());
    const std::vector<uint8_t> hidden = Picture(*camera);
    bool grey = true;
    for (const Probe& p : probes)
    {
        const uint8_t* pixel = PixelAt(hidden, p.x, p.y);
        EXPECT_TRUE(Near(pixel, kGrey)) << p.x << "," << p.y << ": " << Describe(pixel);
        grey = grey && Near(pixel, kGrey);
    }
    if (!grey)
        WritePicture("vr-splash-hidden", hidden);
    splash.DestroySplashObjects();
}
} // namespace mesasplash
