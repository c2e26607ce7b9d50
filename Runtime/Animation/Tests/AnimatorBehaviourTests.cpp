// The animator's state machine behaviours on the real runtime: the
// messages its frames send (entry, update and exit after the events, move
// in the root motion), and behaviours that destroy or deactivate the
// animator's game object from their entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Tests/AnimationScriptTestSupport.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/controller/StateMachineBehaviourMessages.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace animatortests::behaviours
{

std::string Journal() { return MonoTestRuntime::CallStaticString("StateJournal", "Take", nullptr); }

// The locomotion controller: Idle runs every behaviour, Walk the last one
// (and with groundEntry the "Ground" entry selector, which "Mode" 3 reaches);
// "Speed" above its threshold takes Idle to Walk.
AnimatorController* LoadController(BlobAllocator& storage, const std::vector<MonoBehaviour*>& behaviours, bool groundEntry = false)
{
    std::vector<int> ids;
    for (MonoBehaviour* behaviour : behaviours)
        ids.push_back(behaviour->GetInstanceID());
    StoredAnimatorController stored = MakeFixtureStoredController(storage, {}, ids);
    if (groundEntry)
    {
        stored.ranges.push_back({StateKey{ComputeCRC32("Base Layer.Ground"), 0}, StateRange{UInt32(ids.size()), 1}});
        std::sort(stored.ranges.begin(), stored.ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    AnimatorController* controller = ReadFixtureController(stored);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

Animator* AddAnimator(Velka::GameObject& go, AnimatorController* controller)
{
    VelkaStr error;
    auto* animator = static_cast<Animator*>(AddComponentWithRequirements(go, CLASS_ID(Animator), nullptr, &error));
    EXPECT_NE(animator, nullptr) << error.c_str();
    if (animator != nullptr)
        animator->SetRuntimeAnimatorController(controller);
    return animator;
}


TEST(AnimatorBehaviours, FramesSendEntryUpdateMoveAndExitInOrder)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorBehaviours.FramesSendEntryUpdateMoveAndExitInOrder");
    ASSERT_TRUE(StartAnimationScripts());
    ChainedBlobAllocator storage;
    MonoBehaviour* logger = MakeJournalBehaviour("StateLogger");
    AnimatorController* controller = LoadController(storage, {logger});
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Walker");
    Animator* animator = AddAnimator(*go, controller);
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    const std::vector<int> instances = playable->GetBehaviourInstances();
    ASSERT_EQ(instances.size(), 1u) << "the animator hands itself to its controller playable";
    EXPECT_NE(instances[0], logger->GetInstanceID()) << "a copy per animator";

    EXPECT_FALSE(SendAnimatorBehaviourMessages(*animator, 7)) << "nothing before the first evaluation";
    EXPECT_EQ(Journal(), "");

    std::vector<std::string> frames;
    for (int frame = 0; frame < 3; ++frame)
    {
        RunDirectorUpdateFrame(0.1f);
        frames.push_back(Journal());
    }
    // The first frame enters Idle; update and move follow on every frame.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], "OnStateEnter Idle 0|OnStateMove Idle 0");
    EXPECT_EQ(frames[1], "OnStateUpdate Idle 0|OnStateMove Idle 0");
    EXPECT_EQ(frames[2], frames[1]);

    // Walking: Walk is entered as the transition starts and Idle left as it
    // ends; the exit frame's move still reaches Idle, which played in it.
    animator->SetFloatString("Speed", 1.0f);
    std::vector<std::string> walking;
    for (int frame = 0; frame < 20; ++frame)
    {
        RunDirectorUpdateFrame(0.1f);
        walking.push_back(Journal());
    }
    EXPECT_EQ(walking[0], "OnStateUpdate Idle 0|OnStateEnter Walk 0|OnStateMove Idle 0|OnStateMove Walk 0");
    size_t exitFrame = 1;
    while (exitFrame < walking.size() && walking[exitFrame].find("OnStateExit") == std::string::npos)
    {
        EXPECT_EQ(walking[exitFrame], "OnStateUpdate Idle 0|OnStateUpdate Walk 0|OnStateMove Idle 0|OnStateMove Walk 0") << exitFrame;
        ++exitFrame;
    }
    ASSERT_LT(exitFrame, walking.size()) << "the transition ends";
    EXPECT_EQ(walking[exitFrame], "OnStateExit Idle 0|OnStateUpdate Walk 0|OnStateMove Idle 0|OnStateMove Walk 0");
    for (size_t frame = exitFrame + 1; frame < walking.size(); ++frame)
        EXPECT_EQ(walking[frame], "OnStateUpdate Walk 0|OnStateMove Walk 0") << frame;

    // The move counts as handled while a behaviour has OnStateMove.
    EXPECT_TRUE(SendAnimatorBehaviourMessages(*animator, kOnStateMove));
    EXPECT_EQ(Journal(), "OnStateMove Walk 0");

    // Deactivating destroys the copies; the next activation makes new ones.
    go->Deactivate(kNormalDeactivate);
    EXPECT_EQ(Object::IDToPointer(instances[0]), nullptr);
    EXPECT_FALSE(SendAnimatorBehaviourMessages(*animator, 7));
    go->Activate();
    ASSERT_EQ(playable->GetBehaviourInstances().size(), 1u);
    EXPECT_NE(playable->GetBehaviourInstances()[0], instances[0]);
    DestroyObjectHighLevel(go, true);
    RunDirectorUpdateFrame(0.1f);
    DestroySingleObject(controller);
    FinishNewTestProcess();
}

TEST(AnimatorBehaviours, AnEntryThatDestroysOrDeactivatesTheGameObjectLeavesTheFrameSafe)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorBehaviours.AnEntryThatDestroysOrDeactivatesTheGameObjectLeavesTheFrameSafe");
    ASSERT_TRUE(StartAnimationScripts());
    ChainedBlobAllocator storage;
    AnimatorController* controller =
        LoadController(storage, {MakeJournalBehaviour("GameObjectActionEnter"), MakeJournalBehaviour("StateLogger")});
    struct Case
    {
        const char* action;
        std::string firstFrame;
        bool initializedAfter;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"none", "action none|OnStateEnter Idle 0|OnStateMove Idle 0", true, {}},
        // Immediate destruction is refused inside the pass; the walk goes on.
        {"destroy",
         "action destroy|OnStateEnter Idle 0|OnStateMove Idle 0",
         true,
         {"Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or "
          "OnValidate. You must use Destroy instead."}},
        // The animator is no longer initialized: the second behaviour and the move hear nothing.
        {"deactivate", "action deactivate", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        Velka::GameObject* go = ScriptComponentTest::NewGameObject("Victim");
        Animator* animator = AddAnimator(*go, controller);
        ASSERT_NE(animator, nullptr);
        void* arguments[] = {Scripting::ScriptingWrapperFor(go), scripting_string_new(c.action)};
        MonoTestRuntime::CallStatic("GameObjectActionEnter", "Set", arguments);
        LogCapture log;
        RunDirectorUpdateFrame(0.1f);
        EXPECT_EQ(Journal(), c.firstFrame);
        EXPECT_FALSE(GetDisableImmediateDestruction());
        EXPECT_EQ(animator->IsInitialized(), c.initializedAfter);
        EXPECT_EQ(log.Messages(LogType_Error), c.errors);
        EXPECT_TRUE(log.Messages(LogType_Exception).empty());
        // The next frames go on; an inactive animator sends nothing.
        RunDirectorUpdateFrame(0.1f);
        RunDirectorUpdateFrame(0.1f);
        const std::string later = Journal();
        EXPECT_EQ(later.empty(), !c.initializedAfter) << later;
        DestroyObjectHighLevel(go, true);
        RunDirectorUpdateFrame(0.1f);
        EXPECT_EQ(Journal(), "");
    }
    DestroySingleObject(controller);
    FinishNewTestProcess();
}
// The selector's message runs inside the state machines' step; a behaviour
// that waits there for another thread setting one of the animator's
// parameters sees it done (the wait has a deadline).
TEST(AnimatorBehaviours, ASelectorsBehaviourMayWaitForAParameterSetOnAnotherThread)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorBehaviours.ASelectorsBehaviourMayWaitForAParameterSetOnAnotherThread");
    ASSERT_TRUE(StartAnimationScripts());
    ChainedBlobAllocator storage;
    AnimatorController* controller = LoadController(storage, {MakeJournalBehaviour("ThreadWaitingMachineEnter")}, true);
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Waiter");
    Animator* animator = AddAnimator(*go, controller);
    ASSERT_NE(animator, nullptr);
    RunDirectorUpdateFrame(0.1f);
    EXPECT_EQ(Journal(), "");
    animator->SetIntegerString("Mode", 3);
    LogCapture log;
    RunDirectorUpdateFrame(0.1f);
    EXPECT_EQ(Journal(), "machine enter joined 0.75");
    EXPECT_EQ(animator->GetFloatString("Speed"), 0.75f);
    EXPECT_TRUE(log.Messages(LogType_Exception).empty());
    DestroyObjectHighLevel(go, true);
    RunDirectorUpdateFrame(0.1f);
    DestroySingleObject(controller);
    FinishNewTestProcess();
}

TEST(AnimatorBehaviours, AHumanoidsBehavioursHearOnStateIKInEachIKPass)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorBehaviours.AHumanoidsBehavioursHearOnStateIKInEachIKPass");
    ASSERT_TRUE(StartAnimationScripts());
    ChainedBlobAllocator storage;
    RuntimeAllocator blobs;
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    AnimatorController* controller = LoadController(storage, {MakeJournalBehaviour("StateLogger")});
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Human");
    Animator* animator = AddAnimator(*go, nullptr);
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    RunDirectorUpdateFrame(0.1f);
    Journal();
    RunDirectorUpdateFrame(0.1f);
    // Layers 0 and 1 have IK passes; each pass sends the whole controller's IK words.
    EXPECT_EQ(Journal(), "OnStateUpdate Idle 0|OnStateMove Idle 0|OnStateIK Idle 0|OnStateIK Idle 0");
    DestroyObjectHighLevel(go, true);
    RunDirectorUpdateFrame(0);
    DestroySingleObject(controller);
    DestroySingleObject(avatar);
    DestroyFixtureAvatar(fixture, blobs);
    FinishNewTestProcess();
}
} // namespace animatortests::behaviours
