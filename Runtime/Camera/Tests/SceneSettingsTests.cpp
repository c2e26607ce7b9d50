/*
 * Checks how scene settings take in and write back baked occlusion data, and how occlusion portals
 * and areas keep their state. The fixture starts a scene with the camera and renderer classes, and
 * the tests move settings through serialized fixtures in both directions. Two tests put a double
 * in place of the occlusion library and read its journal to see which calls reached it; another
 * uses the module itself and culls with a camera.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Fixtures/CullingFixtures.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Camera/TestSupport/UmbraTestDouble.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
class SceneSettingsTest : public RendererTest
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses, &RegisterClass_Camera, &RegisterCullingFixtureClasses},
                   {nullptr, &RegisterVisibilityListeners});
        CreateRendererScene();
        Renderer::UpdateAllRenderersInternal(true);
        SetCameraHookGroup(&CameraHooks::culling, DefaultCameraCullingHooks());
        // One test expects an exact list of log messages, so the notice is reset to keep that test
        // independent of those run before it.
        Umbra::ResetTomeNoticeForTests();
    }
    void TearDown() override
    {
        // The context must let go of the settings before they are destroyed, or it would keep a
        // dangling pointer. Tests that never call NewSettings leave the member null.
        SetManagerPtrInContext(ManagerContext::kSceneSettings, nullptr);
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
        RendererTest::TearDown();
        CleanupUmbraModule();
    }

    // The fixture owns the result and destroys it in TearDown. Call it once per test: a second
    // call would overwrite the only pointer to the first object.
    SceneSettings* NewSettings()
    {
        m_Settings = static_cast<SceneSettings*>(Object::Produce(CLASS_ID(SceneSettings), 0, kMemBaseObject, kObjectCreationLocked));
        return m_Settings;
    }
    // Takes the stored form by value, so a temporary or a const object can be passed and the
    // caller's copy stays as it was for later comparison.
    static void Read(SceneSettings& settings, StoredSceneSettings stored)
    {
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        SafeReadFixture(settings, fixture);
    }
    // The reverse of Read: the settings are written to a fixture and read back as the plain stored
    // form, whose fields a test can compare directly.
    static StoredSceneSettings Written(SceneSettings& settings)
    {
        SerializedFixture fixture;
        MakeFixture(settings, fixture);
        StoredSceneSettings stored;
        SafeReadFixture(stored, fixture);
        return stored;
    }

    SceneSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(SceneSettingsTest, ForeignTomeBytesLeaveTheSceneCulledByTheFrustum)
{
    SetupUmbraModule();
    TestRenderer* front = NewRenderer("front", Vector3f(0, 0, 10));
    TestRenderer* behind = NewRenderer("behind", Vector3f(0, 0, -10));
    g_Labels[front] = "front";
    g_Labels[behind] = "behind";
    LogCapture log;
    SceneSettings* settings = NewSettings();
    // The 64 tome bytes give no tome, but the object and portal lists stored beside them are still
    // read.
    Read(*settings, MakeStoredSceneSettings(64));
    EXPECT_EQ(settings->GetUmbraTome(), nullptr);
    EXPECT_EQ(settings->GetPVSObjects().size(), 2u);
    EXPECT_EQ(settings->GetPortals().size(), 1u);
    SetManagerPtrInContext(ManagerContext::kSceneSettings, settings);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    Renderer::UpdateAllRenderersInternal(true);
    Scene().RebuildPVSIfRequested();
    // No renderer has become static, so both are culled through the dynamic list and the static
    // one stays empty.
    EXPECT_EQ(Scene().GetStaticObjectCount(), 0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"This player has no occlusion culling runtime: baked occlusion data is ignored and "
                                                       "scenes render without occlusion culling."});

    GameObject* go = CreateGameObject("cam", "Transform", nullptr);
    VelkaStr error;
    auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
    camera->SetUseOcclusionCulling(true);
    CullResults results;
    camera->Cull(results);
    // The camera asked for occlusion culling, but without a tome the flag ends up off. The frustum
    // alone then separates the renderer at z = 10 from the one at -10.
    EXPECT_FALSE(results.sceneCullingOutput.useOcclusion);
    EXPECT_EQ(results.sceneCullingOutput.visible[kStaticRenderers].size, 0);
    ASSERT_EQ(results.visibleRenderers.size(), 1u);
    EXPECT_EQ(results.visibleRenderers[0].renderer, static_cast<BaseRenderer*>(front));
}

TEST_F(SceneSettingsTest, TomeBytesAreHandedOverAndWrittenBackFromTheTome)
{
    UmbraTestDouble umbra;
    umbra.loadTomes = true;
    SetIUmbra(&umbra);
    SceneSettings* settings = NewSettings();
    // Taken before anything is read, so the bytes found further down can only come from the tome
    // loaded in between.
    EXPECT_TRUE(Written(*settings).pvs.empty()) << "no tome: no bytes";
    const StoredSceneSettings stored = MakeStoredSceneSettings(37);
    Read(*settings, stored);
    ASSERT_NE(settings->GetUmbraTome(), nullptr);
    EXPECT_EQ(Written(*settings).pvs, stored.pvs);

    // Empty bytes release the tome and load none.
    Read(*settings, MakeStoredSceneSettings(0));
    EXPECT_EQ(settings->GetUmbraTome(), nullptr);
    // One load and one unload: the writes in between cause neither, and the empty data leaves no
    // "load 0".
    EXPECT_EQ(umbra.journal, (std::vector<std::string>{"load 37", "unload"}));
    // The double lives on this test's stack and TearDown runs after the body has ended, so the
    // global pointer is dropped here.
    SetIUmbra(nullptr);
}

TEST_F(SceneSettingsTest, PortalsOnInactiveObjectsNeverBlock)
{
    UmbraTestDouble umbra;
    SetIUmbra(&umbra);
    GameObject* go = CreateGameObject("portal", "Transform", nullptr);
    VelkaStr error;
    auto* portal = static_cast<OcclusionPortal*>(AddComponentWithRequirements(*go, CLASS_ID(OcclusionPortal), nullptr, &error));
    ASSERT_NE(portal, nullptr) << error;
    // A new portal has no index. Its own state still changes, but there is nothing to address in
    // the scene.
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetEffectiveOpen());
    EXPECT_TRUE(umbra.journal.empty()) << "no index: the scene is not told";

    portal->SetPortalIndex(3);
    go->Deactivate(kNormalDeactivate);
    EXPECT_TRUE(portal->GetEffectiveOpen());
    EXPECT_FALSE(portal->GetOpen());
    portal->SetOpen(false);
    // Activation wakes the portal, which applies its own state again.
    go->Activate();
    portal->SetOpen(false);
    // One entry each for the deactivation, the SetOpen while inactive, the activation and the last
    // SetOpen. Assigning the index reports nothing, and a repeated state is reported again. While
    // the object is inactive the portal is reported open although its own state is closed.
    EXPECT_EQ(umbra.journal, (std::vector<std::string>{"portal 3 open", "portal 3 open", "portal 3 closed", "portal 3 closed"}));
    SetIUmbra(nullptr);
}

TEST_F(SceneSettingsTest, StoredPortalsAndAreasKeepTheirFields)
{
    auto* area = static_cast<OcclusionArea*>(Object::Produce(CLASS_ID(OcclusionArea), 0, kMemBaseObject, kObjectCreationLocked));
    // Moves the centre off its default so that Reset has something to undo.
    area->SetCenter(Vector3f(4, 5, 6));
    area->Reset();
    EXPECT_EQ(area->GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(area->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_TRUE(area->IsViewVolume());
    area->SetCenter(Vector3f(1, 2, 3));
    area->SetSize(Vector3f(7, 8, 9));
    SerializedFixture fixture;
    MakeFixture(*area, fixture);
    auto* readArea = static_cast<OcclusionArea*>(Object::Produce(CLASS_ID(OcclusionArea), 0, kMemBaseObject, kObjectCreationLocked));
    SafeReadFixture(*readArea, fixture);
    EXPECT_EQ(readArea->GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(readArea->GetSize(), Vector3f(7, 8, 9));
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 2);

    auto* portal = static_cast<OcclusionPortal*>(Object::Produce(CLASS_ID(OcclusionPortal), 0, kMemBaseObject, kObjectCreationLocked));
    EXPECT_TRUE(portal->GetOpen());
    EXPECT_EQ(portal->GetSize(), Vector3f(1, 1, 1));
    // Open is the default, so only a closed portal shows that the field was really stored and
    // read.
    portal->SetOpen(false);
    MakeFixture(*portal, fixture);
    auto* readPortal = static_cast<OcclusionPortal*>(Object::Produce(CLASS_ID(OcclusionPortal), 0, kMemBaseObject, kObjectCreationLocked));
    SafeReadFixture(*readPortal, fixture);
    EXPECT_FALSE(readPortal->GetOpen());
    EXPECT_EQ(readPortal->GetPortalIndex(), -1) << "the index is never stored";
    // These objects were produced without a GameObject, so nothing else destroys them.
    for (Object* o : std::vector<Object*>{area, readArea, portal, readPortal})
        DestroySingleObject(o);
}
