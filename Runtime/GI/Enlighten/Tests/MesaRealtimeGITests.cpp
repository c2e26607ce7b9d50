// Realtime GI on the OpenGL core device (EGL, Mesa llvmpipe), end to end
// with the scripted runtime (irradiance = albedo × the environment's DC
// colour, probe values = the environment's harmonics): a plane with a
// realtime lightmap index draws its DYNAMICLIGHTMAP_ON variant, each pixel
// texel × the decoded irradiance of the GI atlas texture; a cube lit by
// light probes shows the probes' realtime harmonics. On failure the picture
// is written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "External/Enlighten/UpdateManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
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
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The plane reaches from -4 to 4 in x and y, which the pixel test uses to decide what lies on it.
constexpr float kRealtimePlaneHalfSize = 4.0f;
// The channels differ here, in the albedo and in the environment, so a swapped channel changes the
// expected colour.
const ColorRGBAf kRealtimeMainTexel(0.5f, 0.75f, 1.0f, 1.0f);
const uint8_t kSurfaceAlbedo[4] = {200, 150, 100, 255};
const float kEnvironmentDC[3] = {0.6f, 0.8f, 0.5f};

// Adds lightmap settings, a GI data folder and a scripted runtime to the forward scene. A test
// writes its fixture files and prepares the settings, calls RunGI, and then draws a frame that
// should show the runtime's result.
class MesaRealtimeGITest : public MesaForwardSceneTest
{
protected:
    void SetUp() override
    {
        // An ASSERT leaves SetUp at once, so when the start fails nothing below has been created.
        // TearDown has to cope with that.
        ASSERT_TRUE(StartMesaCamera(MesaSceneClasses({&RegisterClass_GameManager, &RegisterClass_LevelGameManager, &RegisterClass_Light,
                                                      &RegisterClass_LightProbes, &RegisterClass_LightmapSettings})))
            << "EGL with Mesa must start for this test";
        StartForwardScene();
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        // Makes these settings the ones found through the manager context, so it has to come
        // before any test calls RunGI.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // Without a device SetUp got no further than the start, so there is no scene or manager to
        // take down and only the camera is stopped.
        if (m_Device != nullptr)
        {
            Enlighten::SetScriptedRuntime(nullptr);
            // Destroyed here rather than with the fixture's members, while the file system, the
            // settings and the scene still exist.
            m_Manager.reset();
            if (m_OwnFileSystem)
                DestroyFileSystem();
            SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
            StopForwardScene();
        }
        StopMesaCamera();
    }

    // The manager over the data in the GI folder, with the scripted runtime
    // and the environment's harmonics; two frames, so the first update's
    // result is applied.
    EnlightenRuntimeManager& RunGI(const float* environment)
    {
        // Loading reads the GI folder, so the files have to be written before RunGI is called.
        m_Manager = std::make_unique<EnlightenRuntimeManager>(2);
        m_Manager->LoadSceneData(m_Folder.PathOf("GI").c_str());
        // The added systems' own albedo rendering and the manager's
        // environment input settle first, so the test's albedo and
        // environment stay.
        m_Manager->RenderDirtyMaterials();
        m_Manager->UpdateEnvironmentInput();
        for (const GIAddedRecord& added : m_Manager->GetAddedSystems().sorted())
        {
            RadiositySystemData* data = m_Manager->GetRadiosityData().GetSystemData(added.key);
            int w = 0, h = 0;
            // Missing data gives a null albedo. The check below then fails without reaching the
            // dereference of data, and the copy loop is skipped.
            uint8_t* albedo = data != nullptr ? RadiosityData::GetAlbedoTextureData(*data) : nullptr;
            EXPECT_TRUE(albedo != nullptr && RadiosityData::GetAlbedoTextureSize(*data, w, h));
            for (int i = 0; albedo != nullptr && i < w * h; ++i)
                std::copy(kSurfaceAlbedo, kSurfaceAlbedo + 4, albedo + size_t(i) * 4);
            // The bytes were written directly into the CPU copy, so the upload is queued by hand.
            m_Manager->QueueAlbedoUpload(added.guid);
        }
        m_Manager->GetUpdateManager()->SetEnvironment(environment);
        Enlighten::SetScriptedRuntime(&m_Script);
        m_Manager->Update();
        // Waits for the workers, so the second Update is sure to find a finished result and does
        // not depend on timing.
        m_Manager->GetUpdateManager()->Flush();
        m_Manager->Update();
        return *m_Manager;
    }
    // Makes a 2x2 texture of one colour without mipmaps. Filtering and texture coordinates then
    // cannot alter what is sampled, and the expected pixel needs only the colour.
    static Texture2D* MakeFlatTexture(const ColorRGBAf& colour)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(2, 2, kTexFormatRGBA32, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                t->SetPixel(0, x, y, colour);
        t->Apply(false, false);
        return t;
    }
    LightmapSettings* m_Settings = nullptr;
    TemporaryFolder m_Folder{"velka-mesa-gi"};
    bool m_OwnFileSystem = false;
    Enlighten::ScriptedRuntime m_Script;
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};

// Follows one value from the atlas texture to the screen. A texel is decoded on the CPU and
// compared with albedo × environment, and then the drawn plane is compared with that decoded
// value, so a failure tells whether the texture or the drawing is off.
TEST_F(MesaRealtimeGITest, ARealtimeLitPlaneShowsItsTexelTimesTheDecodedIrradiance)
{
    const Hash128 system = gifixtures::SystemAHash();
    ASSERT_TRUE(gifixtures::WriteFiles(m_Folder.PathOf("GI"), gifixtures::SystemFiles({system})));
    EnlightenSystemInformation record;
    record.inputSystemHash = system;
    record.radiositySystemHash = system;
    EnlightenSystemAtlasInformation atlas;
    // The atlas is 4 texels wide, which the texel address further down relies on.
    atlas.atlasSize = 4;
    atlas.atlasHash = Hash128(4, 4, 4, 4);
    m_Settings->GetEnlightenSceneMapping().SetData({}, {record}, {atlas}, {});
    // Only the constant term of each channel is set; the other 24 values stay zero.
    float environment[27] = {};
    environment[0] = kEnvironmentDC[0];
    environment[9] = kEnvironmentDC[1];
    environment[18] = kEnvironmentDC[2];
    EnlightenRuntimeManager& manager = RunGI(environment);
    Texture2D* irradiance = manager.GetSystemTexture(system, 0);
    ASSERT_NE(irradiance, nullptr);
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextures().size(), 1u);
    // Lightmap index 0, which the plane uses below, must lead to the very texture the manager
    // fills.
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextures()[0].lightmap, irradiance->GetTextureID());

    // Every texel holds albedo × DC; decoded as the shader decodes it.
    const ColorRGBAf decode = LightmapSettings::GetDynamicLightmapDecodeValues();
    // Row 2, column 1 of a texture 4 wide with 4 bytes per texel: byte offset (2 * 4 + 1) * 4 =
    // 36. One texel can stand for the atlas because the albedo and the environment are uniform.
    const uint8_t* texel = irradiance->GetImageData(0) + (2 * 4 + 1) * 4;
    float decoded[3];
    for (int c = 0; c < 3; ++c)
    {
        // Alpha holds a shared multiplier: it is scaled by decode.r, raised to decode.g and
        // applied to the colour channel.
        decoded[c] = std::pow(decode.r * float(texel[3]) / 255.0f, decode.g) * float(texel[c]) / 255.0f;
        // With an exponent of 1 the decoded value can be held against the plain product: 200 / 255
        // * 0.6 is about 0.471 for red, and blue gives 100 / 255 * 0.5, about 0.196. With another
        // exponent this is skipped, and the pixels are still compared with the decoded value.
        if (decode.g == 1.0f)
        {
            EXPECT_NEAR(decoded[c], float(kSurfaceAlbedo[c]) / 255.0f * kEnvironmentDC[c], 0.02f) << "channel " << c;
        }
    }

    MeshRenderer* plane = AddMeshRenderer("plane", MakePlane(kRealtimePlaneHalfSize), FixtureDynamicLightmapShaderText(),
                                          MakeFlatTexture(kRealtimeMainTexel));
    ASSERT_NE(plane, nullptr);
    plane->SetLightmapIndexInt(0, kDynamicLightmap);
    // Scale 1 and offset 0, so the plane's lightmap coordinates are used unchanged.
    plane->SetLightmapST(Vector4f(1, 1, 0, 0), kDynamicLightmap);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    GetRenderManager().SetCurrentCamera(camera);
    const std::vector<uint8_t> pixels = Frame(*camera);

    const float main[3] = {kRealtimeMainTexel.r, kRealtimeMainTexel.g, kRealtimeMainTexel.b};
    int checked = 0;
    bool failed = false;
    for (int sy = 0; sy < kMesaPictureSize; ++sy)
        for (int sx = 0; sx < kMesaPictureSize; ++sx)
        {
            bool ok = false;
            // Takes the pixel's centre, hence the 0.5, to a world point 10 units in front of the
            // camera, which is treated as the plane's depth.
            const Vector3f p = camera->ScreenToWorldPoint(Vector3f(float(sx) + 0.5f, float(sy) + 0.5f, 10.0f), &ok);
            ASSERT_TRUE(ok);
            // Leaves out the border beyond 0.95 * 4 = 3.8, where a pixel may be partly background.
            if (std::fabs(p.x) > 0.95f * kRealtimePlaneHalfSize || std::fabs(p.y) > 0.95f * kRealtimePlaneHalfSize)
                continue;
            const uint8_t* px = &pixels[(size_t(sy) * kMesaPictureSize + size_t(sx)) * 4];
            for (int c = 0; c < 3; ++c)
            {
                // With an exponent of 1 the wanted bytes are near 60, 90 and 50: for red, 0.5 *
                // 0.471 * 255 is about 60. The tolerance of 3 leaves room for rounding in the
                // 8-bit textures and the picture.
                const int want = int(std::lround(std::clamp(main[c] * decoded[c], 0.0f, 1.0f) * 255.0f));
                if (std::abs(int(px[c]) - want) > 3)
                {
                    // Reports the first mismatch alone, since a wrong plane would otherwise add a
                    // failure for nearly every pixel.
                    if (!failed)
                        ADD_FAILURE() << "pixel " << sx << "," << sy << " channel " << c << ": " << int(px[c]) << ", expected " << want;
                    failed = true;
                }
            }
            ++checked;
        }
    // Without this the test would pass when no pixel fell on the plane, because the loop would
    // have compared nothing.
    EXPECT_GT(checked, 400);
    if (failed)
        WritePicture("realtime-lit-plane", pixels);
}

// Gives every probe the same harmonics, so the expected light on the cube does not depend on where
// it stands among the probes. The blended coefficients are checked first and the drawn faces after
// them, against the same values.
TEST_F(MesaRealtimeGITest, AProbeLitCubeShowsTheRealtimeProbeHarmonics)
{
    auto* probes = static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked));
    FillFixtureLightProbes(*probes);
    probes->AwakeFromLoad(kDefaultAwakeFromLoad);
    // No baked light: what the cube shows comes from the runtime.
    std::vector<SphericalHarmonicsL2> dark(size_t(probes->GetProbeCount()));
    for (SphericalHarmonicsL2& sh : dark)
        sh.SetZero();
    probes->SetBakedCoefficients(dark.data(), int(dark.size()));
    // The settings refer to the probes by instance id; the assertion below shows that the id leads
    // to usable probes before GI data is built for them.
    m_Settings->SetLightProbesInstanceID(probes->GetInstanceID());
    ASSERT_TRUE(m_Settings->HasTetrahedralizedLightProbes());
    gifixtures::Files files;
    // The files take their hashes and sizes from the probe object itself, so the manager can match
    // them to its sets. The count is asserted after RunGI.
    for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
    {
        const gifixtures::Files one = gifixtures::ProbeSetFiles(set.m_Hash, set.m_Size);
        files.insert(files.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(gifixtures::WriteFiles(m_Folder.PathOf("GI"), files));
    // Constant and directional terms per channel (the probes keep four).
    float environment[27] = {};
    const float terms[3][4] = {{0.45f, 0.1f, 0.05f, 0.12f}, {0.3f, -0.05f, 0.1f, 0.02f}, {0.25f, 0.02f, -0.08f, 0.1f}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            environment[c * 9 + k] = terms[c][k];
    EnlightenRuntimeManager& manager = RunGI(environment);
    ASSERT_EQ(manager.GetAddedProbeSets().size(), probes->GetData().m_ProbeSets.size());
    // Compares addresses: the probes read the manager's own output and not a copy, so the manager
    // has to stay alive while the cube is drawn.
    ASSERT_EQ(probes->GetRealtimeCoefficients(), &manager.GetProbeOutput());

    Velka::GameObject* go = nullptr;
    MeshRenderer* cube = AddMeshRenderer("cube", MakeFaceNormalCube(), FixtureProbeLitShaderText(), nullptr);
    ASSERT_NE(cube, nullptr);
    go = cube->GetGameObjectPtr();
    // Used for the cube's position and again for the blend query, so both look at the same point.
    const Vector3f centre(-0.4f, 0.3f, -0.2f);
    Transform* transform = go->QueryComponentTransform();
    transform->SetLocalPosition(centre);
    // Turned about two axes so that more than one face points towards the camera.
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0.7f, 0.0f)));
    transform->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    cube->SetUseLightProbes(true);
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetFov(20.0f);
    GetRenderManager().SetCurrentCamera(camera);
    const std::vector<uint8_t> pixels = Frame(*camera);

    // Every probe has the runtime's terms, so the blend has them too.
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            expected.sh[c * 9 + k] = terms[c][k];
    SphericalHarmonicsL2 blended;
    blended.SetZero();
    SInt32 cell = -1;
    Vector4f weights;
    // Weights that add up to 1 leave equal probes unchanged, so red's constant term must come out
    // as 0.45; the tolerance covers float rounding.
    probes->GetInterpolatedLightProbe(centre, 1.0f, cell, weights, blended);
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(blended.sh[i], expected.sh[i], 1e-4f) << "coefficient " << i;

    bool failed = false;
    int facesSeen = 0;
    ExpectProbeLitFaces(*camera, *transform, Vector3f(0, 0, -10), pixels, expected, 3, facesSeen, failed);
    // The face check has nothing to fail on when no face is visible, so at least two faces must
    // have been seen.
    EXPECT_GE(facesSeen, 2);
    if (failed)
        WritePicture("realtime-probe-lit-cube", pixels);
}
} // namespace
