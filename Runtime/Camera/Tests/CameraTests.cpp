/*
 * Exercises a Camera end to end: defaults and repair of bad values, the stored byte form,
 * registration in the render manager, projection and unprojection, and the culling sequence. The
 * base fixture replaces the screen-size and display-count hooks with functions that read globals,
 * then starts a small scene, so a test changes the screen by assigning a global. The culling
 * fixture builds on it with hooks that append a word to a shared list, which turns the order of
 * culling steps into something to compare. Tests use either a camera on a game object, which takes
 * part in the camera lists and has a transform, or a loose one that they free themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Fixtures/CameraFixtures.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "TestSupport/LogCapture.h"

using Velka::GameObject;

namespace
{
// The hook functions read these at call time, so a test can change them halfway through. SetUp
// puts them back to 100 x 100 and one display, which keeps one test's values from leaking into the
// next.
int g_ScreenWidth = 100;
int g_ScreenHeight = 100;
int g_DisplayCount = 1;

void TestScreenSize(int* w, int* h)
{
    *w = g_ScreenWidth;
    *h = g_ScreenHeight;
}
int TestDisplayCount() { return g_DisplayCount; }

// Holds the hooks that were in force before the test and puts them back at the end. A derived
// fixture that installs more hooks must do so after this SetUp, which replaces the whole hook set,
// and undo them before this TearDown.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the thread that runs the test the main thread before any scene object exists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        g_ScreenWidth = g_ScreenHeight = 100;
        g_DisplayCount = 1;
        m_SavedHooks = GetCameraHooks();
        // Starts from a copy of the saved hooks so that the ones not overridden here keep their
        // values.
        CameraHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &TestScreenSize;
        hooks.getDisplayCount = &TestDisplayCount;
        SetCameraHooks(hooks);
        // The hooks are already in place here, so whatever the scene start asks about the screen
        // gets the test's answers.
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera});
    }
    void TearDown() override
    {
        ReleaseRenderManager();
        ResetScene();
        CleanupAllowNameConversions();
        // Restored last, so the teardown steps above still run with the test's screen size and
        // display count.
        SetCameraHooks(m_SavedHooks);
    }

    // A camera on a new active game object.
    static Camera* NewCamera(const char* name, float depth = 0, bool active = true)
    {
        GameObject* go = CreateGameObjectWithHideFlags(name, active, 0, "Transform", nullptr);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        // The depth is set after the component was added, so an active camera has already been
        // registered at its earlier depth and is sorted again here. Tests of list order rely on
        // this path as well.
        camera->SetDepth(depth);
        return camera;
    }
    // Produces a camera that belongs to no game object and so is not activated. Reset supplies the
    // default values. The caller frees it with DestroySingleObject, whereas a camera from
    // NewCamera goes away with its game object.
    static Camera* LooseCamera()
    {
        auto* c = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        c->Reset();
        return c;
    }
    // Turns the list's PPtr entries into plain pointers, so that one vector comparison checks
    // identity, order and length together. A stale entry would show up as an extra element.
    static std::vector<Camera*> Resolve(const RenderManager::CameraList& list)
    {
        std::vector<Camera*> out;
        for (PPtr<Camera> c : list)
            out.push_back(c);
        return out;
    }

    CameraHooks m_SavedHooks;
};

// Compares component by component, so a failure names the axis. A tolerance of 0 demands equal
// values.
void ExpectNear3(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

// ---------------------------------------------------------------- component

TEST_F(CameraTest, ConstructionAndResetGiveTheDefaults)
{
    Camera* c = LooseCamera();
    EXPECT_EQ(c->GetRenderingPath(), -1);
    EXPECT_EQ(c->GetClearFlags(), 1u);
    EXPECT_FLOAT_EQ(c->GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(c->GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(c->GetFov(), 60.0f);
    EXPECT_FLOAT_EQ(c->GetOrthographicSize(), 5.0f);
    EXPECT_FLOAT_EQ(c->GetDepthOfView(), 0.5f);
    EXPECT_FLOAT_EQ(c->GetDepthLevel(), 5.0f);
    // The eye value works as a mask: 1 is the first eye, 2 the second, and 3 both. The stereo
    // range test below shows how it becomes a range.
    EXPECT_EQ(c->GetTargetEye(), 3);
    EXPECT_EQ(c->GetTargetDisplay(), 0u);
    EXPECT_EQ(c->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c->GetEventMask(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(c->GetStereoSeparation(), 0.022f);
    EXPECT_FLOAT_EQ(c->GetStereoConvergence(), 10.0f);
    EXPECT_EQ(c->GetCameraType(), 1);
    EXPECT_EQ(c->GetTargetColorBufferCount(), 1);
    EXPECT_TRUE(c->GetUseOcclusionCulling());
    EXPECT_TRUE(c->IsImplicitWorldToCameraMatrix());
    EXPECT_TRUE(c->IsImplicitProjectionMatrix());
    EXPECT_TRUE(c->IsImplicitAspect());
    EXPECT_EQ(c->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    // The expected channels are byte values divided by 255, and the alpha is 5/255 rather than
    // fully clear or opaque.
    EXPECT_EQ(c->GetBackgroundColor(), ColorRGBAf(49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f));
    EXPECT_EQ(c->GetCommandBufferCount(), 0);
    DestroySingleObject(c);
}

TEST_F(CameraTest, CheckConsistencyRepairsPathAndClipDistances)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rendering path is clamped to -1..3, so 99 becomes 3 and -7 becomes -1. A perspective
    // near distance is raised to at least 0.01, while an orthographic one may be zero or negative.
    // Far must then lie at least 0.01 beyond the repaired near: 50 and 10 give 50.01, and two NaNs
    // give 0.01 and 0.02.
    const struct
    {
        bool ortho;
        int path;
        float nearIn, farIn;
        int pathOut;
        float nearOut, farOut;
    } rows[] = {
        {false, 1, 0.0f, 0.0f, 1, 0.01f, 0.02f},       {true, 1, 0.0f, 0.0f, 1, 0.0f, 0.01f},
        {true, 2, -5.0f, 10.0f, 2, -5.0f, 10.0f},      {false, 99, 0.3f, 1000.0f, 3, 0.3f, 1000.0f},
        {false, -7, 0.3f, 1000.0f, -1, 0.3f, 1000.0f}, {false, 0, 50.0f, 10.0f, 0, 50.0f, 50.01f},
        {false, 0, nan, nan, 0, 0.01f, 0.02f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.nearIn) + " " + std::to_string(row.farIn));
        Camera* c = LooseCamera();
        c->SetOrthographic(row.ortho);
        c->SetRenderingPath(row.path);
        c->SetNear(row.nearIn);
        c->SetFar(row.farIn);
        c->CheckConsistency();
        EXPECT_EQ(c->GetRenderingPath(), row.pathOut);
        EXPECT_FLOAT_EQ(c->GetNear(), row.nearOut);
        EXPECT_FLOAT_EQ(c->GetFar(), row.farOut);
        DestroySingleObject(c);
    }
}

TEST_F(CameraTest, StereoEyeRange)
{
    // The range is half open over eye indices 0 and 1. Mask 3 gives 0..2, mask 2 gives 1..2, and
    // mask 0 gives the empty range 1..1, so a loop over it does nothing. Mirror mode gives 0..1
    // whatever the mask, as the row with mask 2 shows.
    const struct
    {
        int eye;
        bool mirror;
        int begin, end;
    } rows[] = {
        {3, false, 0, 2}, {1, false, 0, 1}, {2, false, 1, 2}, {0, false, 1, 1}, {3, true, 0, 1}, {2, true, 0, 1},
    };
    Camera* c = LooseCamera();
    for (const auto& row : rows)
    {
        c->SetTargetEye(row.eye);
        c->SetStereoMirrorMode(row.mirror);
        EXPECT_EQ(c->GetStereoEyeBegin(), row.begin) << row.eye << " " << row.mirror;
        EXPECT_EQ(c->GetStereoEyeEnd(), row.end) << row.eye << " " << row.mirror;
    }
    DestroySingleObject(c);
}

TEST_F(CameraTest, SettersMarkTheirMatricesAndFlags)
{
    Camera* c = LooseCamera();
    const Matrix4x4f before = c->GetProjectionMatrix();
    c->SetFov(90);
    // No explicit update is called: asking for the matrix after a field of view change must
    // already give the new one.
    EXPECT_NE(c->GetProjectionMatrix().Get(1, 1), before.Get(1, 1));
    c->SetAspect(2);
    EXPECT_FALSE(c->IsImplicitAspect());
    // The aspect divides the horizontal scale alone, so at aspect 2 element (0, 0) is half of
    // element (1, 1).
    EXPECT_FLOAT_EQ(c->GetProjectionMatrix().Get(0, 0), c->GetProjectionMatrix().Get(1, 1) / 2);
    c->ResetAspect();
    EXPECT_TRUE(c->IsImplicitAspect());
    EXPECT_FLOAT_EQ(c->GetAspect(), 1.0f); // 100 x 100

    // A straight projection also becomes the skybox's; an oblique one does not.
    Matrix4x4f offCentre;
    // The frustum is off-centre but its near plane is still perpendicular to the view axis, which
    // is what counts as straight here.
    offCentre.SetPerspective(-1.0f, 3.0f, 2.0f, -1.0f, 1.0f, 50.0f);
    c->SetProjectionMatrix(offCentre);
    EXPECT_FALSE(c->IsImplicitProjectionMatrix());
    Matrix4x4f oblique = offCentre;
    // A nonzero element in row 2, column 0 makes clip depth depend on x, which tilts the near
    // plane and makes the projection oblique.
    oblique.Get(2, 0) = 0.25f;
    c->SetProjectionMatrix(oblique);
    Matrix4x4f sky;
    c->GetSkyboxProjectionMatrix(c->GetNear(), sky);
    Matrix4x4f expected;
    // The skybox matrix keeps the shape of the last straight projection but takes the requested
    // near and the camera's own far. The extents were given at near 1, so at near 0.3 they shrink
    // to -0.3, 0.9, 0.6 and -0.3, and far becomes 1000 instead of 50. Had the oblique matrix been
    // taken over, element (2, 0) would differ.
    expected.SetPerspective(-1.0f * 0.3f, 3.0f * 0.3f, 2.0f * 0.3f, -1.0f * 0.3f, 0.3f, 1000.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(sky[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << i;
    // Resetting also drops the remembered skybox projection. From here the skybox uses the
    // implicit projection, rebuilt for whatever near distance is passed in.
    c->ResetProjectionMatrix();
    c->GetSkyboxProjectionMatrix(2.0f, sky);
    c->GetImplicitProjectionMatrix(2.0f, expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(sky[i], expected[i]) << i;
    DestroySingleObject(c);
}

TEST_F(CameraTest, CopyFromKeepsHDRAndTheSkyboxProjection)
{
    Camera* source = NewCamera("source");
    Camera* target = NewCamera("target");
    FillFixtureCamera(*source, 4);
    // Set after the fixture fill, so that the two cameras surely differ in this flag and the copy
    // has something to leave alone.
    source->SetHDR(true);
    source->SetEventMask(0x55);
    source->GetGameObject().SetLayer(7);
    source->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    target->SetHDR(false);
    target->CopyFrom(*source);
    EXPECT_FALSE(target->GetHDR());
    EXPECT_EQ(target->GetEventMask(), 0x55u);
    EXPECT_FLOAT_EQ(target->GetFov(), source->GetFov());
    EXPECT_FLOAT_EQ(target->GetNear(), source->GetNear());
    EXPECT_EQ(target->GetCullingMask(), source->GetCullingMask());
    EXPECT_EQ(target->GetTargetEye(), source->GetTargetEye());
    // The copy reaches beyond the component: the target's game object takes over the source's
    // layer, and its transform the source's position.
    EXPECT_EQ(target->GetGameObject().GetLayer(), 7);
    ExpectNear3(target->GetPosition(), Vector3f(1, 2, 3), 1e-6f);
    DestroyObjectHighLevel(&source->GetGameObject());
    DestroyObjectHighLevel(&target->GetGameObject());
}

// ---------------------------------------------------------------- stored form

TEST_F(CameraTest, StoredFormRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    // The source is written, read into a fresh camera, and that camera is written again. Equal
    // bytes mean that no stored field was lost or changed on the way, without listing the fields
    // here. The loops cover both byte orders and both ways of reading.
    for (int seed : {0, 3, 4})
        for (bool swap : {false, true})
            for (bool trees : {false, true})
            {
                SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(swap) + " " + std::to_string(trees));
                Camera* source = LooseCamera();
                FillFixtureCamera(*source, seed);
                SerializedFixture fixture;
                MakeFixture(*source, fixture, swap);
                Camera* target = LooseCamera();
                // With type trees the reader works from the layout that the fixture carries.
                // Without them it takes the raw bytes in order, so it has to be told about
                // swapping through the flag.
                if (trees)
                    SafeReadFixture(*target, fixture);
                else
                    ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                SerializedFixture again;
                MakeFixture(*target, again, swap);
                EXPECT_EQ(again.data, fixture.data);
                // Byte equality alone would also hold if a field were missing from both writes, so
                // a few values are compared directly between the two cameras.
                EXPECT_EQ(target->GetTargetTexture().GetInstanceID(), source->GetTargetTexture().GetInstanceID());
                EXPECT_EQ(target->GetCullingMask(), source->GetCullingMask());
                EXPECT_EQ(target->GetStereoMirrorMode(), source->GetStereoMirrorMode());
                DestroySingleObject(source);
                DestroySingleObject(target);
            }
}

TEST_F(CameraTest, TheStoredLayoutNamesTypesAndFlagsEachField)
{
    Camera* c = LooseCamera();
    SerializedFixture fixture;
    MakeFixture(*c, fixture);
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 2);
    // The rows stand in stored order, and the walk below compares them one to one. Inserting,
    // renaming or reordering a field changes the layout and has to be reflected here. Small fields
    // align only at the end of a run: m_HDR does not, because the bool after it follows directly
    // and aligns for both.
    const struct
    {
        const char* name;
        const char* type;
        UInt32 flags;
        bool aligns;
    } rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041, false},
        {"m_Enabled", "UInt8", 0x101, true},
        {"m_ClearFlags", "unsigned int", 0x800, false},
        {"m_BackGroundColor", "ColorRGBA", 0x800, false},
        {"m_NormalizedViewPortRect", "Rectf", 0, false},
        {"near clip plane", "float", 0, false},
        {"far clip plane", "float", 0, false},
        {"field of view", "float", 0x800, false},
        {"depth of view", "float", 0, false},
        {"depth level", "float", 0, false},
        {"orthographic", "bool", 0, true},
        {"orthographic size", "float", 0, false},
        {"m_Depth", "float", 0, false},
        {"m_CullingMask", "BitField", 0, false},
        {"m_RenderingPath", "int", 0, false},
        {"m_TargetTexture", "PPtr<RenderTexture>", 0, false},
        {"m_TargetDisplay", "unsigned int", 0, false},
        {"m_TargetEye", "int", 0, false},
        {"m_HDR", "bool", 0, false},
        {"m_OcclusionCulling", "bool", 0, true},
        {"m_StereoConvergence", "float", 0, false},
        {"m_StereoSeparation", "float", 0, false},
        {"m_StereoMirrorMode", "bool", 0, false},
    };
    TypeTreeIterator field = fixture.tree.Root().Children();
    for (const auto& row : rows)
    {
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type) << row.name;
        // Both alignment flags are masked out, so the flags column holds just the remaining ones.
        // The field's own alignment is checked separately on the next line, and kChildAligns is
        // not checked at all.
        EXPECT_EQ(field.GetNode().m_MetaFlag & ~UInt32(kAlignAfterField | kChildAligns), row.flags) << row.name;
        EXPECT_EQ((field.GetNode().m_MetaFlag & kAlignAfterField) != 0, row.aligns) << row.name;
        // The mask is a nested type with a version of its own and a single-purpose child that
        // holds the bits, so it needs a look one level down.
        if (std::string(row.name) == "m_CullingMask")
        {
            EXPECT_EQ(field.GetNode().m_Version, 2);
            TypeTreeIterator bits = field.Children();
            ASSERT_FALSE(bits.IsNull());
            EXPECT_STREQ(bits.Name(), "m_Bits");
            EXPECT_EQ(bits.GetNode().m_MetaFlag & ~UInt32(kAlignAfterField | kChildAligns), 0x400001u);
        }
        field = field.Next();
    }
    // The table must cover the whole layout: a field added after the last row fails here.
    EXPECT_TRUE(field.IsNull());
    DestroySingleObject(c);
}

TEST_F(CameraTest, OldStoredFormReadsTheRenamedFlagAndWidensTheMask)
{
    // Bit 5 of the old mask, value 32, decides what happens to the upper 16 bits. When it is set
    // they are all filled, so 32 reads as 0xFFFF0020 and 33 as 0xFFFF0021. When it is clear, as in
    // 0xFFDF, the mask is read unchanged.
    const struct
    {
        uint32_t storedMask;
        uint32_t readMask;
        bool ortho;
    } rows[] = {
        {32, 0xFFFF0020u, true},
        {0xFFDF, 0xFFDFu, false},
        {1 | 32, 0xFFFF0021u, true},
    };
    for (bool swap : {false, true})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::to_string(row.storedMask) + " " + std::to_string(swap));
            OldStoredCamera old;
            old.cullingMask = row.storedMask;
            old.orthographic = row.ortho;
            SerializedFixture fixture;
            MakeFixture(old, fixture, swap);
            Camera* c = LooseCamera();
            // Goes through the type tree, since the old layout differs from the current one and a
            // plain byte read could not match fields by name.
            SafeReadFixture(*c, fixture);
            EXPECT_EQ(c->GetOrthographic(), row.ortho);
            EXPECT_EQ(c->GetCullingMask(), row.readMask);
            // These three differ from the values Reset gives (0.3, 60 and 1), so they prove that
            // the fields were really read from the old data.
            EXPECT_FLOAT_EQ(c->GetNear(), 0.5f);
            EXPECT_FLOAT_EQ(c->GetFov(), 45.0f);
            EXPECT_EQ(c->GetClearFlags(), 2u);
            DestroySingleObject(c);
        }
}

// ---------------------------------------------------------------- camera lists

TEST_F(CameraTest, CamerasRegisterByDepthAndEqualDepthsKeepTheirOrder)
{
    Camera* a = NewCamera("a", 1);
    Camera* b = NewCamera("b", 0);
    Camera* c = NewCamera("c", 1);
    // Lower depth comes first, so b leads. The other two share depth 1 and stay in the order in
    // which they were added.
    EXPECT_EQ(Resolve(GetRenderManager().GetOnscreenCameras()), (std::vector<Camera*>{b, a, c}));
    // Re-sorted through remove and add.
    b->SetDepth(5);
    EXPECT_EQ(Resolve(GetRenderManager().GetOnscreenCameras()), (std::vector<Camera*>{a, c, b}));
    // A target texture moves it to the off-screen list; setting it again changes nothing.
    a->SetTargetTextureID(12345);
    EXPECT_EQ(Resolve(GetRenderManager().GetOnscreenCameras()), (std::vector<Camera*>{c, b}));
    // The test creates no texture with this ID, yet the camera changes lists, so the ID alone
    // decides.
    EXPECT_EQ(Resolve(GetRenderManager().GetOffscreenCameras()), (std::vector<Camera*>{a}));
    a->SetTargetTextureID(12345);
    EXPECT_EQ(Resolve(GetRenderManager().GetOffscreenCameras()), (std::vector<Camera*>{a}));
    a->SetTargetTextureID(0);
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameras().empty());
    // Removing the current camera falls back to the first on-screen one.
    GetRenderManager().SetCurrentCamera(b);
    b->SetEnabled(false);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), c);
    // Clearing the texture registered a again. It has the same depth as c and was added later, so
    // it now stands behind c although it was created first.
    EXPECT_EQ(Resolve(GetRenderManager().GetOnscreenCameras()), (std::vector<Camera*>{c, a}));
}

TEST_F(CameraTest, ACameraFreedWithoutBeingDeactivatedLeavesTheLists)
{
    Camera* a = NewCamera("a", 0);
    Camera* b = NewCamera("b", 1);
    // The camera about to be freed is made current, so that the test also covers the replacement
    // of a dangling current camera.
    GetRenderManager().SetCurrentCamera(a);
    // As when every object is freed at once: no deactivation first.
    DeleteObjectUnlocked(a);
    // The freed camera has to take itself out of the list, because no deactivation did it
    // beforehand.
    EXPECT_EQ(Resolve(GetRenderManager().GetOnscreenCameras()), (std::vector<Camera*>{b}));
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), b);
}

// While the manager is inside rendering or culling, additions and removals are held back so that
// the list being walked stays the same. The last request made for a camera is the one that counts
// once they are applied.
TEST_F(CameraTest, ChangesWhileRenderingWaitForTheLoopsEnd)
{
    Camera* a = NewCamera("a", 0);
    RenderManager& manager = GetRenderManager();
    manager.SetInsideRenderOrCull(true);
    Camera* b = NewCamera("b", -1);
    a->SetEnabled(false);
    // Neither the new camera b nor the disabling of a is visible yet.
    EXPECT_EQ(Resolve(manager.GetOnscreenCameras()), (std::vector<Camera*>{a}));
    Camera* c = NewCamera("c", 2);
    c->SetEnabled(false); // added and removed in one loop: in neither list
    // The flag is cleared before the pending changes are applied. They then take effect together:
    // b enters, a leaves, and c, added and removed in between, appears nowhere.
    manager.SetInsideRenderOrCull(false);
    manager.ApplyPendingCameraChanges();
    EXPECT_EQ(Resolve(manager.GetOnscreenCameras()), (std::vector<Camera*>{b}));
}

TEST_F(CameraTest, ATargetDisplayThatDoesNotExistDisablesTheCamera)
{
    g_DisplayCount = 1;
    // The object starts inactive so that the display can be chosen before the camera is first
    // activated. With one display, index 3 does not exist, and activation answers by disabling the
    // component rather than registering it.
    GameObject* go = CreateGameObjectWithHideFlags("far display", false, 0, "Transform", nullptr);
    VelkaStr error;
    auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
    ASSERT_NE(camera, nullptr);
    camera->SetTargetDisplay(3);
    go->Activate();
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
}

TEST_F(CameraTest, FindMainCameraFindsTheRealCamera)
{
    // Created first and left untagged, so taking simply the first camera would give the wrong
    // result.
    Camera* other = NewCamera("other");
    Camera* main = NewCamera("main");
    main->GetGameObject().SetTag(kMainCameraTag);
    EXPECT_EQ(FindMainCamera(), main);
    EXPECT_NE(FindMainCamera(), other);
    main->SetEnabled(false);
    // A disabled camera does not count even with the tag, and the untagged one is not used as a
    // substitute.
    EXPECT_EQ(FindMainCamera(), nullptr);
}

// ---------------------------------------------------------------- projection

TEST_F(CameraTest, PixelRectangleOfTheViewport)
{
    // The viewport is scaled to the target and its edges are clipped to it. At 100 wide, 0.5 with
    // width 0.75 spans 50..125 and is cut to 50..100. At 200 wide, -0.5 with width 1 spans
    // -100..100 and becomes 0..100. A viewport wholly to the right keeps its x of 150 but gets
    // width 0, not a negative one.
    const struct
    {
        Rectf viewport;
        int w, h;
        Rectf pixels;
    } rows[] = {
        {{0.5f, 0, 0.75f, 1}, 100, 100, {50, 0, 50, 100}},
        {{0, 0, 1, 1}, 640, 480, {0, 0, 640, 480}},
        {{-0.5f, 0.25f, 1, 0.5f}, 200, 100, {0, 25, 100, 50}},
        {{1.5f, 0, 1, 1}, 100, 100, {150, 0, 0, 100}},
    };
    Camera* c = LooseCamera();
    for (const auto& row : rows)
    {
        g_ScreenWidth = row.w;
        g_ScreenHeight = row.h;
        c->SetNormalizedViewportRect(row.viewport);
        const Rectf r = c->GetCameraRect();
        EXPECT_EQ(r, row.pixels) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
    DestroySingleObject(c);
}

TEST_F(CameraTest, ScreenViewportRectOnAZeroSizeTargetIsEmpty)
{
    Camera* c = LooseCamera();
    c->SetScreenViewportRect(Rectf(10, 20, 30, 40));
    EXPECT_EQ(c->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    // Just the width drops to zero while the height stays 100, and still the whole rectangle comes
    // out empty. Dividing by the width would otherwise store infinities.
    g_ScreenWidth = 0;
    c->SetScreenViewportRect(Rectf(10, 20, 30, 40));
    EXPECT_EQ(c->GetNormalizedViewportRect(), Rectf(0, 0, 0, 0));
    // A zero-size rectangle answers the origin instead of infinities.
    const Vector3f v = c->ScreenToViewportPoint(Vector3f(5, 5, 7));
    // The depth passes through untouched even when x and y cannot be computed.
    EXPECT_EQ(v, Vector3f(0, 0, 7));
    DestroySingleObject(c);
}

TEST_F(CameraTest, RoundRectToInt)
{
    // Edges are rounded rather than sizes, so rectangles that share an edge still meet. In the
    // second row x = 10.4 goes to 10 and the right edge 110.6 to 111, which gives width 101
    // although the width itself was 100.2. Halves round up, so -2.5 becomes -2. Infinite and huge
    // sizes stop at 536870912, which is 2 to the power 29.
    const struct
    {
        Rectf in;
        RectT<int> out;
    } rows[] = {
        {{-0.6f, 0.4f, 10.2f, 5.5f}, {-1, 0, 11, 6}},
        {{10.4f, 10.6f, 100.2f, 50.5f}, {10, 11, 101, 50}},
        {{0, 0, 640, 480}, {0, 0, 640, 480}},
        {{-2.5f, -1.2f, 1.0f, 0.4f}, {-2, -1, 1, 1}},
        // Stored NaNs and infinities give a bounded rectangle, not undefined conversions.
        {{std::numeric_limits<float>::quiet_NaN(), 0, 10, std::numeric_limits<float>::quiet_NaN()}, {0, 0, 0, 0}},
        {{0, 0, std::numeric_limits<float>::infinity(), 1e20f}, {0, 0, 536870912, 536870912}},
    };
    for (const auto& row : rows)
    {
        const RectT<int> r = RoundRectToInt(row.in);
        EXPECT_EQ(r, row.out) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
}

TEST_F(CameraTest, ViewMatrixFollowsTheTransformLazily)
{
    Camera* c = NewCamera("view");
    Transform* t = c->GetGameObject().QueryComponentTransform();
    t->SetPosition(Vector3f(1, 2, 3));
    t->SetLocalScale(Vector3f(4, 4, 4));
    // Scale is left out; the camera looks down -z.
    ExpectNear3(c->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1, 2, 13)), Vector3f(0, 0, -10), 1e-5f);
    // Nothing tells the camera about the move, so the getter itself has to notice that the
    // transform changed. A matrix cached from the first call would give the wrong depth here.
    t->SetPosition(Vector3f(0, 0, 0));
    ExpectNear3(c->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0, 0, 1)), Vector3f(0, 0, -1), 1e-5f);
    // An explicit view is kept whatever the transform does.
    Matrix4x4f explicitView;
    explicitView.SetScale(Vector3f(2, 2, 2));
    c->SetWorldToCameraMatrix(explicitView);
    t->SetPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(c->GetWorldToCameraMatrix().Get(0, 0), 2.0f);
    // The clip matrix is projection times view, in that order, and must use the explicit view as
    // well.
    Matrix4x4f expectedClip = c->GetProjectionMatrix() * explicitView;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(c->GetWorldToClipMatrix()[i], expectedClip[i]) << i;
    c->ResetWorldToCameraMatrix();
    // The move to (5, 5, 5) happened while the explicit view was in force. After the reset it must
    // be picked up, which puts a point one unit ahead at depth -1.
    ExpectNear3(c->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(5, 5, 6)), Vector3f(0, 0, -1), 1e-5f);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraTest, ProjectionNearAndFar)
{
    Camera* c = LooseCamera();
    EXPECT_FLOAT_EQ(c->GetProjectionNear(), 0.3f);
    EXPECT_FLOAT_EQ(c->GetProjectionFar(), 1000.0f);
    // An explicit symmetric frustum: read back from the matrix.
    Matrix4x4f m;
    m.SetPerspective(50.0f, 1.5f, 2.0f, 300.0f);
    c->SetProjectionMatrix(m);
    // The members still hold 0.3 and 1000, so 2 and 300 can come only from the matrix. Far gets a
    // wider tolerance because it is recovered from a small difference of nearly equal floats,
    // which magnifies rounding.
    EXPECT_NEAR(c->GetProjectionNear(), 2.0f, 1e-3f);
    EXPECT_NEAR(c->GetProjectionFar(), 300.0f, 0.1f);
    // Off-centre and oblique: the members again.
    m.SetPerspective(-1.0f, 3.0f, 2.0f, -1.0f, 2.0f, 300.0f);
    c->SetProjectionMatrix(m);
    EXPECT_FLOAT_EQ(c->GetProjectionNear(), 0.3f);
    EXPECT_FLOAT_EQ(c->GetProjectionFar(), 1000.0f);
    DestroySingleObject(c);
}

TEST_F(CameraTest, OrthographicCameraFillsTheViewport)
{
    g_ScreenWidth = 200;
    g_ScreenHeight = 100;
    Camera* c = NewCamera("ortho");
    c->SetOrthographic(true);
    c->SetOrthographicSize(5);
    EXPECT_FLOAT_EQ(c->GetAspect(), 2.0f);
    // The orthographic size is half the height, so size 5 at aspect 2 covers 10 units to each side
    // and 5 up and down. That puts (-10, -5) at viewport (0, 0) and (10, 5) at (1, 1). The third
    // component is the distance ahead of the camera, not a value from 0 to 1.
    const struct
    {
        Vector3f world;
        Vector3f viewport;
    } rows[] = {
        {{-10, -5, 10}, {0, 0, 10}},
        {{10, 5, 10}, {1, 1, 10}},
        {{0, 0, 3}, {0.5f, 0.5f, 3}},
    };
    for (const auto& row : rows)
        ExpectNear3(c->WorldToViewportPoint(row.world), row.viewport, 1e-5f);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraTest, WorldScreenAndViewportRoundTrips)
{
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    for (bool ortho : {false, true})
    {
        Camera* c = NewCamera("trip");
        Transform* t = c->GetGameObject().QueryComponentTransform();
        t->SetPosition(Vector3f(3, -2, 1));
        // A rotation about all three axes, so that a swapped axis or a wrong sign cannot cancel
        // out.
        t->SetRotation(Normalize(Quaternionf(0.1f, 0.3f, -0.2f, 0.9f)));
        c->SetOrthographic(ortho);
        // The camera looks down its own -z, so the z axis of the camera-to-world matrix points
        // backwards and has to be negated.
        const Vector3f forward = -c->GetCameraToWorldMatrix().GetAxisZ();
        const Vector3f right = c->GetCameraToWorldMatrix().GetAxisX();
        for (float d : {1.0f, 10.0f, 250.0f})
            for (float side : {-0.3f, 0.0f, 0.4f})
            {
                // The sideways offset grows with the distance, which keeps the viewing angle
                // constant. For the orthographic camera the far points land well outside the view:
                // 0.4 * 250 is 100 units aside. The conversion must still succeed, since the flag
                // says whether a point can be projected, not whether it is visible.
                const Vector3f p = t->GetPosition() + forward * d + right * (side * d);
                bool ok = false;
                const Vector3f screen = c->WorldToScreenPoint(p, &ok);
                ASSERT_TRUE(ok);
                // The offset is at right angles to forward, so the depth is exactly d and not the
                // straight-line distance to the point.
                EXPECT_NEAR(screen.z, d, 1e-4f * d);
                // Relative to the point's size: the inverse carries the far plane's range.
                const float tolerance = 1e-4f * std::max(1.0f, Magnitude(p));
                ExpectNear3(c->ScreenToWorldPoint(screen), p, tolerance);
                ExpectNear3(c->ViewportToWorldPoint(c->WorldToViewportPoint(p)), p, tolerance);
            }
        DestroyObjectHighLevel(&c->GetGameObject());
    }
}

TEST_F(CameraTest, ProjectionFailuresAnswerZero)
{
    Camera* c = NewCamera("fail");
    // On the camera plane: clip w is 0.
    bool ok = true;
    // The flag starts as true, so the check below proves that the failing call writes it.
    EXPECT_EQ(c->WorldToScreenPoint(Vector3f(1, 0, 0), &ok), Vector3f(0, 0, 0));
    EXPECT_FALSE(ok);
    // A collapsed explicit projection cannot be unprojected: the ray falls back.
    Matrix4x4f zero;
    for (int i = 0; i < 16; ++i)
        zero[i] = 0;
    c->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(4, 5, 6));
    c->SetProjectionMatrix(zero);
    // An all-zero matrix has no inverse, so there is no world point to return.
    EXPECT_EQ(c->ScreenToWorldPoint(Vector3f(50, 50, 10), &ok), Vector3f(0, 0, 0));
    EXPECT_FALSE(ok);
    const Ray ray = c->ScreenPointToRay(Vector2f(50, 50));
    // The fallback ray starts at the camera's position instead of on the near plane, and its
    // direction is still a unit vector, so callers get a usable ray.
    EXPECT_EQ(ray.m_Origin, Vector3f(4, 5, 6));
    EXPECT_EQ(ray.m_Direction, Vector3f(0, 0, 1));
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraTest, CentreRayRunsAlongForwardFromTheNearPlane)
{
    for (bool ortho : {false, true})
    {
        Camera* c = NewCamera("ray");
        Transform* t = c->GetGameObject().QueryComponentTransform();
        t->SetPosition(Vector3f(1, 2, 3));
        // A turn of 45 degrees about y: the components are the sine and cosine of 22.5 degrees.
        t->SetRotation(Normalize(Quaternionf(0, 0.3826834f, 0, 0.9238795f)));
        c->SetOrthographic(ortho);
        const Vector3f forward = -c->GetCameraToWorldMatrix().GetAxisZ();
        const Ray ray = c->ViewportPointToRay(Vector2f(0.5f, 0.5f));
        ExpectNear3(ray.m_Direction, forward, 1e-4f);
        // The ray begins on the near plane, not at the camera's position, which for the default
        // near distance is 0.3 units further along forward.
        const Vector3f nearCentre = t->GetPosition() + forward * c->GetNear();
        ExpectNear3(ray.m_Origin, nearCentre, 1e-4f * Magnitude(nearCentre));
        DestroyObjectHighLevel(&c->GetGameObject());
    }
}

TEST_F(CameraTest, ViewportToCameraPointAndPlaneWidths)
{
    Camera* c = NewCamera("planes");
    // fov 60, aspect 1: the half width at distance d is d * tan(30°).
    const float k = std::tan(30.0f * 3.14159265f / 180.0f);
    const Vector3f corner = c->ViewportToCameraPoint(Vector3f(1, 1, 10));
    // The depth given is kept as it is, and the upper right corner of the viewport lies on the
    // positive x side in camera space.
    EXPECT_EQ(corner.z, 10.0f);
    EXPECT_GT(corner.x, 0.0f);
    // The length is the full width of the plane, hence the factor 2: about 0.346 at near 0.3 and
    // about 1155 at far 1000. The far tolerance is larger to match its size.
    EXPECT_NEAR(c->CalculateNearPlaneWorldSpaceLength(), 2 * 0.3f * k, 1e-4f);
    EXPECT_NEAR(c->CalculateFarPlaneWorldSpaceLength(), 2 * 1000.0f * k, 0.5f);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraTest, ExtractProjectionPlanesOfAnOrthographicBox)
{
    Matrix4x4f m;
    m.SetOrtho(-2, 4, -1, 3, 1, 9);
    Plane planes[6];
    // The planes come in the order left, right, bottom, top, near, far, with normals pointing
    // inwards, so that dot(normal, point) + distance is positive inside. The box lies along -z:
    // for the point z = -5 the near plane gives 5 - 1 = 4 and the far plane -5 + 9 = 4.
    ExtractProjectionPlanes(m, planes);
    // Each plane's distance from the origin along its inner normal.
    const struct
    {
        Vector3f normal;
        float distance;
    } rows[] = {
        {{1, 0, 0}, 2}, {{-1, 0, 0}, 4}, {{0, 1, 0}, 1}, {{0, -1, 0}, 3}, {{0, 0, -1}, -1}, {{0, 0, 1}, 9},
    };
    for (int i = 0; i < 6; ++i)
    {
        ExpectNear3(planes[i].normal, rows[i].normal, 1e-5f);
        EXPECT_NEAR(planes[i].distance, rows[i].distance, 1e-4f) << i;
    }
    Plane nearPlane;
    ExtractProjectionNearPlane(m, nearPlane);
    // Zero tolerance, because extracting the near plane alone has to give the same normal as
    // extracting all six.
    ExpectNear3(nearPlane.normal, planes[4].normal, 0);
}

TEST_F(CameraTest, FuzzedStoredValuesNeverBreakTheConversions)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each value is used both as a clip distance and as a field of view, which gives 49
    // combinations with zeros, negatives, NaN, infinities and extreme magnitudes.
    const float values[] = {0.0f, -1.0f, nan, inf, -inf, 1e30f, 1e-30f};
    for (float near : values)
        for (float fov : values)
        {
            Camera* c = LooseCamera();
            c->SetNear(near);
            // Near and far receive the same value, so the frustum is degenerate until
            // CheckConsistency separates them.
            c->SetFar(near);
            c->SetFov(fov);
            c->SetOrthographicSize(fov);
            c->SetNormalizedViewportRect(Rectf(fov, near, fov, near));
            c->CheckConsistency();
            EXPECT_FALSE(std::isnan(c->GetNear()) || std::isnan(c->GetFar()));
            // The camera is still perspective at this point, so the 0.01 floor applies.
            EXPECT_GE(c->GetNear(), 0.01f);
            for (bool ortho : {false, true})
            {
                c->SetOrthographic(ortho);
                bool ok;
                // The results are not compared, since most inputs have no meaningful answer. What
                // counts is that the calls return for both projection kinds.
                c->WorldToScreenPoint(Vector3f(1, 2, 3), &ok);
                c->ScreenToWorldPoint(Vector3f(1, 2, 3), &ok);
                c->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 3));
                const Vector3f v = c->ScreenToViewportPoint(Vector3f(1, 2, 3));
                // Depth is handed through whatever the viewport rectangle looks like, so this one
                // result can be checked for all the inputs.
                EXPECT_EQ(v.z, 3.0f);
                c->ScreenPointToRay(Vector2f(1, 2));
                c->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 3));
                c->CalculateFarPlaneWorldSpaceLength();
            }
            DestroySingleObject(c);
        }
}

// ---------------------------------------------------------------- culling

namespace
{
// The recording lambdas capture nothing and reach the test through these two globals, which the
// fixture resets before each test.
std::vector<std::string> g_CullCalls;
Camera* g_RecursiveCamera = nullptr;

// Builds hooks that log their step instead of doing it. The two that answer questions, about the
// terrain manager and occlusion data, return true without logging, so the steps that depend on
// them are not skipped for lack of data and the log holds just the actions.
CameraCullingHooks RecordingCullingHooks()
{
    CameraCullingHooks s;
    s.fireOnPreCull = [](Camera&) { g_CullCalls.push_back("pre-cull"); };
    s.hasTerrainManager = [] { return true; };
    s.cullTerrains = [](Camera&, CullResults&) { g_CullCalls.push_back("terrain"); };
    s.sceneHasOcclusionData = [] { return true; };
    s.startOcclusionCulling = [](CullResults&) { g_CullCalls.push_back("occlusion"); };
    s.processCullingGroups = [](int, CullResults&) { g_CullCalls.push_back("culling groups"); };
    s.updateRenderers = [] { g_CullCalls.push_back("renderers"); };
    s.prepareRendererArrays = [](Camera&, CullResults&) { g_CullCalls.push_back("arrays"); };
    s.prepareLODData = [](Camera&, CullResults&) { g_CullCalls.push_back("lod"); };
    s.setupShadowCulling = [](Camera&, CullResults&) { g_CullCalls.push_back("shadows"); };
    s.cullScene = [](Camera&, CullResults& results) {
        // The results must not be marked valid before the scene has been culled. If they were, the
        // logged word would differ and the order check would fail.
        g_CullCalls.push_back(results.isValid ? "scene after valid" : "scene");
        // When a test sets this camera, it is culled again from inside its own running cull, and
        // the inner results have to stay invalid.
        if (g_RecursiveCamera != nullptr)
        {
            CullResults inner;
            g_RecursiveCamera->Cull(inner);
            EXPECT_FALSE(inner.isValid);
        }
    };
    return s;
}

// Adds the recording hooks on top of the base fixture. They go in after the base SetUp, which sets
// the complete hook set, and come out before the base TearDown restores the saved one.
class CameraCullingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        g_CullCalls.clear();
        g_RecursiveCamera = nullptr;
        SetCameraHookGroup(&CameraHooks::culling, RecordingCullingHooks());
    }
    void TearDown() override
    {
        SetCameraHookGroup(&CameraHooks::culling, DefaultCameraCullingHooks());
        CameraTest::TearDown();
    }
};
} // namespace

TEST_F(CameraCullingTest, CustomCullCallsTheServicesInOrder)
{
    Camera* c = NewCamera("cull");
    CullResults results;
    c->Cull(results);
    EXPECT_TRUE(results.isValid);
    // The whole sequence is compared, so a step that is moved, repeated or dropped fails the test.
    // The pre-cull callback comes before all other work and the scene itself comes last, after the
    // data it needs is prepared.
    EXPECT_EQ(g_CullCalls, (std::vector<std::string>{"pre-cull", "terrain", "occlusion", "culling groups", "renderers", "arrays", "lod",
                                                     "shadows", "scene"}));
    EXPECT_TRUE(results.sceneCullingParameters.needsLighting);
    EXPECT_TRUE(results.sceneCullingOutput.useOcclusion);
    EXPECT_EQ(results.sceneCullingParameters.cameraType, 1);
    // -1 stands for no replacement tag.
    EXPECT_EQ(results.replacementTag, -1);

    // Without occlusion culling, lighting or a culling mask those steps drop out.
    g_CullCalls.clear();
    c->SetUseOcclusionCulling(false);
    c->SetCullingMask(0);
    CameraCullingParameters params;
    // Only the camera is filled in. Lighting is not asked for, and the results below must report
    // it as not needed, unlike after a plain Cull.
    params.camera = c;
    CullResults plain;
    c->CustomCull(params, plain);
    // Compared with the full run, terrain, occlusion and shadows are gone, and the remaining steps
    // keep their order.
    EXPECT_EQ(g_CullCalls, (std::vector<std::string>{"pre-cull", "culling groups", "renderers", "arrays", "lod", "scene"}));
    EXPECT_FALSE(plain.sceneCullingOutput.useOcclusion);
    EXPECT_FALSE(plain.sceneCullingParameters.needsLighting);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraCullingTest, RecursiveCullingLogsAndLeavesTheInnerResultsInvalid)
{
    Camera* c = NewCamera("recursive");
    g_RecursiveCamera = c;
    LogCapture log;
    CullResults results;
    // The outer cull reaches the scene hook, which culls the same camera again. The inner call
    // logs the error and returns, and the outer one still finishes with valid results.
    c->Cull(results);
    EXPECT_TRUE(results.isValid);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Recursive culling with the same camera is not possible."}));
    // The flag is cleared again: a later cull runs.
    g_RecursiveCamera = nullptr;
    CullResults again;
    c->Cull(again);
    EXPECT_TRUE(again.isValid);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraCullingTest, DisabledCamerasCullOnlyStandalone)
{
    Camera* c = NewCamera("disabled");
    c->SetEnabled(false);
    CullResults culled;
    c->Cull(culled);
    EXPECT_FALSE(culled.isValid);
    // The pre-cull callback fires before the enabled state stops the cull, and nothing after it
    // runs.
    EXPECT_EQ(g_CullCalls, (std::vector<std::string>{"pre-cull"}));
    CullResults standalone;
    // A made-up address that is merely carried through and compared. Code on this path that read
    // from the shader would crash the test.
    auto* shader = reinterpret_cast<Shader*>(uintptr_t(0x1000));
    c->SetReplacementShader(987654, "RenderType"); // names no loaded shader
    c->StandaloneCull(shader, "Opaque", standalone);
    EXPECT_TRUE(standalone.isValid);
    // The shader and tag passed in win over the replacement set on the camera.
    EXPECT_EQ(standalone.replacementShader, shader);
    EXPECT_EQ(standalone.replacementTag, Corvex::ShaderTagToID("Opaque"));
    // Without a shader of its own or given, nothing replaces.
    CullResults own;
    c->StandaloneCull(nullptr, "Opaque", own);
    EXPECT_TRUE(own.isValid);
    EXPECT_EQ(own.replacementShader, nullptr);
    // A tag without a shader has no effect: the tag is dropped too, although Opaque was passed.
    EXPECT_EQ(own.replacementTag, -1);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraCullingTest, LayerDistancesArePlanarOrSpherical)
{
    Camera* c = NewCamera("layers");
    Transform* t = c->GetGameObject().QueryComponentTransform();
    t->SetPosition(Vector3f(0, 0, 10));
    // A distance of 0 means that the layer has no limit of its own. Layer 3 alone gets one.
    float distances[32] = {};
    distances[3] = 50;
    c->SetLayerCullDistances(distances);
    CullingParameters planar;
    c->CalculateCullingParameters(planar);
    EXPECT_EQ(planar.layerCull, kLayerCullPlanar);
    EXPECT_EQ(planar.cullingPlaneCount, 6);
    // Looking down +z from z = 10: back is -z, base = -back . position.
    const float base = 10.0f;
    // Planar distances are measured from the origin along the back direction, so the camera's z of
    // 10 is added. Layer 3 ends at z = 60, and a layer without its own distance falls back to the
    // far clip and ends at z = 1010.
    EXPECT_FLOAT_EQ(planar.layerCullDistances[0], 1000.0f + base);
    EXPECT_FLOAT_EQ(planar.layerCullDistances[3], 50.0f + base);
    EXPECT_FLOAT_EQ(planar.cullingPlanes[5].distance, 1000.0f + base);
    EXPECT_FLOAT_EQ(planar.cullingPlanes[4].distance, -10.3f); // holds z = 10.3
    c->SetLayerCullSpherical(true);
    CullingParameters spherical;
    c->CalculateCullingParameters(spherical);
    EXPECT_EQ(spherical.layerCull, kLayerCullSpherical);
    // Spherical distances are plain radii around the camera, so nothing is added, and an unset
    // layer stays 0 instead of taking the far clip.
    EXPECT_EQ(spherical.layerCullDistances[0], 0.0f);
    EXPECT_EQ(spherical.layerCullDistances[3], 50.0f);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraCullingTest, ExplicitViewKeepsTheProjectionPlanesAndStereoWidens)
{
    Camera* c = NewCamera("planes");
    // An oblique near plane: with the implicit view the true near plane is rebuilt.
    Matrix4x4f oblique = c->GetProjectionMatrix();
    // Tilts the near plane of the matrix while the view is still the implicit one.
    oblique.Get(2, 0) = 0.5f;
    c->SetProjectionMatrix(oblique);
    Plane planes[6];
    float base = 0;
    c->CalculateFrustumPlanes(planes, c->GetWorldToClipMatrix(), 1000.0f, base, false, 0);
    ExpectNear3(planes[4].normal, Vector3f(0, 0, 1), 1e-6f);
    Plane fromMatrix[6];
    ExtractProjectionPlanes(c->GetWorldToClipMatrix(), fromMatrix);
    // Confirms that the matrix's own near plane is clearly tilted. Without this the comparison
    // above would prove nothing.
    EXPECT_GT(std::fabs(fromMatrix[4].normal.x), 0.1f);
    // An explicit view keeps the matrix's planes.
    c->SetWorldToCameraMatrix(c->GetWorldToCameraMatrix());
    // The explicit view has the same values as the implicit one it replaced, so the different
    // result comes purely from its being explicit.
    c->CalculateFrustumPlanes(planes, c->GetWorldToClipMatrix(), 1000.0f, base, false, 0);
    ExpectNear3(planes[4].normal, fromMatrix[4].normal, 1e-6f);
    // The base is how far the far plane's distance exceeds the far clip, that is, the camera's own
    // part in it.
    EXPECT_FLOAT_EQ(base, fromMatrix[5].distance - 1000.0f);
    // Stereo: the side planes hold the eyes.
    c->ResetWorldToCameraMatrix();
    c->ResetProjectionMatrix();
    Plane mono[6], stereo[6];
    c->CalculateFrustumPlanes(mono, c->GetWorldToClipMatrix(), 1000.0f, base, false, 0);
    // The last argument moves the left and right planes outwards until they pass through points
    // 0.5 to either side of the camera.
    c->CalculateFrustumPlanes(stereo, c->GetWorldToClipMatrix(), 1000.0f, base, false, 0.5f);
    const Vector3f leftEye(-0.5f, 0, 0), rightEye(0.5f, 0, 0);
    // The mono planes meet at the camera itself, so a point half a unit to the left lies outside.
    // With the stereo planes the same point lies exactly on the plane.
    EXPECT_LT(Dot(mono[0].normal, leftEye) + mono[0].distance, 0.0f);
    EXPECT_NEAR(Dot(stereo[0].normal, leftEye) + stereo[0].distance, 0.0f, 1e-4f);
    EXPECT_NEAR(Dot(stereo[1].normal, rightEye) + stereo[1].distance, 0.0f, 1e-4f);
    // Both still hold a far point straight ahead.
    const Vector3f ahead(0, 0, 500);
    EXPECT_GT(Dot(stereo[0].normal, ahead) + stereo[0].distance, 0.0f);
    EXPECT_GT(Dot(stereo[1].normal, ahead) + stereo[1].distance, 0.0f);
    DestroyObjectHighLevel(&c->GetGameObject());
}

TEST_F(CameraCullingTest, ShadowDistanceNeverExceedsTheFarClip)
{
    Camera* c = LooseCamera();
    // Well below the default of 1000, so here the far clip is the limit that applies.
    c->SetFar(40);
    EXPECT_FLOAT_EQ(c->CalculateShadowDistance(), 40.0f);
    DestroySingleObject(c);
}
