// The tree imposter texture's own objects: the render texture's settings,
// the hidden imposter camera that draws only when asked, and their removal.
#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Builds an ImposterRenderTexture over a terrain with no tree prototypes and inspects what it
// creates, without drawing a picture. A recording device stands in for the graphics device, and
// the scene is started with only the classes these objects need. The single test reads the
// texture's settings, then the camera's, and finally calls Cleanup and looks both up by ID. The
// global device and capabilities are replaced for the test and restored at the end.
class ImposterRenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Has to be copied before the flag below is changed, or TearDown would restore the changed
        // value.
        m_SavedCaps = gGraphicsCaps;
        // A device whose render textures can hold mip maps, as the imposters ask.
        gGraphicsCaps.hasRenderTargetMips = true;
        SetGfxDevice(&m_Device);
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Texture, &RegisterClass_RenderTexture,
                    &RegisterClass_TerrainData});
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
    }
    void TearDown() override
    {
        // The render manager and the scene go while the device is still set; only then is the
        // device pointer cleared.
        ReleaseRenderManager();
        ResetScene();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TerrainData* m_Data = nullptr;
};
} // namespace

TEST_F(ImposterRenderTextureTest, TextureAndHiddenCameraAndTheirCleanup)
{
    ImposterRenderTexture imposters(m_Data->GetTreeDatabase());
    RenderTexture* texture = imposters.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Tree Imposter Texture");
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(int(texture->GetColorFormat()), 0);
    EXPECT_EQ(int(texture->GetDepthFormat()), 1);
    EXPECT_TRUE(texture->GetMipMap());
    // A negative bias makes sampling pick sharper mip levels.
    EXPECT_FLOAT_EQ(texture->GetMipMapBias(), -1.0f);
    EXPECT_FALSE(texture->GetSRGBReadWrite());

    Camera* camera = imposters.GetCamera();
    ASSERT_NE(camera, nullptr);
    Velka::GameObject& go = camera->GetGameObject();
    EXPECT_STREQ(go.GetName(), "Imposter Camera");
    EXPECT_EQ(go.GetHideFlags(), 61);
    // A disabled camera takes no part in normal rendering, so it draws only when the imposters
    // ask.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetCullingMask(), 0u);
    EXPECT_EQ(camera->GetClearFlags(), 2u);
    // Alpha 0 keeps the area around the trees transparent.
    EXPECT_EQ(camera->GetBackgroundColor(), ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), texture->GetInstanceID());
    EXPECT_TRUE(imposters.UsesTexture());
    // No update has been requested yet, so none can have been skipped.
    EXPECT_EQ(imposters.GetSkippedUpdates(), 0);

    // The IDs are taken before Cleanup, because the pointers must not be used once the objects are
    // destroyed.
    const int textureID = texture->GetInstanceID(), cameraObjectID = go.GetInstanceID();
    imposters.Cleanup();
    EXPECT_EQ(Object::IDToPointer(textureID), nullptr);
    EXPECT_EQ(Object::IDToPointer(cameraObjectID), nullptr);
    EXPECT_TRUE(imposters.GetAreas().empty());
}
