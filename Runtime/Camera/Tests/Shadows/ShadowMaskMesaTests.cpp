// The screen-space shadow collection on the OpenGL core device (EGL, Mesa
// llvmpipe) with the built-in resource file's collection shader: a camera
// depth texture cleared to one depth (a plane facing the camera) and a
// shadow map cleared to 0.5, with world-to-shadow matrices whose depth grows
// with world x, give a mask that is 1 where the plane is lit and the
// light's shadow strength where it is shadowed; each probe's world position
// comes from the camera, computed in the test.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Camera/ShadowMask.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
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

    Camera* NewCamera(const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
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
