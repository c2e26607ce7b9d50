/*
 * Runs the render manager's camera loops with recording hooks and checks what happens in which
 * order. The hooks append a line to g_Journal for culls, renders, stereo renders and probe
 * updates, and the cases compare those lines with the expected ones. Callbacks planted in
 * g_DuringCull and g_DuringRender change cameras in the middle of a loop. SetUp replaces the
 * global hooks and graphics device and TearDown restores them, so no case should leave early
 * without it. Further cases cover window size changes, renderables, render object callbacks and
 * the view handed to the graphics device.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

using Velka::GameObject;

namespace RenderManagerTesting
{
std::vector<std::string> g_Journal;
// Both settings are read by the hooks at call time, so a case can change them between two loops.
// SetUp puts the defaults back.
int g_DisplayCount = 1;
bool g_Stereo = false;
// Runs inside the render seam for the camera of that name.
std::map<std::string, std::function<void(Camera&)>> g_DuringRender;
// Called for whichever camera is being culled, so a callback meant for one camera has to check the
// name itself, unlike the map above.
std::function<void(Camera&)> g_DuringCull;

// Gives "?" for a camera without a game object, so that recording never dereferences a null one.
std::string NameOf(const Camera& camera) { return camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().GetName() : "?"; }

void RecordRender(Camera& camera, CullResults& results, Corvex::ShaderPassContext&, int flags)
{
    // The line is written before the callback runs, so anything the callback journals comes after
    // it. The culled or unculled word shows whether valid cull results reached the render hook.
    g_Journal.push_back("render " + NameOf(camera) + (results.isValid ? " culled" : " unculled") + " flags " + std::to_string(flags));
    // Looked up with find because operator[] would insert an empty function for cameras without a
    // callback, and calling an empty std::function throws.
    auto it = g_DuringRender.find(NameOf(camera));
    if (it != g_DuringRender.end())
        it->second(camera);
}
void RecordCull(Camera& camera)
{
    g_Journal.push_back("cull " + NameOf(camera));
    if (g_DuringCull)
        g_DuringCull(camera);
}
void RecordProbes() { g_Journal.push_back("probes"); }
void RecordStereo(Camera& camera, int flags) { g_Journal.push_back("stereo " + NameOf(camera) + " flags " + std::to_string(flags)); }
bool StereoEnabled(const Camera&) { return g_Stereo; }
int DisplayCount() { return g_DisplayCount; }
// 200 by 100 makes an aspect of exactly 2.0, which the window size case expects.
void ScreenSize(int* w, int* h)
{
    *w = 200;
    *h = 100;
}

class RenderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the thread that runs the case count as the main thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        g_Journal.clear();
        g_DuringRender.clear();
        g_DuringCull = nullptr;
        g_DisplayCount = 1;
        g_Stereo = false;
        m_SavedHooks = GetCameraHooks();
        // Starts from a copy of the installed hooks, so those not replaced below keep working as
        // before.
        CameraHooks hooks = m_SavedHooks;
        hooks.renderCamera = &RecordRender;
        hooks.updateRealtimeReflectionProbes = &RecordProbes;
        hooks.getStereoEnabled = &StereoEnabled;
        hooks.renderStereo = &RecordStereo;
        hooks.getDisplayCount = &DisplayCount;
        SetCameraHooks(hooks);
        // The culling group was copied over unchanged just above, so this still saves the original
        // one. It is replaced on its own, leaving the hooks set above in place.
        m_SavedServices = GetCameraHooks().culling;
        CameraCullingHooks services = m_SavedServices;
        services.fireOnPreCull = &RecordCull;
        SetCameraHookGroup(&CameraHooks::culling, services);
        // GetGfxDevice is called only when a device exists; otherwise null is saved, and TearDown
        // puts null back.
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        // Other suites' cameras, freed without leaving the lists, must not
        // show here.
        ReleaseRenderManager();
        // The classes have to be registered before NewCamera can add a Camera component to a game
        // object.
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera});
    }
    void TearDown() override
    {
        // The manager and the scene go first, while the recording device and hooks are still in
        // place. m_Device is a member and dies with the fixture, so the global device must be
        // switched back before that.
        ReleaseRenderManager();
        ResetScene();
        SetGfxDevice(m_SavedDevice);
        SetCameraHookGroup(&CameraHooks::culling, m_SavedServices);
        SetCameraHooks(m_SavedHooks);
    }

    static Camera* NewCamera(const char* name, float depth)
    {
        GameObject* go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        camera->SetDepth(depth);
        // Depth is read when the camera is listed.
        camera->SetEnabled(false);
        // Enabling again lists the camera anew, now at its new depth and behind listed cameras of
        // equal depth. A test calling this inside a loop therefore makes several list changes, not
        // one.
        camera->SetEnabled(true);
        return camera;
    }
    // Null references and destroyed cameras show up as "<gone>", so a stale entry fails the
    // comparison instead of being dereferenced.
    static std::vector<std::string> Names(const RenderManager::CameraList& list)
    {
        std::vector<std::string> names;
        for (PPtr<Camera> ref : list)
            names.push_back(ref.IsNull() || static_cast<Camera*>(ref) == nullptr ? "<gone>" : NameOf(*static_cast<Camera*>(ref)));
        return names;
    }
    // Keeps the lines that start with "render " or "stereo ", for cases that do not care about
    // culls and probes. rfind with position 0 matches at the start of the line alone.
    static std::vector<std::string> Renders()
    {
        std::vector<std::string> out;
        for (const std::string& line : g_Journal)
            if (line.rfind("render ", 0) == 0 || line.rfind("stereo ", 0) == 0)
                out.push_back(line);
        return out;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    CameraHooks m_SavedHooks;
    CameraCullingHooks m_SavedServices;
};

TEST_F(RenderManagerTest, CamerasRenderInDepthOrderWithEqualDepthsInTheOrderAdded)
{
    NewCamera("first1", 1);
    NewCamera("zero", 0);
    NewCamera("second1", 1);
    // Unlike RenderCameras on the manager, this also updates the probes, which is why "probes" is
    // missing from the journals of cases that call the manager directly.
    RenderAllCameras();
    // No off-screen camera: the probe update between the loops comes first.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"probes", "cull zero", "render zero culled flags 2", "cull first1",
                                                   "render first1 culled flags 2", "cull second1", "render second1 culled flags 2"}));
    // The loop does not reset the current camera: the last one rendered stays current afterwards.
    EXPECT_EQ(NameOf(*GetRenderManager().GetCurrentCamera()), "second1");
    EXPECT_FALSE(GetRenderManager().IsInsideRenderOrCull());
}

TEST_F(RenderManagerTest, ACameraRemovingItselfWhileRenderingStaysListedUntilTheLoopEnds)
{
    NewCamera("a", 0);
    NewCamera("b", 1);
    std::vector<std::string> listedDuringB;
    // The camera disables itself while the loop stands on its entry. The removal has to wait, or
    // the loop would lose its place and b might be skipped.
    g_DuringRender["a"] = [](Camera& camera) { camera.SetEnabled(false); };
    g_DuringRender["b"] = [&](Camera&) { listedDuringB = Names(GetRenderManager().GetOnscreenCameras()); };
    GetRenderManager().RenderCameras();
    // a is still listed during b's turn, and the next check shows that it leaves once the loop is
    // over.
    EXPECT_EQ(listedDuringB, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(GetRenderManager().GetOnscreenCameras()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Renders(), (std::vector<std::string>{"render a culled flags 2", "render b culled flags 2"}));
}

TEST_F(RenderManagerTest, ACameraAddedAndRemovedInOneLoopEndsInNeitherList)
{
    NewCamera("a", 0);
    Camera* added = nullptr;
    g_DuringRender["a"] = [&](Camera&) {
        // NewCamera already enables, disables and enables the camera, and the next line disables
        // it again. All of this waits until the loop ends, and the last request must win.
        added = NewCamera("late", -5);
        added->SetEnabled(false);
    };
    GetRenderManager().RenderCameras();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Names(GetRenderManager().GetOnscreenCameras()), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameras().empty());

    // Added during a loop and kept: renders from the next loop on, in depth order.
    g_DuringRender["a"] = [&](Camera&) {
        // Acts once: added is cleared right after, so a further run of the callback would leave
        // the camera alone.
        if (added != nullptr)
            added->SetEnabled(true);
        added = nullptr;
    };
    g_Journal.clear();
    GetRenderManager().RenderCameras();
    // The late camera's depth of -5 would put it ahead of a, but this loop was already running
    // when it was enabled.
    EXPECT_EQ(Renders(), (std::vector<std::string>{"render a culled flags 2"}));
    EXPECT_EQ(Names(GetRenderManager().GetOnscreenCameras()), (std::vector<std::string>{"late", "a"}));
}

TEST_F(RenderManagerTest, ATargetTextureMovesTheCameraOffScreenAndAheadOfOnScreenCameras)
{
    NewCamera("screen", -10);
    Camera* target = NewCamera("target", 5);
    // By depth alone screen at -10 would come before target at 5. The two lists are rendered
    // separately, so depth orders cameras only within a list.
    target->SetTargetTextureID(1234);
    // No loop is running, so the move from one list to the other is visible at once.
    EXPECT_EQ(Names(GetRenderManager().GetOnscreenCameras()), (std::vector<std::string>{"screen"}));
    EXPECT_EQ(Names(GetRenderManager().GetOffscreenCameras()), (std::vector<std::string>{"target"}));
    RenderAllCameras();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"cull target", "render target culled flags 2", "probes", "cull screen",
                                                   "render screen culled flags 2"}));
}

TEST_F(RenderManagerTest, ReleasingATargetSurfaceLogsAndSendsTheCameraBackOnScreen)
{
    Camera* target = NewCamera("target", 0);
    target->SetTargetTextureID(77);
    // With an invalid buffer the second release below would just repeat the null handle check and
    // prove nothing.
    ASSERT_TRUE(target->GetTargetColorBuffer().IsValid());
    LogCapture log;
    // A surface no camera targets changes nothing, nor does a null handle.
    GetRenderManager().OnRenderSurfaceDestroyed(RenderSurfaceHandle());
    EXPECT_TRUE(log.Messages().empty());
    // Passing the camera's own colour buffer is what ties the surface to the camera. Its target is
    // then cleared, which moves it back to the on-screen list.
    GetRenderManager().OnRenderSurfaceDestroyed(target->GetTargetColorBuffer());
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Releasing render texture that is set as Camera.targetTexture!"}));
    EXPECT_TRUE(target->GetTargetTexture().IsNull());
    EXPECT_EQ(Names(GetRenderManager().GetOnscreenCameras()), (std::vector<std::string>{"target"}));
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameras().empty());
}

TEST_F(RenderManagerTest, ACameraDisabledWhileCullingIsNotRendered)
{
    NewCamera("a", 0);
    NewCamera("b", 1);
    g_DuringCull = [](Camera& camera) {
        if (NameOf(camera) == "a")
            camera.SetEnabled(false);
    };
    GetRenderManager().RenderCameras();
    // a is disabled from its pre-cull callback, so its cull line is there but no render line
    // follows. Whether a camera may render has to be checked again after culling, and b is not
    // affected.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"cull a", "cull b", "render b culled flags 2"}));
}

TEST_F(RenderManagerTest, OnlyCamerasOfActiveDisplaysRender)
{
    NewCamera("main", 0);
    Camera* second = NewCamera("second", 1);
    // Displays count from 0, so with one display only index 0 is active. Index 1 starts to render
    // once the count is 2, without listing the camera again.
    second->SetTargetDisplay(1);
    GetRenderManager().RenderCameras();
    EXPECT_EQ(Renders(), (std::vector<std::string>{"render main culled flags 2"}));
    g_Journal.clear();
    g_DisplayCount = 2;
    GetRenderManager().RenderCameras();
    EXPECT_EQ(Renders(), (std::vector<std::string>{"render main culled flags 2", "render second culled flags 2"}));
}

TEST_F(RenderManagerTest, StereoCamerasGoThroughTheStereoPathAlone)
{
    NewCamera("a", 0);
    g_Stereo = true;
    GetRenderManager().RenderCameras();
    // There is neither a cull nor a render line: for a stereo camera the stereo hook replaces both
    // steps of the normal path.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"stereo a flags 2"}));
}

TEST_F(RenderManagerTest, WithoutTheRenderSeamTheLoopOnlyCulls)
{
    NewCamera("a", 0);
    CameraHooks hooks = GetCameraHooks();
    // A null render hook is allowed and must not stop the loop or the culling before it. TearDown
    // brings the hook back.
    hooks.renderCamera = nullptr;
    SetCameraHooks(hooks);
    GetRenderManager().RenderCameras();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"cull a"}));
}

TEST_F(RenderManagerTest, WindowSizeChangesReachOnScreenCameras)
{
    CameraHooks hooks = GetCameraHooks();
    Camera* camera = NewCamera("a", 0);
    // Kept to show that the aspect really changes. If it were 2.0 from the start, the last check
    // alone would pass without any update.
    const float before = camera->GetAspect();
    hooks.getScreenSize = &ScreenSize;
    SetCameraHooks(hooks);
    // Installing the new screen size hook does not by itself announce a change; this call makes
    // the manager pass it on to the cameras.
    RenderManagerWindowSizeChanged();
    EXPECT_NE(camera->GetAspect(), before);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
}

// Carries a name by which a case can tell the entries apart, since the manager hands them back as
// plain Renderable pointers.
struct RecordingRenderable : Renderable
{
    explicit RecordingRenderable(std::string n) : name(std::move(n)) {}
    void RenderRenderable(const CullResults&) override { g_Journal.push_back(name); }
    std::string name;
};

TEST_F(RenderManagerTest, RenderablesSitAtTheirQueuesAndLeaveWithEveryEntry)
{
    RecordingRenderable halo("halo"), projector("projector"), other("other");
    RenderManager& manager = GetRenderManager();
    // Two renderables share queue 3000 and must keep the order they were added in, while projector
    // sits at two queues, 2501 and 4000. Entries are sorted by queue, so adding 3000 before 2501
    // does not matter.
    manager.AddRenderable(3000, &halo);
    manager.AddRenderable(2501, &projector);
    manager.AddRenderable(3000, &other);
    manager.AddRenderable(4000, &projector);
    std::vector<std::pair<int, std::string>> entries;
    // The downcast holds because this case adds nothing but RecordingRenderable objects to a
    // manager that SetUp released.
    for (const auto& [queue, renderable] : manager.GetRenderables())
        entries.emplace_back(queue, static_cast<RecordingRenderable*>(renderable)->name);
    EXPECT_EQ(entries,
              (std::vector<std::pair<int, std::string>>{{2501, "projector"}, {3000, "halo"}, {3000, "other"}, {4000, "projector"}}));
    // Removal names no queue, so both projector entries go in a single call.
    manager.RemoveRenderable(&projector);
    entries.clear();
    for (const auto& [queue, renderable] : manager.GetRenderables())
        entries.emplace_back(queue, static_cast<RecordingRenderable*>(renderable)->name);
    EXPECT_EQ(entries, (std::vector<std::pair<int, std::string>>{{3000, "halo"}, {3000, "other"}}));
}

// Keyed by the behaviour's address. SetUp does not clear this map, so a case that uses it has to
// empty it before and after.
std::map<Object*, std::function<void()>> g_OnRenderObject;
void RecordRenderObject(Object& behaviour)
{
    // The cast holds because the nodes in these tests are made from cameras, which are components.
    g_Journal.push_back("OnRenderObject " + std::string(static_cast<Velka::Component&>(behaviour).GetGameObject().GetName()));
    auto it = g_OnRenderObject.find(&behaviour);
    if (it != g_OnRenderObject.end())
        it->second();
}

TEST_F(RenderManagerTest, RenderObjectBehavioursMayRemoveThemselvesOrOthersDuringTheCall)
{
    CameraHooks hooks = GetCameraHooks();
    hooks.invokeRenderObject = &RecordRenderObject;
    SetCameraHooks(hooks);
    g_OnRenderObject.clear();
    Camera* a = NewCamera("a", 0);
    Camera* b = NewCamera("b", 0);
    Camera* c = NewCamera("c", 0);
    // The node is what gets listed, not the camera, so taking a node out stops the calls while its
    // camera stays enabled. The callbacks below capture these local nodes by reference and must
    // not outlive them.
    RenderManager::RenderObjectNode na(a), nb(b), nc(c);
    RenderManager& manager = GetRenderManager();
    manager.AddOnRenderObject(na);
    manager.AddOnRenderObject(nb);
    manager.AddOnRenderObject(nc);
    // a takes itself out, b takes c out before c's turn.
    g_OnRenderObject[a] = [&] { na.RemoveFromList(); };
    g_OnRenderObject[b] = [&] { nc.RemoveFromList(); };
    // a unlinks the node the walk is standing on, yet b is still reached. b then unlinks c, which
    // is next in line, so c gets no call.
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"OnRenderObject a", "OnRenderObject b"}));
    g_Journal.clear();
    g_OnRenderObject.clear();
    manager.InvokeOnRenderObjectCallbacks();
    // The removals last beyond the call in which they were made: on the second pass b is the only
    // one left.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"OnRenderObject b"}));
    g_OnRenderObject.clear();
}
TEST_F(RenderManagerTest, DrawingUtilitiesSeeTheCurrentCamerasView)
{
    // Installing the rows connects the graphics device's currentCameraView hook to the render
    // manager's current camera.
    InstallHookRows(CameraHookRows());
    Matrix4x4f view;
    // An assertion rather than an expectation, because the next line calls through this pointer.
    ASSERT_NE(GetGfxDeviceHooks().currentCameraView, nullptr);
    EXPECT_FALSE(GetGfxDeviceHooks().currentCameraView(view)); // no render manager yet
    Camera* camera = NewCamera("a", 0);
    camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    GetRenderManager().SetCurrentCamera(camera);
    // The view follows whatever camera is current, and with none the hook returns false, as
    // checked again below.
    ASSERT_TRUE(GetGfxDeviceHooks().currentCameraView(view));
    EXPECT_TRUE(CompareApproximately(view, camera->GetWorldToCameraMatrix()));
    // The camera sits at x = 1 with no rotation set, so the world-to-camera matrix moves x by -1.
    EXPECT_FLOAT_EQ(view.Get(0, 3), -1.0f);
    GetRenderManager().SetCurrentCamera(nullptr);
    EXPECT_FALSE(GetGfxDeviceHooks().currentCameraView(view));
    // Uninstalling sets the hook back to null, so that later tests do not inherit it.
    UninstallHookRows(CameraHookRows());
    EXPECT_EQ(GetGfxDeviceHooks().currentCameraView, nullptr);
}
} // namespace RenderManagerTesting
