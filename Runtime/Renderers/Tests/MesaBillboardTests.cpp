// Billboards on the OpenGL core device (EGL, Mesa llvmpipe), drawn through
// the batch manager's group material under an orthographic camera: the
// quad's size, place and image come from the group's own values ("_TreeSize",
// "_TreeInfo", "_ImageTexCoords"), so a picture with the right image at the
// right place shows that they reached the programs. On failure the picture
// is written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/Texture2D.h"

namespace mesabillboards
{
const ColorRGBAf kBackground(0.25f, 0.5f, 0.75f, 1.0f);
// The images' texture, one texel per image: red, green, yellow.
const ColorRGBAf kTexels[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(1, 1, 0, 1)};

class MesaBillboardTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &Velka::RegisterClass_Material, &RegisterClass_Shader,
                                     &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_BillboardAsset}))
            << "EGL with Mesa must start for this test";
        // Without the shader and texture hooks a material's own values and
        // textures never reach the programs: only globals would.
        InstallHookRows(ShadersHookRows());
        InstallTextureHooks();
        m_HooksInstalled = true;
        auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(BillboardShaderText().c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(shader->IsSupported());
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->Reset();
        texture->InitTexture(3, 1, kTexFormatRGBA32, 0);
        for (int x = 0; x < 3; ++x)
            texture->SetPixel(0, x, 0, kTexels[x]);
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapMode(kTexWrapClamp);
        texture->Apply(false, false);
        m_Material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        m_Material->SetShader(shader);
        m_Material->SetTexture(Corvex::FastPropertyName("_MainTex"), texture);
        Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, -10));
        VelkaStr error;
        m_Camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        ASSERT_NE(m_Camera, nullptr) << error;
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(1.0f);
        m_Camera->SetTargetBuffers(1, &m_Color, m_Depth);
    }
    void TearDown() override
    {
        DestroyBillboardBatchManager();
        if (m_HooksInstalled)
        {
            UninstallTextureHooks();
            UninstallHookRows(ShadersHookRows());
        }
        if (m_Device != nullptr)
        {
            GetRenderManager().SetCurrentCamera(nullptr);
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }
    // An asset of width x height above bottom whose images are the
    // texture's texels from firstTexel on.
    BillboardAsset* NewAsset(float width, float height, float bottom, int images, int firstTexel)
    {
        auto* a = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
        a->Reset();
        a->SetWidth(width);
        a->SetHeight(height);
        a->SetBottom(bottom);
        std::vector<Vector4f> rects;
        for (int i = 0; i < images; ++i)
            rects.emplace_back(float(firstTexel + i) / 3.0f, 0.0f, 1.0f / 3.0f, 1.0f);
        a->SetImages(rects, std::vector<uint8_t>(size_t(images), 0));
        a->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
        a->SetMaterial(PPtr<Velka::Material>(m_Material->GetInstanceID()));
        a->AwakeFromLoad(kDefaultAwakeFromLoad);
        return a;
    }
    struct Instance
    {
        int entry;
        Vector3f position;
        float widthScale, heightScale;
    };
    // One frame: the camera's set-up and block, the background, then the
    // instances in one batch of their group's material.
    std::vector<uint8_t> Frame(const std::vector<Instance>& instances, bool faceCameraPosition)
    {
        BillboardBatchManager& manager = GetBillboardBatchManager();
        m_Device->BeginFrame();
        m_Camera->StandaloneSetup(GetDefaultPassContext());
        manager.OnCameraRender(m_Camera->GetCameraToWorldMatrix(), faceCameraPosition);
        const float background[4] = {kBackground.r, kBackground.g, kBackground.b, 1};
        m_Device->Clear(7, background, 1.0f, 0);
        Velka::Material* group = manager.GetRendererMaterial(instances.front().entry);
        EXPECT_NE(group, nullptr);
        const ChannelAssigns* channels = group != nullptr ? group->SetPassSlow(0, GetDefaultPassContext(), 0) : nullptr;
        EXPECT_NE(channels, nullptr);
        if (channels != nullptr)
        {
            manager.ApplyShaderProperties(nullptr);
            EXPECT_TRUE(manager.BeginBatch(group, *channels));
            for (const Instance& i : instances)
                EXPECT_TRUE(manager.AddInstance(i.entry, i.position, i.widthScale, i.heightScale, 0.0f, 0.0f));
            manager.EndBatch();
        }
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }

    Velka::Material* m_Material = nullptr;
    Camera* m_Camera = nullptr;
    bool m_HooksInstalled = false;
};

TEST_F(MesaBillboardTest, TwoAssetsOfOneGroupDrawTheirOwnSizeAndImageInOneBatch)
{
    // The left asset: 0.5 wide, 0.6 high from 0.3 below its place, showing
    // texel 1. The right one: one texel on (its running image index follows
    // the first asset's), 0.4 wide and high from its place, drawn at twice
    // its width.
    BillboardAsset* left = NewAsset(0.5f, 0.6f, -0.3f, 1, 1);
    BillboardAsset* right = NewAsset(0.4f, 0.4f, 0.0f, 1, 2);
    BillboardBatchManager& manager = GetBillboardBatchManager();
    const int a = manager.AddBillboardAsset(PPtr<BillboardAsset>(left->GetInstanceID()));
    const int b = manager.AddBillboardAsset(PPtr<BillboardAsset>(right->GetInstanceID()));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const Vector3f leftAt(-0.5f, 0.0f, 0.0f), rightAt(0.5f, -0.2f, 0.0f);
    ASSERT_EQ(manager.GetEntry(a).group, manager.GetEntry(b).group);

    struct Probe
    {
        float x, y;
        ColorRGBAf expected;
        const char* what;
    };
    const float leftHalf = 0.5f * 0.5f, rightHalf = 0.4f * 2.0f * 0.5f;
    const Probe probes[] = {
        {leftAt.x, leftAt.y, kTexels[1], "left centre"},
        {leftAt.x - leftHalf + 0.05f, leftAt.y + 0.25f, kTexels[1], "left, inside its top-left corner"},
        {leftAt.x - leftHalf - 0.05f, leftAt.y, kBackground, "left of the left quad"},
        {leftAt.x, leftAt.y + 0.35f, kBackground, "above the left quad"},
        {leftAt.x, leftAt.y - 0.35f, kBackground, "below the left quad"},
        {rightAt.x, rightAt.y + 0.2f, kTexels[2], "right centre"},
        {rightAt.x + rightHalf - 0.05f, rightAt.y + 0.05f, kTexels[2], "right, inside its scaled edge"},
        {rightAt.x, rightAt.y - 0.05f, kBackground, "below the right quad's bottom"},
        {rightAt.x, rightAt.y + 0.45f, kBackground, "above the right quad"},
        {0.0f, 0.0f, kBackground, "between the quads"},
    };
    // Both variants: facing the camera's plane, and (with the keyword) its
    // position, which straight ahead of an orthographic camera gives nearly
    // the same quads.
    for (const bool faceCameraPosition : {false, true})
    {
        const std::vector<uint8_t> pixels = Frame({{a, leftAt, 1.0f, 1.0f}, {b, rightAt, 2.0f, 1.0f}}, faceCameraPosition);
        EXPECT_EQ(manager.GetRendererMaterial(a)->IsKeywordEnabled(kBillboardFaceCameraPosKeyword), faceCameraPosition);
        bool ok = true;
        for (const Probe& p : probes)
        {
            const uint8_t* pixel = PixelAt(pixels, p.x, p.y);
            const bool near = Near(pixel, p.expected, p.expected == kBackground ? 2 : 6);
            EXPECT_TRUE(near) << p.what << " at " << p.x << ", " << p.y << (faceCameraPosition ? " facing the position" : "") << ": "
                              << Describe(pixel);
            ok = ok && near;
        }
        if (!ok)
            WritePicture(faceCameraPosition ? "MesaBillboardTest-batch-position.png" : "MesaBillboardTest-batch.png", pixels);
    }
}
} // namespace mesabillboards
