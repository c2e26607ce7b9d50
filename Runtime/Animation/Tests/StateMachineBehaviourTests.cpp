// State machine behaviours and the controller playable's script calls on the
// real runtime: behaviours copied per playable (shared ones kept), the
// messages they hear with their arguments, throwing and destroying
// behaviours, a playable released from its own message, and the calls of
// the managed AnimatorControllerPlayable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Tests/AnimationScriptTestSupport.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/controller/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The script test game with the animation module's classes and calls.
bool StartBehaviourScripts()
{
    // A failed start is returned rather than asserted, so each test can stop itself with
    // ASSERT_TRUE before it touches any script class.
    if (!ScriptComponentTest::SetUp({&RegisterAnimationModuleClasses}))
        return false;
    // Registered once the runtime is up and before any probe runs, since the managed methods have
    // no native body to call until then.
    RegisterAnimationModuleInternalCalls();
    return true;
}

// Names the behaviour after its class, which lets the tests tell a copy from its original: a copy
// of PlainEnter shows up as "PlainEnter(Clone)". A null from the factory is passed on unchanged.
MonoBehaviour* MakeBehaviour(const char* className)
{
    MonoBehaviour* behaviour = MakeJournalBehaviour(className);
    if (behaviour != nullptr)
        behaviour->SetName(className);
    return behaviour;
}

// Takes what the behaviours wrote since the last call and leaves the journal empty, so an expected
// "" means that nothing was written in between.
std::string BehaviourJournal() { return MonoTestRuntime::CallStaticString("StateJournal", "Take", nullptr); }

// The locomotion controller; Idle (layer 0) runs every behaviour, Walk the last.
AnimatorController* LoadController(BlobAllocator& storage, const std::vector<MonoBehaviour*>& behaviours,
                                   const std::vector<int>& clipIDs = {})
{
    // The controller refers to behaviours by instance id. A null behaviour becomes id 0 instead of
    // being dropped, so the ones after it keep their places.
    std::vector<int> ids;
    for (MonoBehaviour* behaviour : behaviours)
        ids.push_back(behaviour != nullptr ? behaviour->GetInstanceID() : 0);
    StoredAnimatorController stored = MakeFixtureStoredController(storage, clipIDs, ids);
    AnimatorController* controller = ReadFixtureController(stored);
    // The layers probe further down reports this name back, so changing it changes that expected
    // string.
    controller->SetName("Locomotion");
    return controller;
}

AnimatorStateInfo CurrentState(const AnimatorControllerPlayable& playable)
{
    // A failed query is recorded but does not end the test, and the caller then gets a
    // default-made info.
    AnimatorStateInfo info;
    EXPECT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
    return info;
}

AnimatorStateInfo StateNamed(const char* fullPath)
{
    // Only the path hash is filled in, which is enough for the message lookup to find the state's
    // behaviours. The cast turns the unsigned CRC into the signed field and keeps its bits.
    AnimatorStateInfo info;
    info.fullPathHash = SInt32(ComputeCRC32(fullPath));
    return info;
}

// Reads the native pointer that the managed object holds right after its header. The cast is
// unchecked, so pass only a live managed controller playable; the tests assert that the result is
// not null before using it.
AnimatorControllerPlayable* NativeOf(MonoObject* managed)
{
    return static_cast<AnimatorControllerPlayable*>(
        *reinterpret_cast<director::Playable**>(reinterpret_cast<char*>(managed) + kMonoObjectHeaderSize));
}

// The script side creates the playable here, so it has a managed object to hand to behaviours,
// unlike one constructed directly in C++.
MonoObject* ScriptControllerPlayable(AnimatorController* controller)
{
    void* arguments[] = {Scripting::ScriptingWrapperFor(controller)};
    return MonoTestRuntime::CallStatic("ControllerPlayableProbe", "Make", arguments);
}

MonoClass* ScriptClass(const char* name) { return MonoTestRuntime::ScriptClass(name); }
} // namespace

// Drives a playable that has no managed object through the life of its behaviours: copying, lookup
// by class, direct messages, the pass over a whole controller, and destruction.
TEST(StateMachineBehaviours, CopiesHearTheirStatesMessagesAndAThrowDoesNotStopTheNext)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("StateMachineBehaviours.CopiesHearTheirStatesMessagesAndAThrowDoesNotStopTheNext");
    ASSERT_TRUE(StartBehaviourScripts());
    ChainedBlobAllocator storage;
    MonoBehaviour* shared = MakeBehaviour("SharedEnter");
    // The order matters: copies come out in this order, so instances[i] belongs to originals[i],
    // and messages are sent in it too. The throwing one is first so that the other three show the
    // walk going on after it.
    const std::vector<MonoBehaviour*> originals{MakeBehaviour("ThrowingEnter"), MakeBehaviour("PlainEnter"), shared,
                                                MakeBehaviour("PlayableEnter")};
    AnimatorController* controller = LoadController(storage, originals);
    Velka::GameObject* owner = ScriptComponentTest::NewGameObject("Owner");

    AnimatorControllerPlayable playable;
    // Creating behaviours without a controller is allowed and makes none. The call has to be
    // repeated once the controller is set.
    playable.CreateStateMachineBehaviours(owner);
    EXPECT_FALSE(playable.HasBehaviourInstances()) << "made without a controller";
    playable.SetAnimatorController(controller);
    playable.CreateStateMachineBehaviours(owner);
    // This is a copy of the list, not a reference, so the ids can still be looked up after the
    // playable has destroyed its behaviours.
    const std::vector<int> instances = playable.GetBehaviourInstances();
    ASSERT_EQ(instances.size(), 4u);
    playable.CreateStateMachineBehaviours(owner);
    EXPECT_EQ(playable.GetBehaviourInstances(), instances) << "a second call makes nothing";
    for (size_t i = 0; i < instances.size(); ++i)
    {
        Object* instance = Object::IDToPointer(instances[i]);
        ASSERT_NE(instance, nullptr);
        // The shared behaviour is not cloned: the playable lists the original's own id, and
        // destroying the playable's behaviours must later leave it alive.
        if (originals[i] == shared)
        {
            EXPECT_EQ(instances[i], shared->GetInstanceID());
            continue;
        }
        EXPECT_NE(instances[i], originals[i]->GetInstanceID());
        EXPECT_EQ(std::string(instance->GetName()), std::string(originals[i]->GetName()) + "(Clone)");
        EXPECT_EQ(instance->GetHideFlags(), 61);
    }

    // Found by class and base class.
    EXPECT_EQ(playable.GetBehaviour(ScriptClass("PlainEnter"))->GetInstanceID(), instances[1]);
    EXPECT_EQ(playable.GetBehaviours(ScriptClass("ThrowingEnter")), std::vector<int>{instances[0]});
    // Asking for the base class matches all four and keeps their order. A class the controller
    // does not hold gives null from the single form, as the next check shows.
    EXPECT_EQ(playable.GetBehaviours(GetCommonScriptingClassesPtr()->StateMachineBehaviour), instances);
    EXPECT_EQ(playable.GetBehaviour(ScriptClass("ReleasingEnter")), nullptr);

    // Held by reference, so the same variable later shows the playable's state after its
    // behaviours are destroyed.
    const StateMachineBehaviourContext& context = playable.GetBehaviourContext();
    // The state is readable before any frame has been prepared, and the controller starts in Idle.
    const AnimatorStateInfo idle = CurrentState(playable);
    ASSERT_EQ(UInt32(idle.fullPathHash), ComputeCRC32("Base Layer.Idle"));
    {
        LogCapture log;
        // The result is true even though the first behaviour throws. The exception is logged once
        // and the remaining three still write their entries in order.
        EXPECT_TRUE(SendStateMessage(context, idle, 0, kOnStateEnter));
        // The native playable has no managed object to hand the four-parameter form.
        EXPECT_EQ(BehaviourJournal(),
                  "throw 0|plain Owner " + std::to_string(idle.fullPathHash) + " 0 PlainEnter(Clone)|shared SharedEnter|playable null");
        // Fatal on failure, because the next line indexes the first message.
        ASSERT_EQ(log.Messages(LogType_Exception).size(), 1u);
        EXPECT_NE(log.Messages(LogType_Exception)[0].find("enter failed"), std::string::npos);
    }
    // Each row gives the state, layer and message to send, then the expected answer, journal and
    // warnings. The answer tells whether some behaviour took the message, not merely whether the
    // state was found.
    struct Case
    {
        const char* name;
        AnimatorStateInfo state;
        int layer;
        int message;
        bool result;
        std::string journal;
        std::vector<std::string> warnings;
    };
    // The journal prints hashes as signed integers, so the expected text needs the signed form;
    // the unsigned one would differ whenever the top bit is set.
    const std::string walk = std::to_string(SInt32(ComputeCRC32("Base Layer.Walk")));
    // Idle lists four behaviours, so an unknown identifier warns four times, while Walk lists one
    // and warns once. The identifier is printed in hexadecimal, so 0x200 reads "200". Enter and
    // exit combined make 3, which is matched as a whole and not split into its bits.
    const std::vector<Case> cases = {
        {"another layer finds none", idle, 1, kOnStateEnter, false, "", {}},
        {"a behaviour without the method is skipped", StateNamed("Base Layer.Walk"), 0, kOnStateExit, false, "", {}},
        {"exit reaches the plain one", idle, 0, kOnStateExit, true, "exit " + std::to_string(idle.fullPathHash), {}},
        {"unknown identifier, once per behaviour",
         idle,
         0,
         0x200,
         false,
         "",
         {"Unknow Message ID: 200", "Unknow Message ID: 200", "Unknow Message ID: 200", "Unknow Message ID: 200"}},
        {"two identifiers at once are unknown",
         StateNamed("Base Layer.Walk"),
         0,
         kOnStateEnter | kOnStateExit,
         false,
         "",
         {"Unknow Message ID: 3"}},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each row keeps the warnings of one case out of the next.
        LogCapture log;
        EXPECT_EQ(SendStateMessage(context, c.state, c.layer, c.message), c.result) << c.name;
        EXPECT_EQ(BehaviourJournal(), c.journal) << c.name;
        EXPECT_EQ(log.Messages(LogType_Warning), c.warnings) << c.name;
    }
    // Walk's one behaviour: the two-parameter form gets no playable, the three-parameter form the (null) playable.
    EXPECT_TRUE(SendStateMachineMessage(context, ComputeCRC32("Base Layer.Walk"), 0, kOnStateMachineEnter));
    EXPECT_TRUE(SendStateMachineMessage(context, ComputeCRC32("Base Layer.Walk"), 0, kOnStateMachineExit));
    EXPECT_EQ(BehaviourJournal(), "machine enter " + walk + "|machine exit " + walk + " null");

    // The owner's pass: nothing before the first evaluation; then Idle's
    // entry on layer 0 (the synced layer 1 lists no behaviours), masked.
    EXPECT_FALSE(SendControllerBehaviourMessages(playable, 7, nullptr, nullptr));
    director::FrameData frame;
    frame.time.seconds = 1.0 / 60.0;
    // One evaluation is needed before the owner's pass has anything to send. Preparing the frame
    // only records the entry into Idle; the messages go out in a separate call.
    playable.PrepareFrame(frame, nullptr);
    EXPECT_EQ(BehaviourJournal(), "") << "the step itself sends no state message";
    {
        LogCapture log;
        // The callback answers false, so the pass stops before it sends anything and returns
        // false. The entry is not used up by this, because the next call with the same mask still
        // delivers it.
        EXPECT_FALSE(SendControllerBehaviourMessages(
            playable, 7, [](const void*) { return false; }, nullptr))
            << "the owner went";
        EXPECT_EQ(BehaviourJournal(), "");
        // The mask 7 covers the enter and exit bits, which together make 3, and the journal
        // matches the direct send above. The mask 8 shares no bit with 7 and finds no method to
        // call.
        EXPECT_TRUE(SendControllerBehaviourMessages(playable, 7, nullptr, nullptr));
        EXPECT_EQ(BehaviourJournal(),
                  "throw 0|plain Owner " + std::to_string(idle.fullPathHash) + " 0 PlainEnter(Clone)|shared SharedEnter|playable null");
        EXPECT_EQ(log.Messages(LogType_Exception).size(), 1u);
        EXPECT_FALSE(SendControllerBehaviourMessages(playable, 8, nullptr, nullptr)) << "no behaviour has OnStateMove";
        EXPECT_EQ(BehaviourJournal(), "");
    }

    // The clones belong to the playable and go with it, while the shared original stays.
    playable.DestroyStateMachineBehaviours();
    EXPECT_FALSE(playable.HasBehaviourInstances());
    // Both sides are booleans: an instance must still resolve exactly when its original is the
    // shared one.
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(Object::IDToPointer(instances[i]) != nullptr, originals[i] == shared) << i;
    // The reference taken earlier now leads to an empty set of behaviours, so the send returns
    // false and writes nothing.
    EXPECT_FALSE(SendStateMessage(context, idle, 0, kOnStateEnter));
    EXPECT_EQ(BehaviourJournal(), "");
    // The playable lives on the stack until the end of the test, so it lets go of the controller
    // before the process is finished.
    playable.SetAnimatorController(nullptr);
    FinishNewTestProcess();
}

// Covers two ways a message can pull the ground from under its own walk: a behaviour destroying
// copies that are still in the list, and a behaviour releasing the playable that is sending.
TEST(StateMachineBehaviours, AScriptPlayableIsHandedToTheLongFormAndSurvivesDestructionAndReleaseFromAMessage)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN(
        "StateMachineBehaviours.AScriptPlayableIsHandedToTheLongFormAndSurvivesDestructionAndReleaseFromAMessage");
    ASSERT_TRUE(StartBehaviourScripts());
    ChainedBlobAllocator storage;
    // The destroying behaviour sits in the middle, so the walk has one before it that must be
    // heard and one after it that must be skipped.
    AnimatorController* destroying =
        LoadController(storage, {MakeBehaviour("PlayableEnter"), MakeBehaviour("DestroyingEnter"), MakeBehaviour("PlainEnter")});
    MonoObject* managed = ScriptControllerPlayable(destroying);
    AnimatorControllerPlayable* playable = NativeOf(managed);
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(playable->GetManagedObject(), managed);
    // A null owner is accepted and the copies are made all the same.
    playable->CreateStateMachineBehaviours(nullptr);
    const std::vector<int> instances = playable->GetBehaviourInstances();
    ASSERT_EQ(instances.size(), 3u);
    // The victims are the copies, found by instance id, and not the originals. The first is the
    // destroying behaviour itself and the second is the one the walk would reach next.
    void* victim[] = {Scripting::ScriptingWrapperForInstanceID(instances[1]), Scripting::ScriptingWrapperForInstanceID(instances[2])};
    MonoTestRuntime::CallStatic("StateJournal", "SetVictim", victim);
    {
        LogCapture log;
        // Read before the send, so the check compares with whatever the setting was and does not
        // assume a value.
        const bool wasDisabled = GetDisableImmediateDestruction();
        EXPECT_TRUE(SendStateMessage(playable->GetBehaviourContext(), CurrentState(*playable), 0, kOnStateEnter));
        // The walk must put the setting back even when a behaviour destroys objects during it;
        // otherwise the change would leak into later destruction.
        EXPECT_EQ(GetDisableImmediateDestruction(), wasDisabled) << "the setting is restored after the walk";
        // The destroyed copy is skipped; the walk goes on without a trace of it.
        EXPECT_EQ(BehaviourJournal(), "playable 3|destroy PlainEnter(Clone)");
        EXPECT_EQ(Object::IDToPointer(instances[1]), nullptr);
        EXPECT_EQ(Object::IDToPointer(instances[2]), nullptr);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_TRUE(log.Messages(LogType_Exception).empty());
    }
    // Two of the three listed copies are already gone, so this has to cope with ids that no longer
    // resolve to an object.
    playable->DestroyStateMachineBehaviours();
    void* release[] = {managed};
    // After the release the managed object raises, but the native node is not freed until the
    // director's next phase.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "Released", release), "GetRef");

    // Released by its own first behaviour: the walk stops and the playable is
    // freed after it (the sanitizers see any later use, the leak check a playable kept).
    AnimatorController* releasing = LoadController(storage, {MakeBehaviour("ReleasingEnter"), MakeBehaviour("PlainEnter")});
    // The pointer is reused for a second playable; nothing below touches the first one again.
    playable = NativeOf(ScriptControllerPlayable(releasing));
    ASSERT_NE(playable, nullptr);
    // The director's phase frees the first one and lists the second.
    director::GetDirectorManager().RunPhase(2);
    // The exact one-element list shows both effects of the phase: the first playable is gone and
    // the second is present.
    ASSERT_EQ(director::GetDirectorManager().GetScriptPlayables(), std::vector<director::Playable*>{playable});
    playable->CreateStateMachineBehaviours(nullptr);
    // The ids are copied out before the message, because the playable is released while handling
    // it and should not be asked for them afterwards.
    const std::vector<int> second = playable->GetBehaviourInstances();
    ASSERT_EQ(second.size(), 2u);
    // The answer is still true, since the first behaviour heard the message. PlainEnter comes
    // after it and writes nothing, which shows that the walk stopped.
    EXPECT_TRUE(SendStateMessage(playable->GetBehaviourContext(), CurrentState(*playable), 0, kOnStateEnter));
    EXPECT_EQ(BehaviourJournal(), "release");
    // The copies are destroyed here by their saved ids, without going through the released
    // playable.
    for (int id : second)
        DestroyObjectHighLevel(Object::IDToPointer(id));
    director::GetDirectorManager().RunPhase(2);
    EXPECT_TRUE(director::GetDirectorManager().GetScriptPlayables().empty());
    FinishNewTestProcess();
}

// Works through one script-made playable in order: the later parts depend on the Speed value set
// in the first part and on the frames prepared in the middle.
TEST(ControllerPlayableScripts, AScriptSetsParametersReadsStatesAndRequestsStates)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ControllerPlayableScripts.AScriptSetsParametersReadsStatesAndRequestsStates");
    ASSERT_TRUE(StartBehaviourScripts());
    ChainedBlobAllocator storage;
    std::vector<int> clipIDs;
    for (int i = 0; i < 16; ++i)
    {
        // The clips are created directly and named clip0 to clip15, so the clip comparison below
        // can tell them apart by name. The test owns them and destroys them at the end.
        Object* clip = Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked);
        clip->SetName(("clip" + std::to_string(i)).c_str());
        clipIDs.push_back(clip->GetInstanceID());
    }
    AnimatorController* controller = LoadController(storage, {}, clipIDs);
    // The controller is awakened before the script makes a playable from it, and the playable is
    // then expected to be initialized straight away.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    MonoObject* managed = ScriptControllerPlayable(controller);
    AnimatorControllerPlayable* playable = NativeOf(managed);
    ASSERT_NE(playable, nullptr);
    ASSERT_TRUE(playable->IsInitialized());
    // Shared by the probe calls that take only the playable.
    void* self[] = {managed};
    {
        LogCapture log;
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "Parameters", self), "0.5 True True 2 0 5 False");
        // A parameter addressed by hash has no name to print, so its warning shows the signed hash
        // instead.
        const std::string speedHash = std::to_string(int(ComputeCRC32("Speed")));
        EXPECT_EQ(log.Messages(LogType_Warning),
                  (std::vector<std::string>{"Parameter 'Missing' does not exist.", "Parameter type 'Speed' does not match.",
                                            "Parameter type 'Hash " + speedHash + "' does not match."}));
    }
    {
        LogCapture log;
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "Layers", self),
                  "3 Arms 2 1.5 0 Base Layer.Walk Locomotion");
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Invalid Layer Index '7'"});
    }
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "States", self), "True True 0 False False True");
    // The list reports default values, not current ones: Speed still reads 0 here although the
    // script has set it to 0.5.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "ParameterList", self),
              "Speed Float 0 True|Direction Float 0 True|Jump Trigger False True|Grounded Bool True True|Mode Int 0 True");

    // After a few frames the script sees the clips the native query lists.
    for (int frame = 0; frame < 3; ++frame)
    {
        // Each frame starts where the one before ended: 0 to 1/60, 1/60 to 2/60, then 2/60 to
        // 3/60.
        director::FrameData data;
        data.previousTime.seconds = frame / 60.0;
        data.time.seconds = (frame + 1) / 60.0;
        playable->PrepareFrame(data, nullptr);
    }
    // Speed 0.5 set above takes Idle towards Walk: both motions play clips.
    ASSERT_TRUE(playable->IsInTransition(0));
    // The first pass asks for the clips of the current state and the second for those of the state
    // being entered, which is why a running transition is asserted first.
    for (bool current : {true, false})
    {
        std::vector<std::pair<int, float>> playing;
        ASSERT_TRUE(playable->GetAnimatorClipInfo(0, current, playing));
        // Without this, two empty lists would compare equal and the check would prove nothing.
        ASSERT_FALSE(playing.empty()) << current;
        std::string expected;
        for (const auto& [id, weight] : playing)
            expected += (expected.empty() ? "" : "|") + std::string(Object::IDToPointer(id)->GetName()) + ":" +
                        std::to_string(std::lround(weight * 1000));
        void* clips[] = {managed, &current};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "Clips", clips), expected) << current;
    }

    void* play[] = {managed, scripting_string_new("Walk"), nullptr};
    float half = 0.5f;
    // A float argument is passed by address, so the variable has to stay alive until the call has
    // been made.
    play[2] = &half;
    MonoTestRuntime::CallStatic("ControllerPlayableProbe", "Play", play);
    // This reference stays on layer 0's request slot, so the checks after the second call read the
    // same slot with its new contents.
    const GotoStateInfo& request = playable->GetControllerInput()->m_GotoStateInfo[0];
    // The request carries the hash of the name as the script gave it, "Walk", and not of the full
    // path "Base Layer.Walk".
    EXPECT_EQ(request.stateID, ComputeCRC32("Walk"));
    EXPECT_EQ(request.normalizedTime, 0.5f);
    EXPECT_FALSE(request.fixedDuration);
    float seconds = 0.25f;
    void* fixed[] = {managed, scripting_string_new("Jump"), &seconds};
    MonoTestRuntime::CallStatic("ControllerPlayableProbe", "PlayFixed", fixed);
    EXPECT_EQ(request.stateID, ComputeCRC32("Jump"));
    // With a fixed duration the 0.25 goes to the time offset in seconds, whereas the 0.5 of the
    // first call went to the normalized time. No frame is prepared in between, so the second
    // request replaces one still waiting.
    EXPECT_EQ(request.timeOffset, 0.25f);
    EXPECT_TRUE(request.fixedDuration);

    EXPECT_EQ(MonoTestRuntime::CallStaticString("ControllerPlayableProbe", "Released", self), "GetRef");
    // The playables go before the clips, so no graph is left over the clips when they are
    // destroyed.
    ReleaseAllScriptPlayables();
    for (int id : clipIDs)
        DestroySingleObject(Object::IDToPointer(id));
    FinishNewTestProcess();
}
