/*
 * Drives a camera's scene culling over renderers in a live scene and compares what comes out: the
 * visible list, the culling callbacks, the will-render messages and the state of the scene's
 * nodes. A test creates renderers and a camera, gives them labels, brings the renderer scene up to
 * date and then culls into a CullResults. The recorders turn each call into a line of text, so
 * order and content are compared in one go. They write to globals shared by the tests, which is
 * why SetUp empties them and TearDown takes the recorders off the global callbacks again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Scene/MessageIdentifier.h"

namespace
{
// Lets a test run code in the middle of a cull, at the moment a will-render message arrives. Empty
// means the message is only recorded.
std::function<void()> g_OnWillRender;
inline void RecordWillRender(Object* receiver, int messageID, MessageData& data)
{
    // Recorded before the test's code runs, so the journal has its entry whatever that code does
    // to the scene.
    RecordVisibilityMessage(receiver, messageID, data);
    if (g_OnWillRender)
        g_OnWillRender();
}
inline void RegisterWillRenderListener()
{
    RegisterVisibilityListeners();
    GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kOnWillRenderObject, &RecordWillRender, 0);
}

std::vector<std::string> g_Callbacks;
// Adds one line per call, with the labels in the order of the array: camera "cam" with renderers
// "front" and "asks" gives "mesh cam front asks". A renderer type split over two calls would show
// as two lines.
void RecordMeshCallback(BaseRenderer** renderers, unsigned count, const Camera* camera)
{
    std::string line = "mesh " + LabelOf(*camera);
    for (unsigned i = 0; i < count; ++i)
        line += " " + LabelOf(*static_cast<Renderer*>(renderers[i]));
    g_Callbacks.push_back(line);
}
void RecordCullingOutput(const IndexList* visible, const RendererCullData*)
{
    // Only the size of the dynamic renderers' list is kept, so two visible renderers read "output
    // 2".
    g_Callbacks.push_back("output " + std::to_string(visible[kDynamicRenderers].size));
}

class CameraSceneCullingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        g_Callbacks.clear();
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses, &RegisterClass_Camera}, {nullptr, &RegisterWillRenderListener});
        CreateRendererScene();
        // Brings the renderers created with the scene up to date before the recorders are
        // registered below.
        Renderer::UpdateAllRenderersInternal(true);
        SetCameraHookGroup(&CameraHooks::culling, DefaultCameraCullingHooks());
        // These callback lists are global and outlive the fixture, so TearDown has to unregister
        // the same two functions.
        GlobalCallbacks::Get().rendererCullCallbacks[kRendererMesh].Register(&RecordMeshCallback);
        GlobalCallbacks::Get().cullingOutputReady.Register(&RecordCullingOutput);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().rendererCullCallbacks[kRendererMesh].Unregister(&RecordMeshCallback);
        GlobalCallbacks::Get().cullingOutputReady.Unregister(&RecordCullingOutput);
        // The test's lambda captures locals by reference, and those are gone once the test body
        // returns. It is dropped before the base teardown can send further messages.
        g_OnWillRender = nullptr;
        RendererTest::TearDown();
    }

    // The game object and its camera share one label. The check is an EXPECT because a fatal
    // assertion cannot be used in a function that returns a value, so a failed creation hands the
    // caller null.
    static Camera* NewCamera(const char* name)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        g_Labels[go] = name;
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        g_Labels[camera] = name;
        return camera;
    }
    // Keeps the order of the cull results; a test that doesn't care about it sorts the copy.
    static std::vector<std::string> Visible(const CullResults& results)
    {
        std::vector<std::string> out;
        for (const VisibleRenderer& v : results.visibleRenderers)
            out.push_back(LabelOf(*static_cast<Renderer*>(v.renderer)));
        return out;
    }
};
} // namespace

TEST_F(CameraSceneCullingTest, ACameraSeesWhatIsInFrontInItsLayersAndTellsOnlyThoseThatAsked)
{
    TestRenderer* front = NewRenderer("front", Vector3f(0, 0, 10));
    TestRenderer* behind = NewRenderer("behind", Vector3f(0, 0, -10));
    TestRenderer* hidden = NewRenderer("hidden", Vector3f(1, 0, 10));
    TestRenderer* asks = NewRenderer("asks", Vector3f(-1, 0, 10));
    for (TestRenderer* r : {front, behind, hidden, asks})
        g_Labels[r] = LabelOf(r->GetGameObject());
    hidden->GetGameObject().SetLayer(3);
    Camera* camera = NewCamera("cam");
    // Clears bit 3 alone: 1u << 3 is 8, and its complement leaves the other 31 layers visible.
    // "hidden" stands in front of the camera, so the layer is the one thing that keeps it out.
    camera->SetCullingMask(~(1u << 3));
    Renderer::UpdateAllRenderersInternal(true);
    // Only these two want the will-render message; hidden is outside the mask.
    for (TestRenderer* r : {asks, hidden})
        Scene().GetRendererNode(r->GetSceneHandle()).needsCullCallback = true;
    // Drops what creating and updating the objects put in the journal, leaving the cull's own
    // messages.
    g_Journal.clear();

    CullResults results;
    camera->Cull(results);
    ASSERT_TRUE(results.isValid);
    std::vector<std::string> visible = Visible(results);
    // In node order, which the per-type list keeps too.
    EXPECT_EQ(g_Callbacks, (std::vector<std::string>{"output 2", "mesh cam " + visible[0] + " " + visible[1]}));
    // Sorted only after the callback check, which needs the order the cull itself produced.
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(visible, (std::vector<std::string>{"asks", "front"}));
    std::vector<std::string> willRender;
    for (const std::string& line : ScriptMessages())
        if (line.find("OnWillRenderObject") != std::string::npos)
            willRender.push_back(line);
    // "front" is seen but did not ask, "hidden" asked but is not seen, so one message remains.
    EXPECT_EQ(willRender, std::vector<std::string>{"script asks OnWillRenderObject"});
    EXPECT_FALSE(Scene().IsPreventAddRemoveRenderer());
    for (const VisibleRenderer& v : results.visibleRenderers)
    {
        EXPECT_EQ(v.lodFade, 0.0f);
        // Both visible renderers were placed at z = 10, so the record must hold the world box and
        // not a local one around zero.
        EXPECT_FLOAT_EQ(v.transformInfo.worldAABB.GetCenter().z, 10.0f);
    }

    // The renderer scene marked what the camera saw.
    EXPECT_TRUE(front->IsVisibleInScene());
    EXPECT_FALSE(behind->IsVisibleInScene());
    EXPECT_FALSE(hidden->IsVisibleInScene());
}

TEST_F(CameraSceneCullingTest, RemovalsDuringTheWillRenderMessageWaitUntilTheCameraIsDone)
{
    TestRenderer* a = NewRenderer("a", Vector3f(0, 0, 10));
    TestRenderer* b = NewRenderer("b", Vector3f(0, 0, 12));
    g_Labels[a] = "a";
    g_Labels[b] = "b";
    Camera* camera = NewCamera("cam");
    Renderer::UpdateAllRenderersInternal(true);
    // Only "a" asks, so the message goes out for one renderer while the other is being removed.
    Scene().GetRendererNode(a->GetSceneHandle()).needsCullCallback = true;
    bool preventedDuringMessage = false;
    g_OnWillRender = [&] {
        preventedDuringMessage = Scene().IsPreventAddRemoveRenderer();
        // "b" is in view of the same cull, so taking its node out at once would change the list
        // the camera is working on.
        Scene().RemoveRenderer(b->GetSceneHandle());
    };
    CullResults results;
    camera->Cull(results);
    EXPECT_TRUE(preventedDuringMessage);
    EXPECT_FALSE(Scene().IsPreventAddRemoveRenderer());
    EXPECT_EQ(Scene().GetPendingRemovals().size(), 1u) << "the removal was deferred";
    // Still two nodes after the cull; the count drops to one when the pending list is applied.
    EXPECT_EQ(Scene().GetRendererNodeCount(), 2);
    Scene().ApplyPendingRemovals();
    EXPECT_EQ(Scene().GetRendererNodeCount(), 1);
}

// A renderer that moves between two culls is culled where it stands now, with
// the scene's box refreshed, whether the renderer re-reads its local box on
// moves or keeps it and lets the scene move it.
TEST_F(CameraSceneCullingTest, ARendererMovedSinceTheLastCullIsCulledWhereItNowStands)
{
    for (const bool kept : {false, true})
    {
        SCOPED_TRACE(kept ? "keeps its local box" : "re-reads its local box");
        TestRenderer* mover = NewRenderer(kept ? "kept" : "moved", Vector3f(0, 0, -10));
        g_Labels[mover] = kept ? "kept" : "moved";
        mover->KeepLocalAABBOnMove(kept);
        Camera* camera = NewCamera("cam");
        Renderer::UpdateAllRenderersInternal(true);
        Transform& transform = *mover->GetGameObject().QueryComponentTransform();
        // The mover enters the view twice and leaves it once. The last step uses 12 and not 10, so
        // a box left over from the second step would fail the centre check.
        const struct
        {
            float z;
            std::vector<std::string> visible;
        } steps[] = {{-10.0f, {}}, {10.0f, {LabelOf(*mover)}}, {-10.0f, {}}, {12.0f, {LabelOf(*mover)}}};
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.z);
            // No renderer update is called between the move and the cull, so the cull has to pick
            // up the new position by itself.
            transform.SetPosition(Vector3f(0, 0, step.z));
            CullResults results;
            camera->Cull(results);
            ASSERT_TRUE(results.isValid);
            EXPECT_EQ(Visible(results), step.visible);
            EXPECT_FLOAT_EQ(Scene().GetRendererAABB(mover->GetSceneHandle()).GetCenter().z, step.z);
        }
        // The last step leaves the mover in view at z = 12. Without this clean-up the second round
        // would see it next to its own renderer.
        DestroyObjectHighLevel(&camera->GetGameObject());
        DestroyObjectHighLevel(&mover->GetGameObject());
        Renderer::UpdateAllRenderersInternal(true);
    }
}

// The culled record carries the layer culling tested, so the light lists need
// not ask the game object: it is the renderer's own, before and after a change.
TEST_F(CameraSceneCullingTest, CulledRecordsCarryTheRenderersLayer)
{
    // Includes 0 and 31, the lowest and highest bit of a 32-bit layer mask.
    const int layers[] = {0, 5, 31, 12};
    std::vector<TestRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
    {
        TestRenderer* r = NewRenderer(("r" + std::to_string(i)).c_str(), Vector3f(float(i) - 1.5f, 0, 10));
        g_Labels[r] = LabelOf(r->GetGameObject());
        r->GetGameObject().SetLayer(layers[i]);
        renderers.push_back(r);
    }
    Camera* camera = NewCamera("cam");
    Renderer::UpdateAllRenderersInternal(true);
    // A failed ASSERT in here leaves the lambda only, and the test goes on.
    const auto check = [&] {
        CullResults results;
        camera->Cull(results);
        ASSERT_TRUE(results.isValid);
        // Without the size check an empty list would pass, since the loop below would compare
        // nothing.
        ASSERT_EQ(results.visibleRenderers.size(), renderers.size());
        for (const VisibleRenderer& v : results.visibleRenderers)
        {
            SCOPED_TRACE(LabelOf(*static_cast<Renderer*>(v.renderer)));
            EXPECT_EQ(int(v.layer), v.renderer->GetLayer());
        }
    };
    check();
    // Layer 5 becomes 7 and 31 becomes 0, with no renderer update before the second check.
    renderers[1]->GetGameObject().SetLayer(7);
    renderers[2]->GetGameObject().SetLayer(0);
    check();
}

// Culling sorts renderers into the per-type lists by the type their node
// keeps; a node that does not know it asks the renderer, to the same lists.
TEST_F(CameraSceneCullingTest, TheNodesRendererTypeSortsAsTheRenderersOwn)
{
    std::vector<TestRenderer*> renderers;
    for (int i = 0; i < 6; ++i)
    {
        TestRenderer* r = NewRenderer(("r" + std::to_string(i)).c_str(), Vector3f(float(i) - 2.5f, 0, 10));
        g_Labels[r] = LabelOf(r->GetGameObject());
        renderers.push_back(r);
    }
    Camera* camera = NewCamera("cam");
    Renderer::UpdateAllRenderersInternal(true);
    for (TestRenderer* r : renderers)
        EXPECT_EQ(int(Scene().GetRendererNode(r->GetSceneHandle()).rendererType), int(r->GetRendererType()));
    // Starts from an empty list and returns a copy, so the first cull's lines survive the clearing
    // done by the second.
    const auto cull = [&] {
        g_Callbacks.clear();
        CullResults results;
        camera->Cull(results);
        EXPECT_TRUE(results.isValid);
        return g_Callbacks;
    };
    const std::vector<std::string> known = cull();
    // One output line and one mesh line: all six renderers arrive in a single mesh call.
    ASSERT_EQ(known.size(), 2u);
    // Takes r0, r2 and r4, so nodes that know their type and nodes that don't are mixed within one
    // cull.
    for (size_t i = 0; i < renderers.size(); i += 2)
        Scene().GetRendererNode(renderers[i]->GetSceneHandle()).rendererType = SceneNode::kTypeUnknown;
    EXPECT_EQ(cull(), known);
}
