// The screen-space shadow collection on the OpenGL core device (EGL, Mesa
// llvmpipe) with the built-in resource file's collection shader: a camera
// depth texture cleared to one depth (a plane facing the camera) and a
// shadow map cleared to 0.5, with world-to-shadow matrices whose depth grows
// with world x, give a mask that is 1 where the plane is lit and the
// light's shadow strength where it is shadowed; each probe's world position
// comes from the camera, computed in the test. Random scenes check the
// collection against the plain cascade arithmetic, worked out in the test.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowMask.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace shadowmaskmesa
{
constexpr float kNear = 1.0f;
constexpr float kFar = 21.0f;
constexpr float kPlaneDistance = 10.0f; // view depth of the cleared camera depth
constexpr float kStrength = 0.3f;       // "_LightShadowData".x

// Shadow depth 0.5 + 0.1 x (world x - edge) at the map's centre: behind the
// map's 0.5 (shadowed) exactly right of the edge.
Matrix4x4f ShadowMatrix(float edge)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 0.5f;
    m.Get(1, 3) = 0.5f;
    m.Get(2, 0) = 0.1f;
    m.Get(2, 3) = 0.5f - 0.1f * edge;
    m.Get(3, 3) = 1.0f;
    return m;
}
} // namespace shadowmaskmesa

class MesaShadowMaskTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Texture,
                                     &RegisterClass_RenderTexture, &RegisterClass_QualitySettings}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        m_SavedTexturesHooks = GetTexturesHooks();
        TexturesHooks textures = m_SavedTexturesHooks;
        textures.currentCameraPixelRect = [](RectT<int>& r) {
            r = RectT<int>(0, 0, kMesaPictureSize, kMesaPictureSize);
            return true;
        };
        SetTexturesHooks(textures);
        CreateRenderBufferManager();
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        for (const ShaderAssetFixture& asset : MakeScreenSpaceShadowShaderAssets())
        {
            auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            shader->SetScriptText(VelkaStr(asset.text.c_str()));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            ASSERT_TRUE(shader->IsSupported()) << asset.text;
            mapper->AddShader(*shader);
        }
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetShadersHooks(m_SavedShadersHooks);
            SetTexturesHooks(m_SavedTexturesHooks);
            UninstallHookRows(ShadersHookRows());
            SetManagerPtrInContext(4, nullptr);
            SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
            RenderTexture::SetActive(nullptr);
            GetRenderBufferManager().Cleanup();
            DestroyRenderBufferManager();
            ResetScene();
            Texture::CleanupClass();
            RenderTexture::ClearActiveTable();
            CleanupShaderGlobals();
            gDefaultPassContext.Destroy(&gDefaultPassContext);
            Shader::CleanupErrorShader();
        }
        StopMesaCamera();
    }

    Camera* NewCamera(const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        go->QueryComponentTransform()->SetLocalRotation(rotation);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        camera->SetNear(shadowmaskmesa::kNear);
        camera->SetFar(shadowmaskmesa::kFar);
        return camera;
    }
    static RenderTexture* MakeDepthTarget(int size, RenderTextureFormat format)
    {
        auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        rt->Reset();
        rt->SetWidth(size);
        rt->SetHeight(size);
        rt->SetColorFormat(format);
        rt->SetDepthFormat(kDepthFormat16);
        EXPECT_TRUE(rt->Create());
        return rt;
    }
    void ClearDepth(RenderTexture& target, float depth)
    {
        RenderTexture::SetActive(&target);
        const float black[4] = {0, 0, 0, 0};
        m_Device->Clear(kGfxClearDepth, black, depth, 0);
    }
    // Square blocks of block texels, each cleared to its own depth
    // (depths[row * columns + column]).
    void ClearDepthBlocks(RenderTexture& target, int block, const std::vector<float>& depths)
    {
        RenderTexture::SetActive(&target);
        const float black[4] = {0, 0, 0, 0};
        const int columns = target.GetWidth() / block;
        for (size_t i = 0; i < depths.size(); ++i)
        {
            m_Device->SetScissorRect(RectT<int>(int(i % columns) * block, int(i / columns) * block, block, block));
            m_Device->Clear(kGfxClearDepth, black, depths[i], 0);
        }
        m_Device->DisableScissor();
    }
    static Matrix4x4f& BuiltinMatrix(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinMatrixParam(name, index)) << name;
        return GetGfxDevice().GetBuiltinParamValues().GetMatrix(index);
    }
    static Vector4f& BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
        return GetGfxDevice().GetBuiltinParamValues().GetVector(index);
    }

    ShadersHooks m_SavedShadersHooks;
    TexturesHooks m_SavedTexturesHooks;
    QualitySettings* m_Quality = nullptr;
};

TEST_F(MesaShadowMaskTest, MaskIsOneWhereLitAndTheStrengthWhereShadowed)
{
    using namespace shadowmaskmesa;
    // Only one cascade's matrix puts the edge at world x = 0; the others
    // shadow everything, so a wrong cascade choice shows.
    const Matrix4x4f right = ShadowMatrix(0.0f);
    const Matrix4x4f wrong = ShadowMatrix(-1000.0f);
    const struct
    {
        const char* what;
        int cascades;
        int projection; // 0 split distances, 1 split spheres
        int rightCascade;
    } rows[] = {
        {"one cascade", 1, 0, 0},
        {"split distances, the plane in cascade 1", 2, 0, 1},
        {"split spheres, the plane in cascade 2", 4, 1, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QualitySettingsTestAccess::Current(*m_Quality).shadowProjection = row.projection;
        Camera* camera = NewCamera(Vector3f(2.0f, 0.0f, 0.0f));
        Corvex::ShaderPassContext context;
        camera->SetCameraShaderProps(context, camera->ExtractCameraRenderingParams());

        // The plane: window depth of view depth kPlaneDistance.
        RenderTexture* depth = MakeDepthTarget(kMesaPictureSize, kRTFmtDepth);
        ClearDepth(*depth, kFar * (kPlaneDistance - kNear) / ((kFar - kNear) * kPlaneDistance));
        context.properties.SetTexture(Corvex::FastPropertyName("_CameraDepthTexture"), &depth->GetShaderTexture());
        // A temporary, as the shadow-map renderer hands it over: the collection gives it back.
        RenderTexture* shadowMap = GetRenderBufferManager().GetTempBuffer(32, 32, kDepthFormat16, kRTFmtShadowMap, 0, kRTReadWriteDefault);
        ASSERT_NE(shadowMap, nullptr);
        ClearDepth(*shadowMap, 0.5f);

        Matrix4x4f worldToShadow[4] = {wrong, wrong, wrong, wrong};
        worldToShadow[row.rightCascade] = right;
        // Two cascades: [near, 4) and [4, far); the unused ones beyond far.
        const float splits[5] = {kNear, 4.0f, kFar, kFar * 1.01f, kFar * 1.02f};
        // Spheres 0 and 1 far away, 2 around the camera and the plane.
        const Vector4f spheres[4] = {Vector4f(100, 0, 0, 1), Vector4f(-100, 0, 0, 1), Vector4f(2, 0, 5, 900), Vector4f(2, 0, 5, 1e6f)};
        SetCascadedShadowParams(worldToShadow, row.cascades, splits, spheres, context);
        BuiltinMatrix("_World2Shadow") = worldToShadow[0];
        BuiltinVector("_LightShadowData") = Vector4f(kStrength, 0, 0, 0);

        RenderTexture* mask = CollectScreenSpaceShadows(*camera, nullptr, shadowMap, 1, context);
        ASSERT_NE(mask, nullptr);
        RenderTexture::SetActive(mask);
        const std::vector<uint8_t> pixels = ReadBack();

        int lit = 0, shadowed = 0;
        bool failed = false;
        for (int y = 4; y < kMesaPictureSize; y += 8)
            for (int x = 2; x < kMesaPictureSize; x += 4)
            {
                const Vector3f world =
                    camera->ViewportToWorldPoint(Vector3f((x + 0.5f) / kMesaPictureSize, (y + 0.5f) / kMesaPictureSize, kPlaneDistance));
                if (std::fabs(world.x) < 0.5f)
                    continue; // too close to the edge for one texel
                const bool inShadow = world.x > 0.0f;
                (inShadow ? shadowed : lit)++;
                const int expected = inShadow ? int(std::lround(kStrength * 255.0f)) : 255;
                const int got = pixels[size_t(y * kMesaPictureSize + x) * 4];
                if (std::abs(got - expected) > 2)
                {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") world x " << world.x << ": " << got << ", expected " << expected;
                    failed = true;
                }
            }
        // Both sides are probed: the edge lies inside the picture.
        EXPECT_GT(lit, 8);
        EXPECT_GT(shadowed, 8);
        if (failed)
            WritePicture(std::string("shadow-mask-") + std::to_string(row.cascades) + ".png", pixels);
        GetRenderBufferManager().ReleaseTempBuffer(mask);
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
        RenderTexture::SetActive(nullptr);
    }
}

namespace shadowmaskmesa
{
// What one probe of the random scenes should read, from the plain
// arithmetic of the collection: the world position from the depth along
// the pixel's ray, the cascade from the spheres or split distances, the
// blend of the chosen cascades' shadow positions, the compare. Not valid
// where a rounding could decide: a probe near a sphere, a split, a block
// edge of the map, the map's border or its depth.
struct ProbeScene
{
    double zBuffer[2];
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToShadow[4];
    bool spheres;
    int cascades;
    float splits[5];
    Vector4f sphere[4];
    int mapSize, mapBlock;
    std::vector<float> mapDepths;
};

struct ProbeResult
{
    bool valid;
    int value;
    int cascade; // the first chosen, -1 beyond every cascade
};

ProbeResult ExpectedProbe(const ProbeScene& scene, const Vector3f& ray, double depth)
{
    const ProbeResult invalid = {false, 0, 0};
    const double linear01 = 1.0 / (scene.zBuffer[0] * depth + scene.zBuffer[1]);
    double view[4] = {ray.x * linear01, ray.y * linear01, ray.z * linear01, 1.0};
    double world[4];
    for (int r = 0; r < 4; ++r)
    {
        world[r] = 0.0;
        for (int c = 0; c < 4; ++c)
            world[r] += double(scene.cameraToWorld.Get(r, c)) * view[c];
    }
    double weights[4] = {1, 0, 0, 0};
    if (scene.cascades > 1)
    {
        double inside[4];
        for (int i = 0; i < 4; ++i)
        {
            if (scene.spheres)
            {
                double d2 = 0.0;
                for (int a = 0; a < 3; ++a)
                    d2 += (world[a] - scene.sphere[i][a]) * (world[a] - scene.sphere[i][a]);
                if (std::fabs(d2 - scene.sphere[i].w) < 1e-4 * scene.sphere[i].w)
                    return invalid;
                inside[i] = d2 < scene.sphere[i].w ? 1.0 : 0.0;
            }
            else
            {
                const double z = view[2];
                if (std::fabs(z - scene.splits[i]) < 1e-4 * z || std::fabs(z - scene.splits[i + 1]) < 1e-4 * z)
                    return invalid;
                inside[i] = z >= scene.splits[i] && z < scene.splits[i + 1] ? 1.0 : 0.0;
            }
        }
        weights[0] = inside[0];
        for (int i = 1; i < 4; ++i)
            weights[i] = scene.spheres ? std::clamp(inside[i] - inside[i - 1], 0.0, 1.0) : inside[i];
    }
    int first = -1;
    double coord[3] = {0, 0, 0};
    for (int i = 3; i >= 0; --i)
    {
        if (weights[i] == 0.0)
            continue;
        first = i;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                coord[r] += weights[i] * double(scene.worldToShadow[i].Get(r, c)) * world[c];
    }
    if (first < 0)
        return {true, 255, -1};
    // The compare's four taps lie within half a texel.
    int block[2];
    for (int a = 0; a < 2; ++a)
    {
        const double texel = coord[a] * scene.mapSize;
        if (texel < 1.0 || texel > scene.mapSize - 1.0)
            return invalid;
        const double inBlock = std::fmod(texel, double(scene.mapBlock));
        if (inBlock < 1.0 || inBlock > scene.mapBlock - 1.0)
            return invalid;
        block[a] = int(texel) / scene.mapBlock;
    }
    const double mapDepth = scene.mapDepths[size_t(block[1] * (scene.mapSize / scene.mapBlock) + block[0])];
    if (std::fabs(coord[2] - mapDepth) < 1e-4)
        return invalid;
    return {true, coord[2] <= mapDepth ? 255 : int(std::lround(kStrength * 255.0f)), first};
}
} // namespace shadowmaskmesa

// Seeded random cameras, cascades (matrices, spheres, splits), camera depths
// and shadow maps, both drawn in blocks of one depth each: every probe whose
// answer no rounding can change reads what the plain arithmetic gives.
TEST_F(MesaShadowMaskTest, MaskMatchesThePlainCascadeArithmeticOnRandomScenes)
{
    using namespace shadowmaskmesa;
    std::mt19937 random(20261231);
    const auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    constexpr int kDepthBlock = 8;
    constexpr int kMapSize = 32;
    constexpr int kMapBlock = 8;
    const struct
    {
        const char* what;
        int cascades;
        int projection; // 0 split distances, 1 split spheres
    } variants[] = {{"one cascade", 1, 0}, {"split distances", 4, 0}, {"split spheres", 4, 1}};
    for (const auto& variant : variants)
    {
        SCOPED_TRACE(variant.what);
        QualitySettingsTestAccess::Current(*m_Quality).shadowProjection = variant.projection;
        int lit = 0, shadowed = 0, beyond = 0;
        std::set<int> cascadesSeen;
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(round);
            const Vector3f eye(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
            Camera* camera = NewCamera(eye, EulerToQuaternion(Vector3f(uniform(-1.0f, 1.0f), uniform(-3.1f, 3.1f), uniform(-0.5f, 0.5f))));
            Corvex::ShaderPassContext context;
            camera->SetCameraShaderProps(context, camera->ExtractCameraRenderingParams());

            ProbeScene scene;
            const Vector4f zBuffer = BuiltinVector("_ZBufferParams");
            scene.zBuffer[0] = zBuffer.x;
            scene.zBuffer[1] = zBuffer.y;
            scene.cameraToWorld = BuiltinMatrix("_CameraToWorld");
            scene.spheres = variant.projection == 1;
            scene.cascades = variant.cascades;
            scene.mapSize = kMapSize;
            scene.mapBlock = kMapBlock;

            // Window depths of view depths across the frustum, on the
            // 16-bit grid the target keeps.
            std::vector<float> depths;
            for (int i = 0; i < (kMesaPictureSize / kDepthBlock) * (kMesaPictureSize / kDepthBlock); ++i)
            {
                const float z = uniform(2.0f, 20.0f);
                depths.push_back(std::round(kFar * (z - kNear) / ((kFar - kNear) * z) * 65535.0f) / 65535.0f);
            }
            RenderTexture* depth = MakeDepthTarget(kMesaPictureSize, kRTFmtDepth);
            ClearDepthBlocks(*depth, kDepthBlock, depths);
            context.properties.SetTexture(Corvex::FastPropertyName("_CameraDepthTexture"), &depth->GetShaderTexture());
            RenderTexture* shadowMap =
                GetRenderBufferManager().GetTempBuffer(kMapSize, kMapSize, kDepthFormat16, kRTFmtShadowMap, 0, kRTReadWriteDefault);
            ASSERT_NE(shadowMap, nullptr);
            for (int i = 0; i < (kMapSize / kMapBlock) * (kMapSize / kMapBlock); ++i)
                scene.mapDepths.push_back(std::round(uniform(0.3f, 0.7f) * 65535.0f) / 65535.0f);
            ClearDepthBlocks(*shadowMap, kMapBlock, scene.mapDepths);

            // Each cascade its own turn and scale about a point near the eye,
            // so a wrong choice or a wrong position moves the shadow.
            for (int i = 0; i < 4; ++i)
            {
                const Quaternionf turn = EulerToQuaternion(Vector3f(uniform(-3.1f, 3.1f), uniform(-3.1f, 3.1f), uniform(-3.1f, 3.1f)));
                Matrix4x4f rotation;
                QuaternionToMatrix4x4(turn, rotation);
                const float scale = uniform(0.02f, 0.04f);
                const Vector3f centre = eye + Vector3f(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5));
                Matrix4x4f& m = scene.worldToShadow[i];
                m.SetIdentity();
                for (int r = 0; r < 3; ++r)
                {
                    float offset = 0.5f;
                    for (int c = 0; c < 3; ++c)
                    {
                        m.Get(r, c) = rotation.Get(r, c) * scale;
                        offset -= m.Get(r, c) * centre[c];
                    }
                    m.Get(r, 3) = offset;
                }
                const Vector3f ahead = camera->ViewportToWorldPoint(Vector3f(uniform(0, 1), uniform(0, 1), uniform(3, 15)));
                const float radius = uniform(3, 10);
                scene.sphere[i] = Vector4f(ahead.x, ahead.y, ahead.z, radius * radius);
            }
            scene.splits[0] = kNear;
            for (int i = 1; i < 4; ++i)
                scene.splits[i] = uniform(kNear, 14.0f);
            std::sort(scene.splits + 1, scene.splits + 4);
            scene.splits[4] = uniform(14.0f, 25.0f);
            SetCascadedShadowParams(scene.worldToShadow, variant.cascades, scene.splits, scene.sphere, context);
            BuiltinMatrix("_World2Shadow") = scene.worldToShadow[0];
            BuiltinVector("_LightShadowData") = Vector4f(kStrength, 0, 0, 0);

            RenderTexture* mask = CollectScreenSpaceShadows(*camera, nullptr, shadowMap, 1, context);
            ASSERT_NE(mask, nullptr);
            RenderTexture::SetActive(mask);
            const std::vector<uint8_t> pixels = ReadBack();

            const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
            bool failed = false;
            for (int y = 0; y < kMesaPictureSize; ++y)
                for (int x = 0; x < kMesaPictureSize; ++x)
                {
                    Vector3f ray = worldToCamera.MultiplyPoint3(camera->ViewportToWorldPoint(
                        Vector3f((x + 0.5f) / kMesaPictureSize, (y + 0.5f) / kMesaPictureSize, camera->GetProjectionFar())));
                    ray.z = -ray.z;
                    const double stored = depths[size_t((y / kDepthBlock) * (kMesaPictureSize / kDepthBlock) + x / kDepthBlock)];
                    // Half a step of the depth grid either way must not matter.
                    const ProbeResult expected = ExpectedProbe(scene, ray, stored);
                    const ProbeResult below = ExpectedProbe(scene, ray, stored - 0.5 / 65535.0);
                    const ProbeResult above = ExpectedProbe(scene, ray, stored + 0.5 / 65535.0);
                    if (!expected.valid || !below.valid || !above.valid || below.value != expected.value || above.value != expected.value ||
                        below.cascade != expected.cascade || above.cascade != expected.cascade)
                        continue;
                    (expected.cascade < 0 ? beyond : expected.value == 255 ? lit : shadowed)++;
                    cascadesSeen.insert(expected.cascade);
                    const int got = pixels[size_t(y * kMesaPictureSize + x) * 4];
                    if (std::abs(got - expected.value) > 2 && !failed)
                    {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << ", expected " << expected.value << " (cascade "
                                      << expected.cascade << ")";
                        failed = true;
                    }
                }
            if (failed)
                WritePicture(std::string("shadow-mask-random-") + variant.what + "-" + std::to_string(round) + ".png", pixels);
            GetRenderBufferManager().ReleaseTempBuffer(mask);
            EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
            RenderTexture::SetActive(nullptr);
        }
        // Enough of each answer for the comparison to mean something.
        EXPECT_GT(lit, 200);
        EXPECT_GT(shadowed, 200);
        if (variant.cascades > 1)
        {
            EXPECT_GT(beyond, 20);
            EXPECT_GE(cascadesSeen.size(), 4u) << "cascades chosen: " << cascadesSeen.size() - (beyond > 0 ? 1 : 0);
        }
    }
}
