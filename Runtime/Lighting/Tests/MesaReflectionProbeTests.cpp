// A realtime reflection probe on the OpenGL core device (EGL, Mesa
// llvmpipe), end to end: the manager's hidden camera renders the six faces
// of a room of six coloured walls around the probe, the capture is filtered
// with the built-in resource file's blur and copy shaders and copied into
// the probe's own cube, which is read back face by face and level by level.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/Fixtures/SkyboxFixtures.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/TestSupport/MesaLitSceneTest.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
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
#include "TestSupport/TestImage.h"

namespace
{
using ProbeTexel = std::array<int, 4>;
// The walls' colours, by cube face (+X, -X, +Y, -Y, +Z, -Z).
constexpr ProbeTexel kWallColours[6] = {{230, 20, 20, 255},  {20, 200, 30, 255},  {30, 40, 220, 255},
                                        {220, 210, 20, 255}, {200, 30, 210, 255}, {20, 190, 200, 255}};

// A read-back cube: per face, its texels bottom row first (texture row t = 0).
using ProbeCubeLevel = std::array<std::vector<ProbeTexel>, 6>;

// The texel a direction picks with nearest filtering (the device's cube
// face selection and face coordinates; on an exact tie between two axes the
// device takes Y before Z before X, which the blur's diagonal taps meet).
ProbeTexel SampleProbeCube(const ProbeCubeLevel& cube, int size, const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face;
    float sc, tc, ma;
    if (ay >= ax && ay >= az)
        face = d.y > 0 ? 2 : 3, sc = d.x, tc = d.y > 0 ? d.z : -d.z, ma = ay;
    else if (az >= ax)
        face = d.z > 0 ? 4 : 5, sc = d.z > 0 ? d.x : -d.x, tc = -d.y, ma = az;
    else
        face = d.x > 0 ? 0 : 1, sc = d.x > 0 ? -d.z : d.z, tc = -d.y, ma = ax;
    const int col = std::clamp(int(std::floor((sc / ma + 1.0f) * 0.5f * float(size))), 0, size - 1);
    const int row = std::clamp(int(std::floor((tc / ma + 1.0f) * 0.5f * float(size))), 0, size - 1);
    return cube[size_t(face)][size_t(row) * size_t(size) + size_t(col)];
}

// The direction the filter's face quad gives texel (col, row) of a face.
Vector3f ProbeTexelDirection(int face, int col, int row, int size)
{
    const float x = (float(col) + 0.5f) / float(size), y = (float(row) + 0.5f) / float(size);
    const float(&c)[4][3] = kCubemapFaceCorners[face];
    Vector3f d;
    for (int i = 0; i < 3; ++i)
        d[i] = (1 - x) * (1 - y) * c[0][i] + x * (1 - y) * c[1][i] + x * y * c[2][i] + (1 - x) * y * c[3][i];
    return Normalize(d);
}

// Level 1 as the filter blurs it from level 0: 7 x 7 Gaussian taps (radius
// 3, spread 9) on the plane across the direction, one level-1 texel of the
// face (1 / size1) apart, each the nearest level-0 texel.
std::vector<ProbeTexel> BlurProbeFace(const ProbeCubeLevel& level0, int size0, int face)
{
    const int size1 = size0 / 2;
    std::vector<ProbeTexel> out;
    for (int row = 0; row < size1; ++row)
        for (int col = 0; col < size1; ++col)
        {
            const Vector3f n = ProbeTexelDirection(face, col, row, size1);
            const Vector3f up = std::fabs(n.y) < 0.99f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
            const Vector3f t = Normalize(Cross(up, n));
            const Vector3f b = Cross(n, t);
            const float spacing = 1.0f / float(size1);
            double sum[4] = {0, 0, 0, 0}, total = 0;
            for (int y = -3; y <= 3; ++y)
                for (int x = -3; x <= 3; ++x)
                {
                    const double w = std::exp(-double(x * x + y * y) / 9.0);
                    const ProbeTexel s = SampleProbeCube(level0, size0, n + (t * float(x) + b * float(y)) * spacing);
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += w * s[size_t(ch)];
                    total += w;
                }
            out.push_back({int(sum[0] / total + 0.5), int(sum[1] / total + 0.5), int(sum[2] / total + 0.5), int(sum[3] / total + 0.5)});
        }
    return out;
}

class MesaReflectionProbeTest : public MesaLitSceneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            StartMesaCamera(MesaSceneClasses({&RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_LevelGameManager,
                                              &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_Light,
                                              &RegisterClass_RenderSettings, &RegisterClass_ReflectionProbe, &RegisterClass_TimeManager})))
            << "EGL with Mesa must start for this test";
        StartLitScene();
        QualitySetting& level = QualitySettingsTestAccess::Current(*m_Quality);
        level.realtimeReflectionProbes = true;
        for (const ShaderAssetFixture& asset : MakeCubeFilterShaderAssets())
            AddMappedShader(asset.text);
        for (const std::string& text : {ProbeBlitCopyShaderText(), ProbeCubeBlendShaderText()})
            ASSERT_TRUE(AddMappedShader(text)->IsSupported()) << text;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            ReleaseProbeScene();
            // The sky's buffers belong to this test's device.
            CleanupSkyboxMeshes();
            StopLitScene();
        }
        StopMesaCamera();
    }

    void ReleaseProbeScene()
    {
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    }

    void AddWall(Shader* shader, int face)
    {
        static const float kAxis[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        Velka::GameObject* go = CreateGameObject("wall", "Transform", nullptr);
        const Vector3f axis(kAxis[face][0], kAxis[face][1], kAxis[face][2]);
        go->QueryComponentTransform()->SetLocalPosition(axis * 3.0f);
        // The cube mesh spans -1..1: a slab 0.2 thick and 8 wide.
        const Vector3f thin(std::fabs(axis.x) > 0 ? 0.1f : 4.0f, std::fabs(axis.y) > 0 ? 0.1f : 4.0f, std::fabs(axis.z) > 0 ? 0.1f : 4.0f);
        go->QueryComponentTransform()->SetLocalScale(thin);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        ASSERT_NE(renderer, nullptr) << error;
        renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        const ProbeTexel& c = kWallColours[face];
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        renderer->SetShadowCastingMode(kShadowCastingOff);
        renderer->SetReceiveShadows(false);
    }
    // One face and level, bottom row first.
    std::vector<ProbeTexel> Read(RenderTexture& cube, int face, int level)
    {
        const int size = cube.GetWidth() >> level;
        RenderTexture::SetActive(&cube, level, face);
        Image image(size, size, kTexFormatRGBA32);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, size, size, 0, 0));
        std::vector<ProbeTexel> out;
        for (int i = 0; i < size * size; ++i)
        {
            const uint8_t* p = image.GetImageData() + size_t(i) * 4;
            out.push_back({p[0], p[1], p[2], p[3]});
        }
        return out;
    }
};
} // namespace

TEST_F(MesaReflectionProbeTest, ARealtimeProbeCapturesTheSixWallsAroundIt)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(ProbeUnlitShaderText().c_str()));
    for (int face = 0; face < 6; ++face)
        AddWall(shader, face);
    auto* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);

    Velka::GameObject* go = CreateGameObject("probe", "Transform", nullptr);
    VelkaStr error;
    auto* probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
    ASSERT_NE(probe, nullptr) << error;
    constexpr int kSize = 16;
    probe->SetRefreshMode(kRefreshViaScripting);
    probe->SetHDR(false);
    probe->SetResolution(kSize);
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    probe->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
    probe->SetMode(kReflectionProbeModeRealtime);
    ReflectionProbes& probes = GetReflectionProbes();
    ASSERT_NE(probes.GetProbeCamera(), nullptr);
    probes.GetProbeCamera()->SetRenderingPath(1);

    m_Device->BeginFrame();
    const int id = probe->RenderProbe(nullptr);
    for (int frame = 0; frame < 6 && !probe->IsFinishedRendering(id); ++frame)
    {
        time->Update();
        probes.Update();
    }
    ASSERT_TRUE(probe->IsFinishedRendering(id));
    RenderTexture* cube = probe->GetRuntimeTexture();
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(probe->GetTexture(), cube);
    EXPECT_EQ(GetReflectionProbeRenderCount(), 0);
    ASSERT_TRUE(cube->HasMipMap());

    ProbeCubeLevel level0;
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        level0[size_t(face)] = Read(*cube, face, 0);
        const ProbeTexel& centre = level0[size_t(face)][size_t(kSize / 2) * kSize + kSize / 2];
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(centre[size_t(ch)], kWallColours[face][size_t(ch)], 2) << "channel " << ch;
    }
    // Level 1 is the blur of level 0, its edges mixing the neighbouring walls.
    int mixed = 0;
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const std::vector<ProbeTexel> want = BlurProbeFace(level0, kSize, face);
        const std::vector<ProbeTexel> got = Read(*cube, face, 1);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            bool differs = false;
            for (size_t ch = 0; ch < 3; ++ch)
            {
                EXPECT_NEAR(got[i][ch], want[i][ch], 4) << "texel " << i << " channel " << ch;
                differs = differs || std::abs(want[i][ch] - kWallColours[face][ch]) > 8;
            }
            mixed += differs ? 1 : 0;
        }
    }
    EXPECT_GT(mixed, 0) << "the blur must reach across the faces' edges";

    // The script blend: a NaN or out-of-range factor is clamped.
    auto* target = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    target->Reset();
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetDimension(kTexDimCube);
    target->SetDepthFormat(kDepthFormatNone);
    ASSERT_TRUE(target->Create());
    BuiltinTextures::Create();
    for (const auto& [blend, wantCaptured] :
         {std::pair{std::numeric_limits<float>::quiet_NaN(), true}, std::pair{-3.0f, true}, std::pair{5.0f, false}})
    {
        SCOPED_TRACE(blend);
        ASSERT_TRUE(ReflectionProbe::BlendCubemap(cube, BuiltinTextures::GetBlackCubeTexture(), blend, target));
        const ProbeTexel got = Read(*target, 0, 0)[size_t(kSize / 2) * kSize + kSize / 2];
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[size_t(ch)], wantCaptured ? kWallColours[0][size_t(ch)] : 0, 2) << "channel " << ch;
    }
    m_Device->EndFrame();
}

TEST_F(MesaReflectionProbeTest, TheSkyOnlyCaptureShowsTheSkyAndNoneOfTheWalls)
{
    auto* wallShader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    wallShader->SetScriptText(VelkaStr(ProbeUnlitShaderText().c_str()));
    for (int face = 0; face < 6; ++face)
        AddWall(wallShader, face);
    const ColorRGBAf skyColour(0.4f, 0.6f, 0.8f, 1.0f);
    auto* skyShader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    skyShader->SetScriptText(VelkaStr(FixtureSkyFlatShaderText("Test/Probe Sky", skyColour).c_str()));
    skyShader->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(skyShader->IsSupported());
    auto* sky = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
    sky->SetShader(skyShader);
    auto* settings = static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked));
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    settings->SetSkyboxMaterial(sky->GetInstanceID());

    constexpr int kSize = 16;
    auto* target = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    target->Reset();
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetDimension(kTexDimCube);
    target->SetDepthFormat(kDepthFormatNone);
    ASSERT_TRUE(target->Create());
    ReflectionProbes& probes = GetReflectionProbes();
    ASSERT_NE(probes.GetProbeCamera(), nullptr);
    probes.GetProbeCamera()->SetRenderingPath(1);
    // Wherever the camera was left, the capture is taken at the origin, inside the room.
    probes.GetProbeCamera()->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));

    m_Device->BeginFrame();
    ASSERT_TRUE(probes.RenderSkyOnlyCube(*target));
    EXPECT_EQ(GetReflectionProbeRenderCount(), 0);
    const int want[3] = {102, 153, 204};
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const std::vector<ProbeTexel> texels = Read(*target, face, 0);
        for (const size_t at : {size_t(kSize / 2) * kSize + kSize / 2, size_t(0), texels.size() - 1})
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(texels[at][size_t(ch)], want[ch], 2) << "texel " << at << " channel " << ch;
    }
    m_Device->EndFrame();
}
