// The Animator's one table of script calls: its names against the engine
// assembly and the module's registration, and rows of calls from a script
// on an animator without a controller, a generic one and a humanoid, each
// checked for what the script reads, what is logged and the native state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Tests/AnimationScriptTestSupport.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanPose.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace animatortabletests
{
// Kept as a list and not a map: the order of registration and repeated names stay visible, and the
// search for the module's sequence below needs both. It fills only while RecordInternalCall stands
// in for the mono functions.
std::vector<std::pair<std::string, const void*>> s_Registered;
// Has the signature of mono's registration functions, so it can take their place. It only notes
// the pair and passes nothing on to mono, which lets the module's callback run before the runtime
// has been started.
void RecordInternalCall(const char* name, const void* function) { s_Registered.emplace_back(name, function); }

// The name list ends at its first null entry, so a table whose first name is null gives an empty
// vector. Positions are kept: name i belongs to functions[i] of the same table.
std::vector<std::string> TableNames(const InternalCallTable& table)
{
    std::vector<std::string> names;
    for (int i = 0; table.names[i] != nullptr; ++i)
        names.push_back(table.names[i]);
    return names;
}

// The name is more than a label: the row "clip infos 0" expects "Clip0:1", so the script reads it
// back through the controller's state.
AnimationClip* NewClip(const char* name)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetName(name);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// A failed add is only noted here and null is returned, so callers have to assert on the result
// before they use it.
Animator* AddAnimator(const char* name)
{
    Velka::GameObject* go = ScriptComponentTest::NewGameObject(name);
    VelkaStr error;
    auto* animator = static_cast<Animator*>(AddComponentWithRequirements(*go, CLASS_ID(Animator), nullptr, &error));
    EXPECT_NE(animator, nullptr) << error.c_str();
    return animator;
}

// Bound below as an internal call of the LookAtSetter script, so it runs on the script's own call
// stack in the middle of the IK pass and shows the native pose as it stands at that moment. It
// needs an animator with a human pose. With %g a weight prints as "0.8" with no trailing zeros,
// and four floats of at most 12 characters each fit the buffer.
MonoString* ReadLookAtWeights(MonoObject* animator)
{
    const HumanPose* pose = Scripting::GetNativeOrRaise<Animator>(animator)->GetAvatarOutput()->m_HumanPose;
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g %g", pose->m_LookAtWeight.x, pose->m_LookAtWeight.y, pose->m_LookAtWeight.z,
                  pose->m_LookAtWeight.w);
    return scripting_string_new(text);
}

// Each row goes through one static script method that picks its case by the row's text and answers
// with a string. An exception comes back as text that begins with its type name, so a raise is
// compared like any other answer.
std::string Row(Animator* animator, const char* row)
{
    void* arguments[] = {Scripting::ScriptingWrapperFor(animator), scripting_string_new(row)};
    return MonoTestRuntime::CallStaticString("AnimatorTableProbe", "Row", arguments);
}

// The module's tables: each holds the internal methods of its classes in
// the engine assembly, each name once, under its own function, and the
// module's callback registers every one. The animator's begins with
// AnimatorClipInfo's name and holds the Animator's 133.
TEST(AnimatorTable, EachTableBindsEveryInternalMethodOfItsClassesOnceAndTheModuleRegistersIt)
{
    // The test swaps mono's function pointers and edits the list of scripting class tables, both
    // shared by the whole process. The string repeats the suite and test name given to TEST.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorTable.EachTableBindsEveryInternalMethodOfItsClassesOnceAndTheModuleRegistersIt");
    const std::vector<std::string> animator = TableNames(kAnimatorInternalCalls);
    // An assert, since the lines below index up to 133: one name of AnimatorClipInfo and 133 of
    // Animator.
    ASSERT_EQ(animator.size(), 134u);
    EXPECT_EQ(animator[0], "VelkaEngine.AnimatorClipInfo::ClipInstanceToScriptingObject");
    EXPECT_EQ(animator[1], "VelkaEngine.Animator::get_isOptimizable");
    EXPECT_EQ(animator[133], "VelkaEngine.Animator::set_fireEvents");

    // The curve's names run from its finalizer's to its constructor's; the
    // module takes those two over from the table the scripting library keeps
    // for processes without it.
    const std::vector<std::string> clip = TableNames(kAnimationClipInternalCalls);
    const auto cleanup = std::find(clip.begin(), clip.end(), "VelkaEngine.AnimationCurve::Cleanup");
    // Guards the indexed reads below. The curve's block is sixteen names long, with Cleanup at
    // offset 0 and Init at offset 15.
    ASSERT_LT(cleanup + 15, clip.end());
    EXPECT_EQ(cleanup[1], "VelkaEngine.AnimationCurve::Evaluate");
    EXPECT_EQ(cleanup[15], "VelkaEngine.AnimationCurve::Init");
    // Walks the null-terminated list afresh on each call and compares addresses, so the same
    // lambda shows the list before the take-over, after it and after the return.
    const auto keeps = [] {
        for (const InternalCallTable* const* table = GetScriptingModuleClassTables(); *table != nullptr; ++table)
            if (*table == &kScriptWrapperAnimationCurveBindings)
                return true;
        return false;
    };
    EXPECT_TRUE(keeps());
    TakeOverScriptingModuleClassTable(&kScriptWrapperAnimationCurveBindings);
    EXPECT_FALSE(keeps());
    // Given back, so the rest of the test runs with the list as it was found.
    ReturnScriptingModuleClassTable(&kScriptWrapperAnimationCurveBindings);
    EXPECT_TRUE(keeps());

    const std::string director = "VelkaEngine.Experimental.Director";
    // One entry for each table that holds names, 311 names in all. The order of the entries is
    // free, as the module's order is checked apart from them, but the order of classes inside an
    // entry is the order their names must have in the table. The empty table stays out: the loop
    // below calls front() on the names.
    const struct
    {
        const InternalCallTable& table;
        size_t count;
        std::vector<std::pair<std::string, std::string>> classes;
    } tables[] = {
        {kRuntimeAnimatorControllerInternalCalls, 1, {{"VelkaEngine", "RuntimeAnimatorController"}}},
        {kAnimationClipInternalCalls,
         95,
         {{"VelkaEngine", "AnimationClip"},
          {"VelkaEngine", "AnimationCurve"},
          {"VelkaEngine", "Animation"},
          {"VelkaEngine", "AnimationState"}}},
        {kAnimatorInternalCalls, 134, {{"VelkaEngine", "AnimatorClipInfo"}, {"VelkaEngine", "Animator"}}},
        {kAnimatorUtilityInternalCalls, 2, {{"VelkaEngine", "AnimatorUtility"}}},
        {kAvatarBuilderInternalCalls, 2, {{"VelkaEngine", "AvatarBuilder"}}},
        {kAvatarInternalCalls, 22, {{"VelkaEngine", "Avatar"}, {"VelkaEngine", "HumanTrait"}}},
        {kAnimatorOverrideControllerInternalCalls, 9, {{"VelkaEngine", "AnimatorOverrideController"}}},
        {kAnimationPlayableInternalCalls, 1, {{director, "AnimationPlayable"}}},
        {kAnimationMixerPlayableInternalCalls, 1, {{director, "AnimationMixerPlayable"}}},
        {kAnimationClipPlayableInternalCalls, 4, {{director, "AnimationClipPlayable"}}},
        {kAnimatorControllerPlayableInternalCalls, 40, {{director, "AnimatorControllerPlayable"}}},
    };

    // Both pointers are saved before either is replaced. The raw variant can be null, in which
    // case it stays null while recording, so code that tests for it sees what it would see
    // otherwise.
    const auto real = monoapi::mono_add_internal_call;
    const auto realRaw = monoapi::mono_dangerous_add_raw_internal_call;
    monoapi::mono_add_internal_call = &RecordInternalCall;
    if (realRaw != nullptr)
        monoapi::mono_dangerous_add_raw_internal_call = &RecordInternalCall;
    // Has to run between the swap and the restore; whatever it registers ends up in s_Registered
    // and not in mono.
    RegisterAnimationModuleInternalCalls();
    monoapi::mono_add_internal_call = real;
    monoapi::mono_dangerous_add_raw_internal_call = realRaw;
    // The map keeps the first function recorded for a name and drops later ones. Repeats are
    // caught by the set of names further down, not here.
    std::map<std::string, const void*> registered(s_Registered.begin(), s_Registered.end());

    // The module's order, with the table that holds no names fourth; the
    // callback registers them one after another in it.
    std::vector<const InternalCallTable*> listed;
    for (const InternalCallTable* const* table = GetAnimationModuleInternalCallTables(); *table != nullptr; ++table)
        listed.push_back(*table);
    // Compares table addresses and not contents, so a table that moves in the list fails even if
    // its names are the same.
    EXPECT_EQ(listed,
              (std::vector<const InternalCallTable*>{
                  &kRuntimeAnimatorControllerInternalCalls, &kAnimatorInternalCalls, &kAnimatorUtilityInternalCalls,
                  &kAnimationModuleEmptyInternalCalls, &kAnimationClipInternalCalls, &kAvatarBuilderInternalCalls, &kAvatarInternalCalls,
                  &kAnimatorOverrideControllerInternalCalls, &kAnimationPlayableInternalCalls, &kAnimationMixerPlayableInternalCalls,
                  &kAnimationClipPlayableInternalCalls, &kAnimatorControllerPlayableInternalCalls}));
    EXPECT_TRUE(TableNames(kAnimationModuleEmptyInternalCalls).empty());
    std::vector<std::string> inOrder, recorded;
    for (const InternalCallTable* table : listed)
        for (const std::string& name : TableNames(*table))
            inOrder.push_back(name);
    for (const auto& [name, function] : s_Registered)
        recorded.push_back(name);
    // The names have to form one unbroken run. Other registrations may come before or after it,
    // but one in the middle, or two tables swapped, makes the search reach the end.
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), inOrder.begin(), inOrder.end()), recorded.end())
        << "the tables register in the module's order";

    // Mono is needed only from here on, to read the classes' methods from the engine image;
    // everything above works on native tables.
    ASSERT_TRUE(MonoTestRuntime::Start());
    constexpr uint32_t kInternalCallFlag = 0x1000;
    // Shared by all tables, so a name that stands in two different tables fails as well as one
    // repeated within a table.
    std::set<std::string> everyName;
    for (const auto& t : tables)
    {
        const std::vector<std::string> names = TableNames(t.table);
        SCOPED_TRACE(names.front());
        EXPECT_EQ(names.size(), t.count);
        for (size_t i = 0; i < names.size(); ++i)
        {
            EXPECT_TRUE(everyName.insert(names[i]).second) << names[i] << " twice";
            // A name that was never registered gets a null entry from the map's operator[], which
            // then differs from the table's function.
            EXPECT_EQ(registered[names[i]], t.table.functions[i]) << names[i];
        }
        // The classes' names come in the classes' order.
        size_t classIndex = 0;
        // The index only moves forward. In the animator's table name 0 matches class 0 and name 1
        // moves the index to class 1; a further AnimatorClipInfo name after that would push it to
        // 2, the number of classes, and fail.
        for (const std::string& name : names)
        {
            // A test for a prefix. The "::" at its end matters: without it "VelkaEngine.Animation"
            // would also accept the names of "VelkaEngine.AnimationClip".
            while (classIndex < t.classes.size() &&
                   name.rfind(t.classes[classIndex].first + "." + t.classes[classIndex].second + "::", 0) != 0)
                ++classIndex;
            EXPECT_LT(classIndex, t.classes.size()) << name;
        }
        std::vector<std::string> declared;
        for (const auto& [nameSpace, klass] : t.classes)
        {
            MonoClass* managed = monoapi::mono_class_from_name(MonoTestRuntime::EngineImage(), nameSpace.c_str(), klass.c_str());
            ASSERT_NE(managed, nullptr) << klass;
            // Mono keeps its place in this pointer: null starts at the first method, and a null
            // method ends the walk.
            void* iterator = nullptr;
            while (MonoMethod* method = monoapi::mono_class_get_methods(managed, &iterator))
            {
                // Mono returns the method's attributes and writes the implementation flags through
                // the pointer. The internal call bit is one of the latter, so the return value is
                // not used.
                uint32_t flags = 0;
                monoapi::mono_method_get_flags(method, &flags);
                if ((flags & kInternalCallFlag) != 0)
                    declared.push_back(nameSpace + "." + klass + "::" + monoapi::mono_method_get_name(method));
            }
        }
        // Sorted copies, because the order in which mono lists methods need not be the table's.
        // Equal vectors mean that no internal method lacks an entry and no entry lacks a method.
        // The strings carry no signature, so two overloads would show up as a repeated name.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        std::sort(declared.begin(), declared.end());
        EXPECT_EQ(sorted, declared);
    }
    FinishNewTestProcess();
}

// The rows share three animators and leave their changes behind, so the order of rows is part of
// the test. The speed a row sets is still there for the checks and recorded frames after the loop,
// and the value that is not finite has to be warned about first in the row that expects the
// warning.
TEST(AnimatorTable, ScriptCallsAnswerWithTheirChecksClampsAndMessages)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorTable.ScriptCallsAnswerWithTheirChecksClampsAndMessages");
    ASSERT_TRUE(StartAnimationScripts());
    std::vector<AnimationClip*> clips;
    std::vector<int> clipIDs;
    // The stored controller names its clips by instance ID, so the clips have to exist before it
    // is built.
    for (int i = 0; i < 16; ++i)
    {
        clips.push_back(NewClip(("Clip" + std::to_string(i)).c_str()));
        clipIDs.push_back(clips.back()->GetInstanceID());
    }
    ChainedBlobAllocator storage;
    StoredAnimatorController stored = MakeFixtureStoredController(storage, clipIDs, {});
    AnimatorController* controller = ReadFixtureController(stored);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    RuntimeAllocator blobs;
    // The avatar is given the fixture's constant, and the fixture is kept until after the avatar
    // has been destroyed at the end of the test.
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* human = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    human->SetAsset(fixture.constant, {});

    Animator* bare = AddAnimator("Bare");
    Animator* walker = AddAnimator("Walker");
    Animator* humanoid = AddAnimator("Humanoid");
    // AddAnimator reports a failure without stopping, so this is where a missing component ends
    // the test.
    ASSERT_TRUE(bare != nullptr && walker != nullptr && humanoid != nullptr);
    walker->SetRuntimeAnimatorController(controller);
    humanoid->SetAvatar(human);
    humanoid->SetRuntimeAnimatorController(controller);
    // Preconditions for the rows: a walker that was not initialized would answer like the bare
    // animator, and a humanoid without its human avatar like the walker.
    ASSERT_TRUE(walker->IsInitialized());
    ASSERT_TRUE(humanoid->IsHuman());
    // One frame before any row, so the queries about states and clips read an evaluated animator.
    RunDirectorUpdateFrame(0.1f);

    // Hashes are compared as signed ints, so a CRC of 0x80000000 or more prints as a negative
    // number here just as it does from the script.
    const std::string speedHash = std::to_string(int(ComputeCRC32("Speed")));
    const struct
    {
        Animator* animator;
        // Selects the probe's case by its exact text; the number in it is part of that text and
        // not a separate argument.
        const char* row;
        std::string expected;
        // The complete list in order, repeats included: four equal entries for "state info 7" mean
        // that four calls each warned. An empty list means that nothing of that kind may be
        // logged.
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    } rows[] = {
        // Without a controller results stay cleared and nothing is reported.
        {bare, "layer weight 0", "0", {}, {}},
        {bare, "state info 7", "0 0 0 0 False", {}, {}},
        {bare, "clip infos -1", "0 0", {}, {}},
        {bare, "bool", "False False", {}, {}},
        {bare, "parameters", "0 0", {}, {}},
        // Without an avatar the animator binds its transforms all the same.
        {bare,
         "stats",
         "Clip Count: 0\nCurves Pos: 0 Rot: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\nCurves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) "
         "Stream: 0 (0.0%)\n",
         {},
         {}},
        {bare, "speed -1", "0", {}, {}},
        {bare, "avatar", "False 0 False False True", {}, {}},
        {bare, "humanoid settings", "True True 0.5 0 0.5 0", {}, {}},
        {bare, "hash", speedHash + " 0 0", {}, {}},
        {bare, "is controlled", "False", {}, {}},
        {bare, "behaviour null", "NullReferenceException: type", {}, {}},
        {bare, "behaviours null", "NullReferenceException: type", {}, {}},
        {bare,
         "override without controller",
         "True",
         {},
         {"Could not set Runtime Animator Controller. The controller Swap is an AnimatorOverrideController with no AnimatorController "
          "to override."}},
        // A bad layer index is a warning with the record cleared.
        {walker, "layer weight -1", "0", {"Invalid Layer Index '-1'"}, {}},
        {walker,
         "state info 7",
         "0 0 0 0 False",
         {"Invalid Layer Index '7'", "Invalid Layer Index '7'", "Invalid Layer Index '7'", "Invalid Layer Index '7'"},
         {}},
        {walker, "clip infos -1", "0 0", {"Invalid Layer Index '-1'", "Invalid Layer Index '-1'"}, {}},
        {walker, "set layer weight 3", "0", {"Invalid Layer Index '3'", "Invalid Layer Index '3'"}, {}},
        {walker, "set layer weight nan", "0.25", {"Animator: a value that is not finite was given to a script call and ignored."}, {}},
        {walker, "layers", "3 Synced 2 -1", {}, {}},
        {walker, "state info 0", "True True", {}, {}},
        {walker, "clip infos 0", "Clip0:1", {}, {}},
        {walker,
         "missing float",
         "0 False 0",
         {"Parameter 'Nope' does not exist.", "Parameter 'Nope' does not exist.",
          "Parameter 'Hash " + std::to_string(int(ComputeCRC32("Nope"))) + "' does not exist."},
         {}},
        {walker, "float nan", "0.25", {}, {}},
        {walker, "speed nan", "0.5", {}, {}},
        {walker, "speed -1", "0", {}, {}},
        {walker, "target 6", "False", {}, {}},
        {walker, "ik outside", "0 0 1", {}, {}},
        {walker, "avatar", "False 0 False False True", {}, {}},
        {walker, "recorder times", "-1 -1 -1", {}, {}},
        {walker, "record 0", "Record -1", {}, {}},
        {walker,
         "record 20000",
         "Record -1 -1",
         {"Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."},
         {}},
        {walker, "in ik pass", "False", {}, {}},
        {walker, "resolve", "Speed", {}, {}},
        {walker, "has state", "True False False", {"Invalid Layer Index '9'"}, {}},
        {walker, "flags", "True True False False False True", {}, {}},
        {humanoid, "avatar", "True 1.05983043 True True True", {}, {}},
        {humanoid, "humanoid settings", "True True 0.5 0 0.5 0", {}, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.animator->GetGameObject().GetName()) + ": " + row.row);
        // A new capture for each row, so a message counts only against the row that caused it. It
        // has to exist before Row runs.
        LogCapture log;
        EXPECT_EQ(Row(row.animator, row.row), row.expected);
        EXPECT_EQ(log.Messages(LogType_Warning), row.warnings);
        EXPECT_EQ(log.Messages(LogType_Error), row.errors);
    }

    // The native state behind the rows.
    EXPECT_EQ(bare->GetRuntimeAnimatorController(), nullptr);
    // The row "speed -1" asked for a negative speed; the native value shows that 0 was stored and
    // not merely reported to the script.
    EXPECT_EQ(bare->GetSpeed(), 0.0f);
    EXPECT_EQ(walker->GetSpeed(), 0.0f);
    // The row "target 6" was given an index out of range, and the native target is still unset.
    EXPECT_EQ(walker->GetAvatarInput()->m_TargetIndex, -1);
    // Starts at a value the parameter does not have, so a read that wrote nothing could not pass
    // for 0.25.
    float speed = -1;
    EXPECT_EQ(walker->GetFloatID(ComputeCRC32("Speed"), speed), 1);
    // Still the number from before the row "float nan": the value that is not finite did not reach
    // the controller.
    EXPECT_EQ(speed, 0.25f);
    EXPECT_TRUE(walker->GetApplyRootMotion());
    EXPECT_FALSE(walker->GetFireEvents());
    // The recording begun by the rows is still on, which the frames below rely on.
    EXPECT_EQ(walker->GetRecorderMode(), 2);
    EXPECT_TRUE(humanoid->GetAvatarInput()->m_StabilizeFeet);
    // Set by the row "humanoid settings", which the bare animator answered with the same text;
    // here the value is read from the native input of the humanoid.
    EXPECT_EQ(humanoid->GetAvatarInput()->m_FeetPivotActive, 0.5f);

    // Recorded frames carry their times; stopping leaves them.
    walker->SetSpeed(1.0f);
    // The rows left the speed at 0, so it was put back to 1 first: the stop time is expected to
    // lie after the start time, which needs time that moves.
    for (int i = 0; i < 3; ++i)
        RunDirectorUpdateFrame(0.1f);
    // One recorded frame for each update, counted from the last record row, after which no frame
    // had run.
    EXPECT_EQ(walker->GetRecordedFrameCount(), 3);
    EXPECT_EQ(Row(walker, "stop recording"), "Offline");
    // Before recording the row "recorder times" read -1 for these, so a time of 0 or more shows
    // that they come from recorded frames and outlast the stop.
    EXPECT_GE(walker->GetRecorderStartTime(), 0.0f);
    EXPECT_GT(walker->GetRecorderStopTime(), walker->GetRecorderStartTime());

    // Inside the IK pass the look-at weights are scaled by the overall one
    // and kept after the clamp weight; goals out of range and values that
    // are not finite change nothing.
    RegisterInternalCall("Callbacks.LookAtSetter::LookAtWeights", &ReadLookAtWeights);
    // The internal call is registered first, since the script calls it during the next frame and
    // mono has to find a function under that name by then.
    ASSERT_NE(ScriptComponentTest::AddScript(humanoid->GetGameObject(), "LookAtSetter"), nullptr);
    {
        LogCapture log;
        RunDirectorUpdateFrame(0.1f);
        // One IK pass for each of the two layers that ask for one.
        const std::string line = "ik 0.75 0 0 finite 0.8 0.1 0.2 0.3";
        // The last four numbers are what ReadLookAtWeights printed from the native pose, 0.8 being
        // the clamp weight. Comparing the whole list also catches a pass too many or too few.
        EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{line, line}));
        // The row "set layer weight nan" has already used up the warning, so the values the script
        // passes here are ignored in silence.
        EXPECT_TRUE(log.Messages(LogType_Warning).empty()) << "the warning is logged once";
    }

    // A destroyed animator raises for every call.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(walker);
    // Fetched while the animator was alive. Once its game object is destroyed, walker may no
    // longer be used, and this managed object is all that is left to call through.
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectHighLevel(&walker->GetGameObject(), true);
    RunDirectorUpdateFrame(0);
    for (const char* row : {"layer weight 0", "hash", "speed -1", "bool"})
    {
        // Spelled out where the rows above use Row, because Row would ask the native animator for
        // its wrapper.
        void* arguments[] = {wrapper, scripting_string_new(row)};
        const std::string answer = MonoTestRuntime::CallStaticString("AnimatorTableProbe", "Row", arguments);
        if (std::string(row) == "hash")
            EXPECT_EQ(answer, speedHash + " 0 0") << "a static call needs no animator";
        else
            EXPECT_EQ(answer.rfind("NullReferenceException", 0), 0u) << row << ": " << answer;
    }

    // What uses a thing goes before the thing: first the game objects with their animators, then a
    // frame of the director, then the controller and avatar they referred to, and the avatar's
    // fixture data last.
    DestroyObjectHighLevel(&bare->GetGameObject(), true);
    DestroyObjectHighLevel(&humanoid->GetGameObject(), true);
    RunDirectorUpdateFrame(0);
    DestroySingleObject(controller);
    DestroySingleObject(human);
    DestroyFixtureAvatar(fixture, blobs);
    FinishNewTestProcess();
}
// Out of range the human trait tables answer -1, false or 0 and never
// raise; an avatar reports no collider for a finger bone, and a null one raises.
TEST(AnimatorTable, HumanTraitQueriesOutOfRangeAnswerNeutralValues)
{
    // Keeps the process to itself like the tests above, since it starts the script runtime too.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorTable.HumanTraitQueriesOutOfRangeAnswerNeutralValues");
    ASSERT_TRUE(StartAnimationScripts());
    EXPECT_EQ(MonoTestRuntime::CallStaticString("HumanTraitProbe", "Ranges", nullptr),
              "92 54 92 54 -1 -1 -1,53,52,72 -1 -1 -1 -1 False False 0 0");
    RuntimeAllocator blobs;
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* human = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    human->SetAsset(fixture.constant, {});
    // The null entry is cast so that all three tuples have one type, which the braced list needs
    // to be iterated. The two bones on the valid avatar answer "False" without raising, while bone
    // 0 raises because there is no avatar.
    for (const auto& [avatar, bone, expected] : {std::tuple{human, 30, "False"}, std::tuple{human, 99, "False"},
                                                 std::tuple{static_cast<Avatar*>(nullptr), 0, "NullReferenceException"}})
    {
        // Mono takes a value argument by address and an object argument as the reference itself,
        // hence &index beside the bare wrapper. The copy is needed because bone is const and the
        // array holds plain void pointers.
        int index = bone;
        void* arguments[] = {Scripting::ScriptingWrapperFor(avatar), &index};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("HumanTraitProbe", "Collider", arguments), expected) << bone;
    }
    // The avatar goes before the fixture whose constant it was given.
    DestroySingleObject(human);
    DestroyFixtureAvatar(fixture, blobs);
    FinishNewTestProcess();
}
} // namespace animatortabletests
