/*
 * Tests the LODGroup component inside a running scene, from its levels down to what a camera
 * draws. A group registers with the LODGroupManager and writes its record index and level bits
 * into its renderers' scene nodes; culling then combines those bits with the mask the manager
 * computes for the camera. The tests therefore look at both ends: the nodes through NodeOf and the
 * culled result through VisibleFrom. The rest covers the two ways of setting levels, raw and from
 * scripts, and the clamping and conversion of stored groups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Fixtures/CullingFixtures.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
// Sets up the scene itself instead of calling the base SetUp, because the Camera and LODGroup
// classes have to be registered when the scene starts.
class LODGroupTest : public RendererTest
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses, &RegisterClass_Camera, &RegisterClass_LODGroup},
                   {nullptr, &RegisterVisibilityListeners});
        CreateRendererScene();
        CreateLODGroupManager();
        Renderer::UpdateAllRenderersInternal(true);
        SetCameraHookGroup(&CameraHooks::culling, DefaultCameraCullingHooks());
    }
    void TearDown() override
    {
        // The manager goes last, so a group that unregisters during the base teardown still finds
        // it.
        RendererTest::TearDown();
        DestroyLODGroupManager();
    }

    // The stored form names the writer's game object; the group read stays
    // on its own, so each game object frees only its own components.
    static void ReadKeepingItsGameObject(LODGroup& group, const SerializedFixture& fixture)
    {
        // Taken before the read, which replaces the pointer with the stored one.
        Velka::GameObject* own = group.GetGameObjectPtr();
        SafeReadFixture(group, fixture);
        group.SetGameObjectInternal(own);
    }

    // The label is what VisibleFrom-style checks and failure messages can name; the component is
    // added through the normal path, so the group starts with the three smart-reset levels, not
    // empty.
    static LODGroup* NewGroup(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        g_Labels[go] = name;
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* group = static_cast<LODGroup*>(AddComponentWithRequirements(*go, CLASS_ID(LODGroup), nullptr, &error));
        EXPECT_NE(group, nullptr) << error;
        return group;
    }
    // Levels with the given heights; renderers[i] lists level i's renderers.
    static void SetLevels(LODGroup& group, const std::vector<float>& heights, const std::vector<std::vector<Renderer*>>& renderers)
    {
        std::vector<LOD> lods;
        for (size_t i = 0; i < heights.size(); ++i)
        {
            // A fade width of 0, so a level switches at its height without a band in which two
            // levels draw.
            LOD level{heights[i], 0.0f, {}};
            for (Renderer* r : renderers[i])
                level.renderers.push_back(LODRenderer{PPtr<Renderer>(r)});
            lods.push_back(level);
        }
        group.SetLODs(lods);
    }
    static const SceneNode& NodeOf(Renderer* r) { return Scene().GetRendererNode(r->GetSceneHandle()); }
    // Culls once with a new 60-degree camera on the negative z axis and returns the labels of what
    // it sees. The position is set before the cull because it decides both the frustum and the
    // level.
    static std::vector<std::string> VisibleFrom(float distance)
    {
        GameObject* go = CreateGameObject("cam", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, -distance));
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        camera->SetFov(60);
        CullResults results;
        camera->Cull(results);
        std::vector<std::string> out;
        for (const VisibleRenderer& v : results.visibleRenderers)
            out.push_back(LabelOf(static_cast<Renderer*>(v.renderer)->GetGameObject()));
        // Sorted so that expectations do not depend on the order in which culling lists the
        // renderers.
        std::sort(out.begin(), out.end());
        // The next camera may take this one's address.
        GetLODGroupManager().RemoveCameraLODData(camera);
        DestroyObjectHighLevel(go);
        return out;
    }
};
} // namespace

// A renderer's node mask has bit i set when level i lists it, so one listed in levels 0 and 1 gets
// 1 | 2 = 3. Deactivation has to undo the claim on both sides, in the nodes and in the manager.
TEST_F(LODGroupTest, RegistrationClaimsRenderersWithTheirLevelBits)
{
    TestRenderer* r0 = NewRenderer("r0");
    TestRenderer* r1 = NewRenderer("r1");
    TestRenderer* both = NewRenderer("both");
    LODGroup* group = NewGroup("g");
    SetLevels(*group, {0.6f, 0.3f}, {{r0, both}, {r1, both}});
    // The first group gets index 1 because record 0 is reserved.
    ASSERT_EQ(group->GetManagerIndex(), 1);
    Renderer::UpdateAllRenderersInternal(true); // a refresh keeps what the group set
    struct Case
    {
        TestRenderer* renderer;
        uint32_t mask;
    };
    for (const Case& c : {Case{r0, 1}, Case{r1, 2}, Case{both, 3}})
    {
        EXPECT_EQ(NodeOf(c.renderer).lodGroupIndex, 1);
        EXPECT_EQ(NodeOf(c.renderer).lodIndexMask, c.mask);
        EXPECT_EQ(c.renderer->GetLODGroup(), group);
    }
    // Unregistered on deactivation: the nodes leave the group.
    group->GetGameObject().Deactivate(kNormalDeactivate);
    // -1 means not registered at all, unlike the 0 that a disabled group on an active object has.
    EXPECT_EQ(group->GetManagerIndex(), -1);
    EXPECT_EQ(NodeOf(both).lodIndexMask, 0u);
    EXPECT_EQ(both->GetLODGroup(), nullptr);
    // Just the reserved record is left.
    EXPECT_EQ(GetLODGroupManager().GetRecordCount(), 1);
}

TEST_F(LODGroupTest, CamerasDrawTheLevelTheirDistanceSelects)
{
    TestRenderer* r0 = NewRenderer("r0");
    TestRenderer* r1 = NewRenderer("r1");
    TestRenderer* r2 = NewRenderer("r2");
    // Belongs to no group, so it must show up at each distance; without it, an empty result could
    // also mean that the camera saw nothing.
    TestRenderer* alone = NewRenderer("alone");
    LODGroup* group = NewGroup("g");
    SetLevels(*group, {0.6f, 0.3f, 0.1f}, {{r0}, {r1}, {r2}});
    struct Case
    {
        float distance;
        std::vector<std::string> visible;
    };
    // For a group of size 1 the levels end at 1.443, 2.887 and 8.660, so these distances fall in
    // LOD 0, 1 and 2 and, at 9, past the last level.
    const Case cases[] = {{1.0f, {"alone", "r0"}}, {2.0f, {"alone", "r1"}}, {5.0f, {"alone", "r2"}}, {9.0f, {"alone"}}};
    for (const Case& c : cases)
        EXPECT_EQ(VisibleFrom(c.distance), c.visible) << c.distance;

    // A forced level at every distance, then automatic again.
    group->ForceLOD(1);
    EXPECT_EQ(VisibleFrom(1.0f), (std::vector<std::string>{"alone", "r1"}));
    group->ForceLOD(-1);
    EXPECT_EQ(VisibleFrom(1.0f), (std::vector<std::string>{"alone", "r0"}));
    {
        LogCapture log;
        // Three levels accept 0 to 2, so 3 is the first index out of range.
        group->ForceLOD(3);
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"SetLODs: Attempting to force a LOD outside the number available LODs"});
    }

    // Disabled: every renderer of the group is culled; enabled again restores it.
    group->SetEnabled(false);
    // Index 0 is the reserved record. The renderers stay claimed by the group but are culled,
    // rather than being drawn as if they had no group.
    EXPECT_EQ(group->GetManagerIndex(), 0);
    EXPECT_EQ(VisibleFrom(1.0f), std::vector<std::string>{"alone"});
    group->SetEnabled(true);
    EXPECT_EQ(VisibleFrom(1.0f), (std::vector<std::string>{"alone", "r0"}));
    (void)alone;
}

// The first group to claim a renderer keeps it: b's claim on shared logs a warning and changes
// nothing for a, while b still registers its other renderer.
TEST_F(LODGroupTest, ARendererBelongsToOneGroupAndRemovalRenumbersTheLastGroup)
{
    TestRenderer* shared = NewRenderer("shared");
    TestRenderer* other = NewRenderer("other");
    LODGroup* a = NewGroup("a");
    LODGroup* b = NewGroup("b");
    Renderer::UpdateAllRenderersInternal(true);
    SetLevels(*a, {0.5f}, {{shared}});
    // Starts after a's levels are set, so the captured warning can come only from b.
    LogCapture log;
    SetLevels(*b, {0.5f, 0.2f}, {{shared}, {other}});
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Renderer 'shared' is registered with more than one LODGroup ('b' and 'a')."});
    EXPECT_EQ(shared->GetLODGroup(), a);
    ASSERT_EQ(b->GetManagerIndex(), 2);
    EXPECT_EQ(NodeOf(other).lodGroupIndex, 2);

    // a goes: b's record takes index 1 and its renderers' nodes follow.
    a->SetEnabled(false);
    EXPECT_EQ(b->GetManagerIndex(), 1);
    EXPECT_EQ(NodeOf(other).lodGroupIndex, 1);
    // The level bit stays: other is in b's level 1, and renumbering changes the group index alone.
    EXPECT_EQ(NodeOf(other).lodIndexMask, 2u);

    // A renderer that is destroyed leaves its group.
    DestroyObjectHighLevel(&other->GetGameObject());
    b->SetEnabled(false);
    // Both groups are disabled by now, so neither has a record.
    EXPECT_EQ(GetLODGroupManager().GetRecordCount(), 1);
}

TEST_F(LODGroupTest, ResetsAndTheEightLevelLimit)
{
    // Adding the component smart-resets it.
    LODGroup* group = NewGroup("g");
    ASSERT_EQ(group->GetLODCount(), 3);
    EXPECT_EQ(group->GetLODs()[0].screenRelativeHeight, 0.6f);
    EXPECT_EQ(group->GetLODs()[1].screenRelativeHeight, 0.3f);
    EXPECT_EQ(group->GetLODs()[2].screenRelativeHeight, 0.1f);
    // SetLODs stores what it is given; the cut to eight happens in CheckConsistency. A camera's
    // mask is eight bits wide with one bit per level, so a ninth level would have none.
    group->SetLODs(std::vector<LOD>(11, LOD{0.1f, 0, {}}));
    group->CheckConsistency();
    EXPECT_EQ(group->GetLODCount(), 8);
    group->Reset();
    // A plain reset leaves no levels, unlike the smart reset that gave three when the component
    // was added.
    EXPECT_EQ(group->GetLODCount(), 0);
    EXPECT_EQ(group->GetSize(), 1.0f);
}

// What scripts set is clamped or refused whole, and the bounds follow the
// levels' renderers in the group's own space.
TEST_F(LODGroupTest, ScriptLevelsAreClampedOrRefusedAndTheBoundsFollowTheirRenderers)
{
    TestRenderer* near = NewRenderer("near", Vector3f(12, 0, 0));
    // The second argument is the half extent: around x = 12 this box covers 11 to 13. The far one
    // covers 9 to 11 in x and -3 to 3 in y.
    near->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    near->BoundsChanged();
    TestRenderer* far = NewRenderer("far", Vector3f(10, 0, 0));
    far->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 3, 1));
    far->BoundsChanged();
    LODGroup* group = NewGroup("g", Vector3f(10, 0, 0));
    group->GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    // Each level uses h as both height and fade width, so one list checks the clamping of both
    // fields, and each level lists both renderers.
    const auto levels = [&](std::vector<float> heights) {
        std::vector<LOD> lods;
        for (float h : heights)
            lods.push_back(LOD{h, h, {LODRenderer{PPtr<Renderer>(near)}, LODRenderer{PPtr<Renderer>(far)}}});
        return lods;
    };
    {
        LogCapture log;
        // 1.5 is clamped to 1 and NaN becomes 0, which leaves 1, 0.5, 0: still strictly falling,
        // so the call succeeds without a message.
        ASSERT_TRUE(group->SetLODsFromScript(levels({1.5f, 0.5f, std::nanf("")})));
        EXPECT_TRUE(log.Messages().empty());
    }
    ASSERT_EQ(group->GetLODCount(), 3);
    EXPECT_EQ(group->GetLODs()[0].screenRelativeHeight, 1.0f);
    EXPECT_EQ(group->GetLODs()[0].fadeTransitionWidth, 1.0f);
    EXPECT_EQ(group->GetLODs()[1].screenRelativeHeight, 0.5f);
    EXPECT_EQ(group->GetLODs()[2].screenRelativeHeight, 0.0f);
    EXPECT_EQ(group->GetLODs()[2].fadeTransitionWidth, 0.0f);
    // World x from 9 to 13 and y from -3 to 3 is, in the group's halved
    // space, x from -0.5 to 1.5 and y from -1.5 to 1.5.
    EXPECT_TRUE(mathtest::VectorsNear(group->GetLocalReferencePoint(), Vector3f(0.5f, 0, 0), 1e-5f));
    // The size is the longest edge of the local box: 2 in x, 3 in y and 1 in z, hence 3. The
    // reference point is its centre, x = (-0.5 + 1.5) / 2 = 0.5.
    EXPECT_NEAR(group->GetSize(), 3.0f, 1e-5f);
    EXPECT_EQ(group->GetManagerIndex(), 1);
    Renderer::UpdateAllRenderersInternal(true);
    // Listed in levels 0, 1 and 2: 1 | 2 | 4 = 7.
    EXPECT_EQ(NodeOf(far).lodIndexMask, 7u);
    {
        LogCapture log;
        // Equal heights would leave level 1 without a range of its own. The whole list is refused,
        // and the three earlier levels stay.
        EXPECT_FALSE(group->SetLODsFromScript(levels({0.5f, 0.5f})));
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"SetLODs: Attempting to set LOD where the screen relative size is greater then or "
                                           "equal to a higher detail LOD level."});
        EXPECT_EQ(group->GetLODCount(), 3);
    }
    {
        LogCapture log;
        std::vector<float> nine;
        // 0.9 down to 0.1 in strictly falling steps, so the count is the one thing wrong. Too many
        // levels are cut with a warning, where a bad order is an error.
        for (int i = 0; i < 9; ++i)
            nine.push_back(0.9f - 0.1f * float(i));
        EXPECT_TRUE(group->SetLODsFromScript(levels(nine)));
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"});
        EXPECT_EQ(group->GetLODCount(), 8);
    }
    // Without renderers: the default point and size.
    EXPECT_TRUE(group->SetLODsFromScript({LOD{0.5f, 0, {}}}));
    EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(0, 0, 0));
    EXPECT_EQ(group->GetSize(), 1.0f);
}

TEST_F(LODGroupTest, StoredGroupsRoundTripAndVersionOneFadeModesAreRenumbered)
{
    LODGroup* written = NewGroup("w");
    FillFixtureLODGroup(*written, 2);
    SerializedFixture fixture;
    MakeFixture(*written, fixture);
    LODGroup* read = NewGroup("r");
    ReadKeepingItsGameObject(*read, fixture);
    EXPECT_EQ(read->GetLODCount(), 3);
    EXPECT_EQ(read->GetFadeMode(), 2);
    EXPECT_EQ(read->GetSize(), 3.5f);
    EXPECT_FLOAT_EQ(read->GetLODs()[2].screenRelativeHeight, 0.2f);
    EXPECT_FLOAT_EQ(read->GetLODs()[2].fadeTransitionWidth, 0.2f);

    struct Case
    {
        // Version one numbered the modes differently: 1 and 2 change places, 0 stays, and the
        // unknown 3 falls back to 0.
        int oldFirstFadeMode;
        int fadeMode;
    };
    for (const Case& c : {Case{2, 1}, Case{1, 2}, Case{0, 0}, Case{3, 0}})
    {
        OldStoredLODGroup old = MakeOldStoredLODGroup(c.oldFirstFadeMode);
        MakeFixture(old, fixture);
        LODGroup* converted = NewGroup("v1");
        ReadKeepingItsGameObject(*converted, fixture);
        EXPECT_EQ(converted->GetFadeMode(), c.fadeMode) << c.oldFirstFadeMode;
        ASSERT_EQ(converted->GetLODCount(), 2);
        EXPECT_EQ(converted->GetLODs()[0].screenRelativeHeight, 0.5f);
        EXPECT_EQ(converted->GetLODs()[0].fadeTransitionWidth, 0.25f);
        EXPECT_EQ(converted->GetLODs()[0].renderers.size(), 1u);
        EXPECT_EQ(converted->GetSize(), 2.0f);
    }
}

TEST_F(LODGroupTest, BadStoredValuesAreClampedSoNoDistanceIsNaN)
{
    LODGroup* written = NewGroup("w");
    std::vector<LOD> lods;
    const float heights[10] = {0.5f, std::nanf(""), 0.7f, -1.0f, 2.0f, 0.1f, 0.05f, 0.01f, 0.001f, 0.0001f};
    for (float h : heights)
        lods.push_back(LOD{h, std::nanf(""), {}});
    // The raw setter is needed here: SetLODsFromScript would clamp or refuse these values before
    // they could reach the stored form.
    written->SetLODs(lods);
    written->SetSize(std::nanf(""));
    SerializedFixture fixture;
    MakeFixture(*written, fixture);
    LODGroup* read = NewGroup("r");
    ReadKeepingItsGameObject(*read, fixture);
    ASSERT_EQ(read->GetLODCount(), 8);
    EXPECT_EQ(read->GetSize(), 1.0f);
    // Starting at 1 makes the first comparison an upper bound for the heights, and carrying the
    // last height along checks that they do not rise. A NaN height fails as well, since
    // comparisons with NaN are false.
    float previous = 1.0f;
    for (const LOD& level : read->GetLODs())
    {
        EXPECT_LE(level.screenRelativeHeight, previous);
        EXPECT_GE(level.screenRelativeHeight, 0.0f);
        EXPECT_EQ(level.fadeTransitionWidth, 0.0f);
        previous = level.screenRelativeHeight;
    }
    // Registered, every distance is a number (a zero height keeps its level for good).
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_GT(read->GetManagerIndex(), 0);
    const LODGroupRecord& record = GetLODGroupManager().GetRecord(read->GetManagerIndex());
    for (int i = 0; i < record.lodCount; ++i)
    {
        // Size over a zero height is infinity, which passes. Subtracting two infinities for a fade
        // band would give NaN, which the next check catches.
        EXPECT_FALSE(std::isnan(record.distances[i])) << i;
        EXPECT_FALSE(std::isnan(record.fadeParameters[i])) << i;
    }
}
