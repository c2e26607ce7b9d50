// The animation playables of the director API from scripts: clip, mixer
// and plain nodes made by scripts (their managed objects held until release and never pointed at
// once released), and the controller playable's parameter warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Tests/AnimationScriptTestSupport.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace animationplayabletests
{
AnimationClip* NewClip(const char* name)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetName(name);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

MonoObject* Call(const char* method, std::vector<void*> arguments)
{
    return MonoTestRuntime::CallStatic("AnimationPlayableProbe", method, arguments.data());
}
std::string CallString(const char* method, std::vector<void*> arguments)
{
    return MonoTestRuntime::CallStaticString("AnimationPlayableProbe", method, arguments.data());
}

TEST(AnimationPlayableScripts, ScriptMadeNodesHoldTheirScriptObjectsUntilReleasedAndRaiseAfter)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimationPlayableScripts.ScriptMadeNodesHoldTheirScriptObjectsUntilReleasedAndRaiseAfter");
    ASSERT_TRUE(StartAnimationScripts());
    AnimationClip* walk = NewClip("Walk");
    AnimationClip* run = NewClip("Run");

    // A clip playable keeps its clip and a speed it never clamps; one made
    // with no clip plays none.
    MonoObject* withClip = Call("Clip", {Scripting::ScriptingWrapperFor(walk)});
    MonoObject* noClip = Call("Clip", {nullptr});
    ASSERT_TRUE(withClip != nullptr && noClip != nullptr);
    EXPECT_EQ(CallString("ClipCalls", {withClip}), "Walk 1 -2.5 1000");
    EXPECT_EQ(CallString("ClipCalls", {noClip}), "null 1 -2.5 1000");
    auto* node = static_cast<AnimationClipPlayable*>(NativePlayableOf(withClip));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetAnimationClip(), walk);
    EXPECT_EQ(node->GetPlaybackSpeed(), 1000.0f);
    EXPECT_EQ(node->GetScriptObject(), withClip);
    EXPECT_EQ(static_cast<AnimationClipPlayable*>(NativePlayableOf(noClip))->GetAnimationClip(), nullptr);

    // The node holds its script object through a collection.
    const uint32_t weak = scripting_gchandle_weak_new(withClip);
    withClip = nullptr;
    scripting_gc_collect(1);
    MonoObject* held = scripting_gchandle_get_target(weak);
    EXPECT_NE(held, nullptr);
    EXPECT_EQ(NativePlayableOf(held), node);

    // A destroyed clip is no clip of the playable any more, nor does it
    // bind: the node looks it up again.
    MonoObject* ofRun = Call("Clip", {Scripting::ScriptingWrapperFor(run)});
    DestroySingleObject(run);
    EXPECT_EQ(CallString("ClipCalls", {ofRun}), "null 1 -2.5 1000");
    EXPECT_EQ(static_cast<AnimationClipPlayable*>(NativePlayableOf(ofRun))->GetAnimationClip(), nullptr);

    // Released: the script's field is cleared at once, every call raises
    // "GetRef", and the director frees the node at its next phase.
    EXPECT_EQ(
        CallString("Released", {held}),
        "NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: GetRef");
    EXPECT_EQ(NativePlayableOf(held), nullptr);
    RunDirectorUpdateFrame(0.1f);
    const auto& live = director::GetDirectorManager().GetScriptPlayables();
    EXPECT_EQ(std::count(live.begin(), live.end(), node), 0);
    scripting_gchandle_free(weak);

    // A mixer of two clips plays through an animator at the weights the
    // script gave; the plain animation node is made too.
    InstallHookRows(AnimationDirectorHookRows());
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Mixed");
    VelkaStr error;
    auto* animator = static_cast<Animator*>(AddComponentWithRequirements(*go, CLASS_ID(Animator), nullptr, &error));
    ASSERT_NE(animator, nullptr);
    AnimationClip* jump = NewClip("Jump");
    LogCapture log;
    MonoObject* mixer = Call(
        "PlayMix", {Scripting::ScriptingWrapperFor(animator), Scripting::ScriptingWrapperFor(walk), Scripting::ScriptingWrapperFor(jump)});
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << "play";
    RunDirectorUpdateFrame(0.1f);
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << "frame";
    EXPECT_EQ(CallString("Inputs", {mixer}), "2 Walk:0.25 Jump:0.75");
    director::Playable* mixerNode = NativePlayableOf(mixer);
    ASSERT_NE(mixerNode, nullptr);
    ASSERT_NE(mixerNode->AsAnimationPlayable(), nullptr);
    EXPECT_EQ(mixerNode->AsAnimationPlayable()->GetKind(), director::AnimationPlayable::kMixerPlayable);
    EXPECT_EQ(mixerNode->GetInputWeight(0), 0.25f);
    EXPECT_EQ(mixerNode->GetInputWeight(1), 0.75f);
    MonoObject* plain = Call("Plain", {});
    ASSERT_NE(NativePlayableOf(plain), nullptr);
    EXPECT_EQ(NativePlayableOf(plain)->AsAnimationPlayable()->GetKind(), director::AnimationPlayable::kAnimationPlayable);

    // The mixer freed before its inputs leaves them feeding nothing, and
    // freeing them after touches no freed node.
    DestroyObjectHighLevel(go, true);
    RunDirectorUpdateFrame(0);
    MonoObject* inputs = Call("ReleaseMixer", {mixer});
    ASSERT_NE(inputs, nullptr);
    RunDirectorUpdateFrame(0);
    EXPECT_EQ(CallString("ReleaseInputs", {inputs}), "1 True 1 True");
    RunDirectorUpdateFrame(0);
    ReleaseAllScriptPlayables();
    UninstallHookRows(AnimationDirectorHookRows());
    DestroySingleObject(walk);
    DestroySingleObject(jump);
    FinishNewTestProcess();
}

// The controller playable's parameter failures are warnings named by the
// parameter or its hash; a released one raises "GetRef".
TEST(AnimationPlayableScripts, ControllerPlayableParametersWarnByNameOrHash)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimationPlayableScripts.ControllerPlayableParametersWarnByNameOrHash");
    ASSERT_TRUE(StartAnimationScripts());
    std::vector<int> clipIDs;
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 16; ++i)
    {
        clips.push_back(NewClip(("Clip" + std::to_string(i)).c_str()));
        clipIDs.push_back(clips.back()->GetInstanceID());
    }
    ChainedBlobAllocator storage;
    StoredAnimatorController stored = MakeFixtureStoredController(storage, clipIDs, {});
    AnimatorController* controller = ReadFixtureController(stored);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);

    const std::string speedHash = std::to_string(int(ComputeCRC32("Speed")));
    MonoObject* unbound = Call("Controller", {nullptr});
    {
        LogCapture log;
        EXPECT_EQ(CallString("Parameters", {unbound}), "0 0 False False 0 0 0");
        const std::string uninitialized = "Animator has not been initialized.";
        EXPECT_EQ(log.Messages(LogType_Warning),
                  (std::vector<std::string>{uninitialized, uninitialized, uninitialized, uninitialized, uninitialized, uninitialized,
                                            uninitialized, "Animator: a value that is not finite was given to a script call and ignored.",
                                            uninitialized}));
    }
    MonoObject* bound = Call("Controller", {Scripting::ScriptingWrapperFor(controller)});
    {
        LogCapture log;
        EXPECT_EQ(CallString("Parameters", {bound}), "0 0 False False 0.5 0 0");
        EXPECT_EQ(log.Messages(LogType_Warning),
                  (std::vector<std::string>{"Parameter 'Nope' does not exist.", "Parameter 'Nope' does not exist.",
                                            "Parameter type 'Speed' does not match.", "Parameter 'Hash 77' does not exist.",
                                            "Invalid Layer Index '-1'", "Invalid Layer Index '-1'"}));
    }
    EXPECT_EQ(CallString("ReleasedController", {bound}),
              "NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: GetRef");
    RunDirectorUpdateFrame(0);
    ReleaseAllScriptPlayables();
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
    FinishNewTestProcess();
}
} // namespace animationplayabletests
