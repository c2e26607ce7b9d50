// Script playables on the real runtime: a managed Playable subclass's
// callbacks run from the graph walks in walk order, the managed calls edit
// and read the graph, and released nodes leave the graph at the director's
// next phase (their targets keep an empty input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Each callback writes to a managed journal, which this takes as one string joined by "|". Taking
// it also empties it, as the expectations below hold only the entries since the last take, so a
// step whose entries are left untaken would spill into the next check.
std::string PlayableJournal() { return MonoTestRuntime::CallStaticString("StateJournal", "Take", nullptr); }

std::string CallPlayableProbe(const char* method, MonoObject* playable)
{
    // An object reference goes into the argument array as the object pointer itself. A value type
    // such as a float would need its address there instead.
    void* arguments[] = {playable};
    return MonoTestRuntime::CallStaticString("PlayableProbe", method, arguments);
}
} // namespace

// Follows one graph through its whole life: built by a script, listed by the director, walked,
// edited from managed code, released in part, then released as a whole.
TEST(ScriptPlayables, CallbacksRunInWalkOrderAndReleasedNodesLeaveTheGraph)
{
    // The string repeats the suite and test name joined by a dot, so renaming the test means
    // changing both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ScriptPlayables.CallbacksRunInWalkOrderAndReleasedNodesLeaveTheGraph");
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterAnimationModuleClasses}));
    RegisterAnimationModuleInternalCalls();
    // The script-to-native lookup below goes through the camera hook table, so the director rows
    // must be in before it is called. They are taken out again at the end.
    InstallHookRows(AnimationDirectorHookRows());
    director::DirectorManager& manager = director::GetDirectorManager();

    // The tree has three nodes: a root, a child of the same class at input 0 and a SilentPlayable
    // without callbacks at input 1.
    MonoObject* root = MonoTestRuntime::CallStatic("PlayableProbe", "MakeTree", nullptr);
    ASSERT_NE(root, nullptr);
    // The hook and NativePlayableOf must agree on the node, the node must point back to its
    // managed object, and a null script object must give a null node rather than a crash.
    director::Playable* native = GetCameraHooks().director.playableFromScript(reinterpret_cast<ScriptingObject*>(root));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native, NativePlayableOf(root));
    EXPECT_EQ(native->GetScriptObject(), root);
    EXPECT_EQ(GetCameraHooks().director.playableFromScript(nullptr), nullptr);
    ASSERT_EQ(native->GetInputCount(), 2);
    // A class with callbacks keeps its graph on the main thread; one without is thread-safe.
    EXPECT_FALSE(native->IsThreadSafe());
    EXPECT_TRUE(native->GetInput(1)->IsThreadSafe());
    EXPECT_EQ(native->GetCallbacksIndex(), native->GetInput(0)->GetCallbacksIndex()) << "one record per class";

    // New nodes join the director's list at its next phase.
    EXPECT_TRUE(manager.GetScriptPlayables().empty());
    // The three listed nodes are the root and its two inputs. The list is empty until this call,
    // although the graph is already connected and can be queried.
    manager.RunPhase(2);
    EXPECT_EQ(manager.GetScriptPlayables().size(), 3u);

    // The step is 1.5 - 1.0 = 0.5 seconds, which the journal shows as 0.5 after the update id 3.
    director::FrameData frame;
    frame.updateId = 3;
    frame.previousTime.seconds = 1.0;
    frame.time.seconds = 1.5;
    // Prepare runs over the whole tree before process does, and each walk visits the root ahead of
    // its child. The silent node is in the tree too but has nothing to write.
    director::PrepareGraph(frame, native);
    director::ProcessGraph(frame, native, nullptr, 0);
    EXPECT_EQ(PlayableJournal(), "prepare root 3 0.5|prepare child 3 0.5|process root null|process child null");

    EXPECT_EQ(CallPlayableProbe("Query", root), "2 child SilentPlayable null 1 0.5 -1 root 2 1 Playing");
    EXPECT_EQ(CallPlayableProbe("Lists", root), "2 child SilentPlayable 1 root The results list cannot be null");
    // Both setters reach the child as well as the root. All the time entries come before the state
    // entries, so the new time is passed down the tree before the pause is.
    CallPlayableProbe("SetTimeAndPause", root);
    EXPECT_EQ(PlayableJournal(), "time root 2.5|time child 2.5|state root Paused|state child Paused");
    EXPECT_EQ(native->GetPlayState(), 0);

    // The released child raises from then on; the root keeps an empty input.
    void* rootArgument[] = {root};
    // The managed child is fetched while it is still connected, since the release call takes the
    // managed object and not the native node.
    MonoObject* child = MonoTestRuntime::CallStatic("PlayableProbe", "Child", rootArgument);
    ASSERT_NE(child, nullptr);
    // Release cuts the managed object off at once, so its next use raises, while the native node
    // stays connected until the director's phase.
    EXPECT_EQ(CallPlayableProbe("Release", child), "GetRef");
    EXPECT_NE(native->GetInput(0), nullptr) << "freed only at the next phase";
    manager.RunPhase(2);
    EXPECT_EQ(manager.GetScriptPlayables().size(), 2u);
    EXPECT_EQ(native->GetInput(0), nullptr);
    // The slot is emptied but not removed, so the silent node keeps index 1 and the count stays 2.
    // The walk after this has to step over the null at index 0.
    EXPECT_EQ(native->GetInputCount(), 2);
    director::PrepareGraph(frame, native);
    EXPECT_EQ(PlayableJournal(), "prepare root 3 0.5");

    // A graph released from its own callback: the walk goes on over nodes
    // that stay until the next phase frees them.
    MonoObject* releasing = MonoTestRuntime::CallStatic("PlayableProbe", "MakeSelfReleasing", nullptr);
    director::Playable* releasingNative = NativePlayableOf(releasing);
    ASSERT_NE(releasingNative, nullptr);
    // Two nodes were left after the child went, and the new graph adds two more: 2 + 2 = 4.
    manager.RunPhase(2);
    EXPECT_EQ(manager.GetScriptPlayables().size(), 4u);
    director::PrepareGraph(frame, releasingNative);
    // The releasing node's entry comes first, yet the node under it is still prepared with the
    // same id and step, so releasing during a walk does not cut the walk short.
    EXPECT_EQ(PlayableJournal(), "releasing with input|prepare under 3 0.5");
    // The managed link is already gone here, though both native nodes stay listed until the next
    // phase brings the count from 4 back to 2.
    EXPECT_EQ(NativePlayableOf(releasing), nullptr);
    manager.RunPhase(2);
    EXPECT_EQ(manager.GetScriptPlayables().size(), 2u);

    // Unlike a single release, this empties the director's list without another phase. The root's
    // managed object outlives its node and raises when used.
    ReleaseAllScriptPlayables();
    EXPECT_TRUE(manager.GetScriptPlayables().empty());
    EXPECT_EQ(NativePlayableOf(root), nullptr);
    EXPECT_EQ(CallPlayableProbe("Release", root), "GetRef");
    UninstallHookRows(AnimationDirectorHookRows());
    FinishNewTestProcess();
}

// The table's calls on a released node, weights, disconnection, clearing
// and the list forms, each checked against the graph's native state.
TEST(ScriptPlayables, TheTableAnswersReleasedNodesWeightsAndListsAsScriptsExpect)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ScriptPlayables.TheTableAnswersReleasedNodesWeightsAndListsAsScriptsExpect");
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterAnimationModuleClasses}));
    RegisterAnimationModuleInternalCalls();

    int count = 0;
    const InternalCallTable* const* tables = GetCoreInternalCallTables(42, count);
    // Fatal on failure, because the loop below reads the first table.
    ASSERT_EQ(count, 1);
    std::vector<std::string> names;
    // The name array ends with a null pointer and carries no length of its own.
    for (int i = 0; tables[0]->names[i] != nullptr; ++i)
        names.emplace_back(tables[0]->names[i]);
    const std::vector<std::string> expected = {"GetUniqueIDInternal",
                                               "ReleaseEnginePlayable",
                                               "InstantiateEnginePlayable",
                                               "GenerateUniqueId",
                                               "SetInputWeightInternal",
                                               "GetInputWeightInternal",
                                               "get_time",
                                               "set_time",
                                               "get_state",
                                               "set_state",
                                               "ConnectInternal",
                                               "DisconnectInternal",
                                               "GetInput",
                                               "GetInputs",
                                               "get_inputCount",
                                               "get_outputCount",
                                               "ClearInputs",
                                               "GetOutput",
                                               "GetOutputs",
                                               "GetInputsInternal",
                                               "GetOutputsInternal"};
    // The sizes must match before names are compared by index. The comparison goes by position, so
    // reordering the table fails the test even when the same names are present.
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(names[i], "VelkaEngine.Experimental.Director.Playable::" + expected[i]);

    // Release, connect and disconnect take the released node; the others raise.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("PlayableProbe", "OnReleased", nullptr),
              "ok ok ok GetRef GetRef GetRef GetRef GetRef GetRef GetRef GetRef GetRef GetRef "
              "GetRef GetRef GetRef GetRef GetRef GetRef False 0 null");

    MonoObject* root = MonoTestRuntime::CallStatic("PlayableProbe", "MakeTree", nullptr);
    ASSERT_NE(root, nullptr);
    director::Playable* native = NativePlayableOf(root);
    ASSERT_NE(native, nullptr);
    {
        // The capture covers this block alone, so the single expected error can only come from the
        // weights probe.
        LogCapture log;
        // A negative weight and an index past the inputs change nothing and still answer true.
        EXPECT_EQ(CallPlayableProbe("Weights", root), "True True True 0.75 0.5 -1 -1");
        // The weights are read again from the native node, so a script getter that merely echoed
        // its setter would not pass.
        EXPECT_FLOAT_EQ(native->GetInputWeight(0), 0.75f);
        EXPECT_FLOAT_EQ(native->GetInputWeight(1), 0.5f);
        EXPECT_EQ(native->GetInputCount(), 2);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Attempt to disconnect invalid input (5)"});
    }

    EXPECT_EQ(CallPlayableProbe("ListArrays", root), "2 True child SilentPlayable True True stale 2 2");

    // The child is fetched before the clearing, as afterwards the root has no input left to reach
    // it by.
    director::Playable* child = native->GetInput(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(CallPlayableProbe("Clear", root), "0 null 0");
    EXPECT_EQ(native->GetInputCount(), 0);
    // Clearing cuts both ends of the connection: the root loses its input slots, and the child,
    // which is still alive, loses its output target.
    EXPECT_EQ(child->GetOutputTarget(0), nullptr);

    ReleaseAllScriptPlayables();
    FinishNewTestProcess();
}

TEST(PlayableThreads, UniqueIdsDrawnFromFourManagedThreadsAreDistinctAndRising)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PlayableThreads.UniqueIdsDrawnFromFourManagedThreadsAreDistinctAndRising");
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterAnimationModuleClasses}));
    RegisterAnimationModuleInternalCalls();
    // The threads run inside the managed probe, and this side only compares its summary: the
    // number of ids followed by their order.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("PlayableProbe", "UniqueIdsFromFourThreads", nullptr), "8000 rising");
    FinishNewTestProcess();
}
