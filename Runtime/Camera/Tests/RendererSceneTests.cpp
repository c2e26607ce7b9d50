#include <algorithm>
#include <functional>
#include <map>

#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Camera/TestSupport/UmbraTestDouble.h"

namespace
{
// Renderers named r0, r1, … in the scene in that order.
std::vector<TestRenderer*> AddRenderers(int count)
{
    std::vector<TestRenderer*> renderers;
    // One update each: the pending list runs newest first.
    for (int i = 0; i < count; ++i)
    {
        renderers.push_back(RendererTest::NewRendererForTests(("r" + std::to_string(i)).c_str()));
        Renderer::UpdateAllRenderersInternal(true);
    }
    return renderers;
}

// The node order as renderer labels; "-" for a placeholder.
std::vector<std::string> NodeLabels()
{
    std::vector<std::string> labels;
    for (int i = 0; i < GetRendererScene().GetRendererNodeCount(); ++i)
    {
        BaseRenderer* r = GetRendererScene().GetRendererNode(i).renderer;
        labels.push_back(r ? LabelOf(*static_cast<TestRenderer*>(r)) : "-");
    }
    return labels;
}
} // namespace

TEST_F(RendererTest, SwapRemovalMovesTheLastNodeAndReportsItsHandle)
{
    const struct
    {
        int remove;
        bool lastDirty;
        std::vector<std::string> order;
        bool lastRequeued;
    } cases[] = {
        {1, false, {"r0", "r3", "r2"}, false},
        {3, false, {"r0", "r1", "r2"}, false}, // the last entry: no move, no notification
        {0, true, {"r3", "r1", "r2"}, true},   // a moved dirty node is queued again at its new index
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.remove);
        std::vector<TestRenderer*> r = AddRenderers(4);
        for (TestRenderer* each : r)
            g_Labels[each] = LabelOf(each->GetGameObject());
        if (c.lastDirty)
            r[3]->BoundsChanged();
        const int lastHandleBefore = r[3]->GetSceneHandle();
        r[c.remove]->SetEnabled(false);
        EXPECT_FALSE(r[c.remove]->IsInScene());
        EXPECT_EQ(NodeLabels(), c.order);
        ExpectHandlesConsistent(r);
        if (c.remove != 3)
            EXPECT_EQ(r[3]->GetSceneHandle(), c.remove);
        else
            EXPECT_EQ(lastHandleBefore, 3);
        const dynamic_array<int>& dirty = Scene().GetDirtyRenderers();
        EXPECT_EQ(std::count(dirty.begin(), dirty.end(), c.remove) == 1, c.lastRequeued);
        if (c.lastDirty)
        {
            // The re-read fills the moved node's box from its renderer.
            r[3]->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(5, 0, 0));
            Scene().RecalculateDirtyBounds();
            EXPECT_EQ(Scene().GetRendererAABB(r[3]->GetSceneHandle()).GetCenter(), Vector3f(5, 0, 0));
            EXPECT_TRUE(Scene().GetDirtyRenderers().empty());
        }
        for (TestRenderer* each : r)
            DestroyObjectHighLevel(&each->GetGameObject());
        EXPECT_EQ(Scene().GetRendererNodeCount(), 0);
    }
}

TEST_F(RendererTest, DirtyBoundsReadSurviveRemovalsDuringTheRead)
{
    // More renderers than the read looks ahead, queued out of handle order.
    // Halfway through, one renderer's bounds update destroys a renderer read
    // just before it and one queued a little after it: the first moves the
    // last node (queued later still) into an already read slot, the second
    // frees a renderer the read has already started loading.
    constexpr int kCount = 120;
    std::vector<TestRenderer*> r = AddRenderers(kCount);
    std::vector<int> queueOrder;
    for (int i = 0; i < kCount; ++i)
        queueOrder.push_back((i * 37) % kCount);
    TestRenderer* destroyer = r[size_t(queueOrder[60])];
    TestRenderer* readBefore = r[size_t(queueOrder[55])];
    TestRenderer* queuedAfter = r[size_t(queueOrder[70])];
    ASSERT_GT(std::find(queueOrder.begin(), queueOrder.end(), kCount - 1) - queueOrder.begin(), 60);
    for (int i : queueOrder)
        r[size_t(i)]->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(float(i), 1, 0));
    ASSERT_EQ(Scene().GetDirtyRenderers().size(), size_t(kCount));
    destroyer->onLocalAABB = [&](TestRenderer& self) {
        self.onLocalAABB = nullptr;
        DestroyObjectHighLevel(&readBefore->GetGameObject());
        DestroyObjectHighLevel(&queuedAfter->GetGameObject());
    };
    Scene().RecalculateDirtyBounds();

    std::vector<TestRenderer*> survivors;
    for (TestRenderer* each : r)
        if (each != readBefore && each != queuedAfter)
            survivors.push_back(each);
    ASSERT_EQ(Scene().GetRendererNodeCount(), kCount - 2);
    ExpectHandlesConsistent(survivors);
    EXPECT_TRUE(Scene().GetDirtyRenderers().empty());
    for (TestRenderer* each : survivors)
    {
        SCOPED_TRACE(LabelOf(*each));
        const Vector3f position = each->GetGameObject().QueryComponentTransform()->GetLocalPosition();
        EXPECT_EQ(Scene().GetRendererAABB(each->GetSceneHandle()).GetCenter(), position);
        EXPECT_FALSE(Scene().GetRendererNode(each->GetSceneHandle()).dirtyAABB);
    }
}

TEST_F(RendererTest, PendingRemovalsApplyFromTheHighestHandleDown)
{
    std::vector<TestRenderer*> r = AddRenderers(9);
    for (TestRenderer* each : r)
        g_Labels[each] = LabelOf(each->GetGameObject());
    Scene().SetPreventAddRemoveRenderer(true);
    EXPECT_EQ(Scene().AddRenderer(r[0]), -1); // refused without a word
    r[3]->SetEnabled(false);
    r[7]->SetEnabled(false);
    // Deferred: the nodes stay where they are, flagged.
    EXPECT_EQ(Scene().GetRendererNodeCount(), 9);
    EXPECT_TRUE(Scene().GetRendererNode(3).pendingRemoval);
    EXPECT_TRUE(Scene().GetRendererNode(7).pendingRemoval);
    EXPECT_EQ(Scene().GetPendingRemovals().size(), 2u);
    Scene().SetPreventAddRemoveRenderer(false);
    Scene().ApplyPendingRemovals();
    // 7 first (r8 moves into 7), then 3 (r8, last again, moves into 3); the
    // other order would have moved r8 into 3 and then removed it from 7.
    EXPECT_EQ(NodeLabels(), (std::vector<std::string>{"r0", "r1", "r2", "r8", "r4", "r5", "r6"}));
    ExpectHandlesConsistent(r);
    for (int i = 0; i < Scene().GetRendererNodeCount(); ++i)
        EXPECT_FALSE(Scene().GetRendererNode(i).pendingRemoval);
    EXPECT_TRUE(Scene().GetPendingRemovals().empty());
}

TEST_F(RendererTest, InvalidHandlesAreReportedAlsoWhileRemovalsAreDeferred)
{
    AddRenderers(2);
    for (bool deferred : {false, true})
    {
        SCOPED_TRACE(deferred);
        if (deferred)
            Scene().SetPreventAddRemoveRenderer(true);
        for (int handle : {-1, 2, 100})
        {
            LogCapture log;
            EXPECT_EQ(Scene().RemoveRenderer(handle), nullptr);
            EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid SceneHandle"}));
        }
        EXPECT_EQ(Scene().GetRendererNodeCount(), 2);
        EXPECT_TRUE(Scene().GetPendingRemovals().empty());
        if (deferred)
            Scene().SetPreventAddRemoveRenderer(false);
    }
}

TEST_F(RendererTest, VisibilityNotificationsAcrossFramesAndCameras)
{
    std::vector<TestRenderer*> r = AddRenderers(2);
    for (TestRenderer* each : r)
        g_Labels[each] = LabelOf(each->GetGameObject());
    int visible[2];
    auto camera = [&](std::vector<int> seen) {
        std::copy(seen.begin(), seen.end(), visible);
        IndexList lists[kVisibleListCount];
        lists[kDynamicRenderers] = IndexList(visible, int(seen.size()), 2);
        const auto data = SceneLists();
        GlobalCallbacks::Get().cullingOutputReady.Invoke(lists, data.data());
    };
    struct Frame
    {
        std::vector<int> cameraA, cameraB;
        std::vector<int> bytesAfter; // after the cameras
        int visibleCounts[2];
        int invisibleCounts[2];
    };
    const Frame frames[] = {
        {{0}, {0, 1}, {5, 5}, {1, 1}, {0, 0}}, // both became visible, r0 once though two cameras saw it
        {{0}, {0}, {3, 2}, {1, 1}, {0, 0}},    // r1 not seen: nothing yet
        {{}, {}, {2, 0}, {1, 1}, {0, 1}},      // the frame change told r1 it became invisible
    };
    for (size_t f = 0; f < std::size(frames); ++f)
    {
        SCOPED_TRACE(f);
        Scene().NotifyInvisible();
        camera(frames[f].cameraA);
        camera(frames[f].cameraB);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(Scene().GetVisibilityByte(i), frames[f].bytesAfter[size_t(i)]) << i;
            EXPECT_EQ(r[size_t(i)]->becameVisible, frames[f].visibleCounts[i]) << i;
            EXPECT_EQ(r[size_t(i)]->becameInvisible, frames[f].invisibleCounts[i]) << i;
        }
    }
    EXPECT_TRUE(r[0]->IsVisibleInScene());
    EXPECT_FALSE(r[1]->IsVisibleInScene());
    EXPECT_EQ(ScriptMessages(),
              (std::vector<std::string>{"script r0 OnBecameVisible", "script r1 OnBecameVisible", "script r1 OnBecameInvisible"}));
    EXPECT_EQ(g_RendererEvents, (std::vector<int>{0, 0, 1}));
}

// Culling hands the scene back the lists it culled: only a list that is the
// scene's own part as it stands names the scene's renderers. Culled arrays
// of anything else (another list of nodes, or the scene's before it grew)
// mark nothing, whatever their indices, even past the scene's end.
TEST_F(RendererTest, OnlyTheScenesOwnListsMarkItsRenderersVisible)
{
    std::vector<TestRenderer*> r = AddRenderers(2);
    std::vector<SceneNode> otherNodes(200);
    std::vector<AABB> otherBounds(200);
    const struct
    {
        const char* name;
        std::vector<int> visible;
        std::function<RendererCullData()> dynamicList;
        std::vector<int> becameVisible;
    } cases[] = {
        {"the scene's own", {0, 1}, [] { return SceneLists()[kDynamicRenderers]; }, {1, 1}},
        {"other nodes", {0, 1}, [&] { return RendererCullData(otherBounds.data(), otherNodes.data(), 200); }, {0, 0}},
        {"other nodes past the scene's end",
         {1, 150, 199},
         [&] { return RendererCullData(otherBounds.data(), otherNodes.data(), 200); },
         {0, 0}},
        {"the scene's before it grew",
         {0},
         [] {
             RendererCullData list = SceneLists()[kDynamicRenderers];
             --list.rendererCount;
             return list;
         },
         {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new frame: nothing seen yet, no notification pending.
        Scene().NotifyInvisible();
        Scene().NotifyInvisible();
        for (TestRenderer* each : r)
            each->becameVisible = 0;
        std::vector<int> visible = c.visible;
        IndexList lists[kVisibleListCount];
        lists[kDynamicRenderers] = IndexList(visible.data(), int(visible.size()), int(visible.size()));
        auto data = SceneLists();
        data[kDynamicRenderers] = c.dynamicList();
        GlobalCallbacks::Get().cullingOutputReady.Invoke(lists, data.data());
        for (size_t i = 0; i < r.size(); ++i)
        {
            EXPECT_EQ(r[i]->becameVisible, c.becameVisible[i]) << i;
            EXPECT_EQ(Scene().GetVisibilityByte(int(i)) != 0, c.becameVisible[i] != 0) << i;
        }
        EXPECT_EQ(Scene().GetRendererNodeCount(), 2);
    }
}

// The occlusion module's records as the test makes them.
struct UmbraTome
{
};
struct UmbraGateState
{
    int id;
};

namespace
{

// The occlusion data as the test scripts it: the PVS object index of each
// static object, and a journal of the gate states.
class ScriptedUmbra : public UmbraTestDouble
{
public:
    virtual ~ScriptedUmbra() = default;
    int GetStaticObjectCount(const UmbraTome*) override { return int(objectIndices.size()); }
    int GetObjectIndex(const UmbraTome*, int i) override { return objectIndices[size_t(i)]; }
    UmbraGateState* CreateGateState(const UmbraTome*) override
    {
        journal.push_back("create");
        return &gate;
    }
    void ReleaseGateState(UmbraGateState* state) override { journal.push_back(state == &gate ? "release" : "release other"); }
    void SetPortalOpen(const UmbraTome*, UmbraGateState*, int portal, bool open) override
    {
        journal.push_back("portal " + std::to_string(portal) + (open ? " open" : " closed"));
    }

    std::vector<int> objectIndices;
    std::vector<std::string> journal;
    UmbraGateState gate{7};
};

UmbraTome s_Tome;
std::vector<int> s_PVSObjects;
bool ProvideTome(RendererScenePVSSource& out)
{
    out.tome = &s_Tome;
    out.objectInstanceIDs = s_PVSObjects.data();
    out.objectCount = int(s_PVSObjects.size());
    return true;
}
} // namespace

TEST_F(RendererTest, StaticPartFollowsThePrecomputedDataAndPlaceholdersFillItsGaps)
{
    std::vector<TestRenderer*> r = AddRenderers(4);
    for (TestRenderer* each : r)
        g_Labels[each] = LabelOf(each->GetGameObject());
    ScriptedUmbra umbra;
    // Static 0 is r2, 1 an object that is not loaded, 2 r0, 3 past the
    // list, 4 an object that is no renderer.
    umbra.objectIndices = {0, 1, 2, 9, 3};
    s_PVSObjects = {r[2]->GetInstanceID(), 999999, r[0]->GetInstanceID(), r[0]->GetGameObject().GetInstanceID()};

    // Without the occlusion layer nothing changes.
    SetScenePVSForTest(&ProvideTome);
    Scene().BuildPVS();
    EXPECT_EQ(Scene().GetStaticObjectCount(), 0);
    EXPECT_EQ(Scene().GetTome(), nullptr);

    SetIUmbra(&umbra);
    Scene().CleanupPVSAndRequestRebuild();
    Scene().RebuildPVSIfRequested();
    EXPECT_EQ(Scene().GetTome(), &s_Tome);
    EXPECT_EQ(Scene().GetGateState(), &umbra.gate);
    EXPECT_EQ(Scene().GetStaticObjectCount(), 5);
    EXPECT_EQ(Scene().GetDynamicObjectCount(), 2);
    EXPECT_EQ(NodeLabels(), (std::vector<std::string>{"r2", "-", "r0", "-", "-", "r3", "r1"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Scene().GetRendererNode(i).pvsHandle, i);
    ExpectHandlesConsistent(r);
    Scene().SetPortalOpen(3, false);

    // A static renderer that leaves keeps its slot as a placeholder.
    r[0]->SetEnabled(false);
    EXPECT_EQ(NodeLabels(), (std::vector<std::string>{"r2", "-", "-", "-", "-", "r3", "r1"}));
    // The last dynamic one just shrinks the arrays.
    r[1]->SetEnabled(false);
    EXPECT_EQ(NodeLabels(), (std::vector<std::string>{"r2", "-", "-", "-", "-", "r3"}));
    ExpectHandlesConsistent(r);

    // Clean-up drops the placeholders (several in a row too) and compacts.
    Scene().CleanupPVS();
    EXPECT_EQ(Scene().GetTome(), nullptr);
    EXPECT_EQ(Scene().GetGateState(), nullptr);
    EXPECT_EQ(NodeLabels(), (std::vector<std::string>{"r2", "r3"}));
    for (int i = 0; i < Scene().GetRendererNodeCount(); ++i)
        EXPECT_EQ(Scene().GetRendererNode(i).pvsHandle, -1);
    ExpectHandlesConsistent(r);
    EXPECT_EQ(umbra.journal, (std::vector<std::string>{"create", "portal 3 closed", "release"}));

    // No scene settings: no static part.
    SetScenePVSForTest(nullptr);
    Scene().BuildPVS();
    EXPECT_EQ(Scene().GetStaticObjectCount(), 0);
    SetIUmbra(nullptr);
}

TEST_F(RendererTest, ARendererDestroyedDuringTheVisibilityPassIsNotCalledAgain)
{
    std::vector<TestRenderer*> r = AddRenderers(3);
    // r0's message destroys r2, which this camera saw too.
    r[0]->onBecameVisible = [&](TestRenderer&) { DestroyObjectHighLevel(&r[2]->GetGameObject()); };
    int visible[3] = {0, 1, 2};
    IndexList lists[kVisibleListCount];
    lists[kDynamicRenderers] = IndexList(visible, 3, 3);
    const auto data = SceneLists();
    Scene().OnCullingOutputReady(lists, data.data());
    EXPECT_EQ(r[0]->becameVisible, 1);
    EXPECT_EQ(r[1]->becameVisible, 1);
    // r2 is gone; its node waited for removal and was skipped.
    ASSERT_EQ(Scene().GetPendingRemovals().size(), 1u);
    Scene().NotifyInvisible();
    Scene().ApplyPendingRemovals();
    EXPECT_EQ(Scene().GetRendererNodeCount(), 2);
    r.pop_back();
    ExpectHandlesConsistent(r);

    // Cleaning up the static part while removals are deferred is a caller's
    // fault: said in debug builds, and it never hangs on a placeholder.
    Scene().AddRendererInternal(nullptr, 0, AABB::zero);
    Scene().SetPreventAddRemoveRenderer(true);
    {
        LogCapture log;
        Scene().CleanupPVS();
#if VELKA_ASSERTS
        EXPECT_EQ(log.Messages(LogType_Assert), (std::vector<std::string>{"CleanupPVS while renderer removals are deferred"}));
#endif
    }
    Scene().SetPreventAddRemoveRenderer(false);
    Scene().CleanupPVS();
    EXPECT_EQ(Scene().GetRendererNodeCount(), 2);
}
