// VelkaEngine.LODGroup on the real runtime: the levels a script sets reach
// the group clamped or refused as the group's own rules say, read back with
// the renderers' wrappers, and the group's settings, forced level and the
// global cross-fade duration are the camera library's.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
// No scripting manager maps class IDs here, so wrappers are bound by hand.
MonoObject* BindWrapper(Object& object, const char* className)
{
    // An object keeps one wrapper: a second call returns the first one instead of binding another.
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

// Adds a component by class ID. A refusal fails the test with the reason in the message and
// returns null, which the caller must check before use.
Object* AddTo(Velka::GameObject& go, int classID)
{
    VelkaStr error;
    Object* added = AddComponentWithRequirements(go, classID, nullptr, &error);
    EXPECT_NE(added, nullptr) << error;
    return added;
}

// Arguments follow Mono's invoke convention: an object is passed as its own pointer, a value type
// as the address of the value.
std::string Probe(const char* method, void** arguments) { return MonoTestRuntime::CallStaticString("LODGroupProbe", method, arguments); }
} // namespace

// The steps build on each other: the refused call must show the levels of the call before it, and
// the forced levels need the eight that the clamped call leaves. Moving a step changes what the
// later ones expect.
TEST(LODGroupBindings, ScriptLevelsSettingsForcedLevelsAndTheCrossFadeDuration)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LODGroupBindings.ScriptLevelsSettingsForcedLevelsAndTheCrossFadeDuration");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer,
                &RegisterClass_LODGroup});
    // The renderer scene and the LOD manager are created before any component, because the group's
    // record, read further down, lives in that manager.
    CreateRendererScene();
    CreateLODGroupManager();
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Watches only the set-up; the blocks below open captures of their own, so that each message
    // is matched to the call that caused it.
    LogCapture setUpLog;

    Velka::GameObject* owner = CreateGameObject("group", "Transform", nullptr);
    auto* group = static_cast<LODGroup*>(AddTo(*owner, CLASS_ID(LODGroup)));
    Velka::GameObject* a = CreateGameObject("a", "Transform", nullptr);
    Velka::GameObject* b = CreateGameObject("b", "Transform", nullptr);
    auto* first = static_cast<Renderer*>(AddTo(*a, CLASS_ID(MeshRenderer)));
    auto* second = static_cast<Renderer*>(AddTo(*b, CLASS_ID(MeshRenderer)));
    ASSERT_TRUE(group != nullptr && first != nullptr && second != nullptr);
    MonoObject* groupWrapper = BindWrapper(*group, "LODGroup");
    MonoObject* firstWrapper = BindWrapper(*first, "Renderer");
    MonoObject* secondWrapper = BindWrapper(*second, "Renderer");
    EXPECT_TRUE(setUpLog.Messages(LogType_Error).empty());

    // The heights travel as one string with a number per level. The answer is the level count,
    // then for each level its height, width and renderers, as the group holds them after the call.
    const auto setHeights = [&](const char* heights) {
        void* arguments[] = {groupWrapper, scripting_string_new(heights), firstWrapper, secondWrapper};
        return Probe("SetHeights", arguments);
    };
    {
        // Heights and widths clamp to 0-1; the null renderer stays an empty slot.
        LogCapture log;
        // 1.5 becomes 1 and -0.2 becomes 0, so the heights are 1, 0.3 and 0. They still fall from
        // level to level, and the call is accepted without a message.
        EXPECT_EQ(setHeights("1.5 0.3 -0.2"), "3|1,1,renderer,renderer;0.3,1;0,1,null");
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    // The same result is checked on the native group. These are assertions because the lines after
    // them index into the levels and renderers.
    ASSERT_EQ(group->GetLODCount(), 3);
    ASSERT_EQ(group->GetLODs()[0].renderers.size(), 2u);
    EXPECT_EQ(group->GetLODs()[0].renderers[1].renderer.GetInstanceID(), second->GetInstanceID());
    // The null renderer keeps its place in the array with instance ID 0 and isn't dropped.
    EXPECT_EQ(group->GetLODs()[2].renderers[0].renderer.GetInstanceID(), 0);
    {
        // A height not below the level before refuses the whole call.
        LogCapture log;
        // Equal heights are enough for a refusal: 0.6 is not below 0.6. The answer still lists the
        // three earlier levels, so nothing of the refused call was stored.
        EXPECT_EQ(setHeights("0.6 0.6"), "3|1,1,renderer,renderer;0.3,1;0,1,null");
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"SetLODs: Attempting to set LOD where the screen relative size is greater then or equal "
                                           "to a higher detail LOD level."});
    }
    {
        LogCapture log;
        // Ten heights go in and the first eight stay; 0.1 and 0.05 are cut off. Unlike a wrong
        // order, this is only a warning and the call takes effect.
        EXPECT_EQ(setHeights("0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2 0.1 0.05"),
                  "8|0.9,1,renderer,renderer;0.8,1;0.7,1;0.6,1;0.5,1;0.4,1;0.3,1;0.2,1");
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"});
    }

    void* self[] = {groupWrapper};
    EXPECT_EQ(Probe("Settings", self), "1 2 3|4|CrossFade|True|True");
    EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(1, 2, 3));
    EXPECT_EQ(group->GetSize(), 4.0f);
    // 1 is the native value of the mode that the script reads back as CrossFade.
    EXPECT_EQ(group->GetFadeMode(), 1);
    EXPECT_TRUE(group->GetAnimateCrossFading());

    // A forced level reaches the manager's record; -1 gives selection back.
    LODGroupManager& manager = *GetLODGroupManagerPtr();
    // The record is looked up by this index, so the test stops here if the group has none above 0.
    ASSERT_GT(group->GetManagerIndex(), 0);
    int index = 2;
    // The array holds the address of index, so assigning index is enough to change what the next
    // Force call passes.
    void* force[] = {groupWrapper, &index};
    Probe("Force", force);
    // Level n is bit n of the mask: forcing level 2 gives 1 << 2 = 4, and -1 leaves no bit set.
    EXPECT_EQ(manager.GetRecord(group->GetManagerIndex()).forcedMask, 1u << 2);
    index = -1;
    Probe("Force", force);
    EXPECT_EQ(manager.GetRecord(group->GetManagerIndex()).forcedMask, 0u);
    {
        LogCapture log;
        // With eight levels the valid indices are 0 to 7, so 8 is the first one outside.
        index = 8;
        Probe("Force", force);
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"SetLODs: Attempting to force a LOD outside the number available LODs"});
    }
    Probe("Disable", self);
    EXPECT_FALSE(group->GetEnabled());

    float seconds = 2;
    void* duration[] = {&seconds};
    EXPECT_EQ(Probe("SetDuration", duration), "2");
    // Zero is refused too. The answer holds the exception and then the duration still in force, 2,
    // which the manager confirms below.
    seconds = 0;
    EXPECT_EQ(Probe("SetDuration", duration), "ArgumentException: Duration must be positive.|2");
    EXPECT_EQ(manager.GetCrossFadeAnimationDuration(), 2.0f);

    // The group goes with its game object, but the managed wrapper lives on without a native
    // object, so the script's access raises. From here on the group pointer must not be used.
    DestroyObjectHighLevel(owner);
    EXPECT_EQ(Probe("Destroyed", self), "NullReferenceException");
    FinishNewTestProcess();
}
