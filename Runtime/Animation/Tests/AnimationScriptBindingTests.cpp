// Script components on the real runtime: their float and bool fields and
// engine references bind through the script tables and the curve binding,
// values written natively are read back by a C# method, the enabled flag
// binds as a custom binding, a reload drops the script tables, and a script
// builds and evaluates an AnimationCurve through the key calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/binding/CurveBinding.h"
#include "Runtime/Animation/binding/EngineCustomBindings.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/CurveOperations.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

// A named namespace: the unity build joins the test files.
namespace animationscripttests
{
// Checks the binding of script components, curves, animation states and animation events by
// letting native code and C# methods act on the same objects and comparing what each side sees,
// often as one joined string. Each test runs in its own process: it starts the runtime or the
// script component support first, then sets up the bindings or internal calls it needs, and ends
// with FinishNewTestProcess. Values written in one step stay on the component or state, so later
// expected strings depend on earlier writes.
std::string Describe(MonoBehaviour& behaviour)
{
    ScriptingMethodMono method = FindScriptingMethod(behaviour.GetClass(), "Describe", 0, kScriptingInstanceMethodsOnly);
    EXPECT_FALSE(method.IsNull());
    MonoObject* thrown = nullptr;
    MonoObject* result = scripting_method_invoke(method, behaviour.GetInstance(), nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr);
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str();
}

// The path and attribute go in only as CRC32 hashes, so a misspelt name gives a binding that fails
// to match instead of an error here. The class is MonoBehaviour for every script; the script's
// instance ID is what tells one script class from another.
GenericBinding ScriptBinding(const char* path, const char* attribute, int scriptID, bool pptr = false)
{
    GenericBinding binding;
    binding.path = ComputeCRC32(path);
    binding.attribute = ComputeCRC32(attribute);
    binding.script = PPtr<Object>(scriptID);
    binding.classID = CLASS_ID(MonoBehaviour);
    binding.isPPtrCurve = pptr ? 1 : 0;
    return binding;
}

// Nine significant digits are enough to tell any two different floats apart, so equal text means
// equal values. Trailing zeros are dropped: 0.5 gives "0.5" and 2 gives "2".
std::string Exact(float value)
{
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

TEST(AnimationScriptBinding, ScriptFieldsBindAndTheScriptReadsWhatWasWritten)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimationScriptBinding.ScriptFieldsBindAndTheScriptReadsWhatWasWritten");
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    // Has to come before the cache is fetched, because the pointer returned on the next line is
    // dereferenced at once.
    SetupAnimationBindings();
    GenericBindingCache& cache = *GetGenericBindingCache();
    Velka::GameObject* root = ScriptComponentTest::NewGameObject("Root");
    Velka::GameObject* child = ScriptComponentTest::NewGameObject("Child");
    Transform& rootT = *root->QueryComponentTransform();
    Transform& childT = *child->QueryComponentTransform();
    // The by-name bindings further down start at the root and find the component through the path
    // "Child", so the child must really hang below it.
    childT.SetParentInternal(&rootT);
    child->TransformParentHasChanged();
    MonoBehaviour* fields = ScriptComponentTest::AddScript(*child, "AnimatedFields");
    ASSERT_NE(fields, nullptr);
    ASSERT_NE(fields->GetInstance(), nullptr);
    const int scriptID = fields->GetScript().GetInstanceID();
    // Zero stands for "no script" in a failing case below, so a real script must have another ID.
    ASSERT_NE(scriptID, 0);
    // These are the script's starting values. Only the first two parts change in this test; "3"
    // and "none" must come back untouched after every write.
    EXPECT_EQ(Describe(*fields), "1.5|False|3|none");

    GenericBoundValue bound;
    ASSERT_EQ(cache.BindValue(ScriptBinding("Child", "speed", scriptID), childT, bound), kBindTypeFloat);
    EXPECT_EQ(bound.kind, kBoundFloat);
    EXPECT_EQ(bound.targetObject, fields);
    EXPECT_TRUE(SetBoundFloat(bound, 4.25f));
    EXPECT_EQ(GetBoundFloat(bound), 4.25f);
    ASSERT_EQ(cache.BindValue(ScriptBinding("Child", "toggle", scriptID), childT, bound), kBindTypeBool);
    EXPECT_TRUE(SetBoundFloat(bound, 0.5f));
    EXPECT_EQ(Describe(*fields), "4.25|True|3|none");
    // The conversion to bool is not a plain test against zero: 0.5 gave True, but 0.0005 gives
    // False although it is not zero.
    EXPECT_TRUE(SetBoundFloat(bound, 0.0005f));
    EXPECT_EQ(Describe(*fields), "4.25|False|3|none");
    EXPECT_EQ(cache.GetScriptTableCount(), 1u) << "one table per script class";

    struct Failing
    {
        const char* attribute;
        bool pptr;
    };
    // Some of these names are good fields asked for in the wrong way: "speed" fails only because
    // the flag asks for a reference, and "material" fails as a value but binds as a reference
    // below.
    for (const Failing& f : {Failing{"count", false}, Failing{"material", false}, Failing{"partner", true}, Failing{"speed", true},
                             Failing{"m_Name", false}, Failing{"missing", false}})
    {
        SCOPED_TRACE(f.attribute);
        EXPECT_EQ(cache.BindValue(ScriptBinding("Child", f.attribute, scriptID, f.pptr), childT, bound), kBindFailed);
        // The same bound value is reused from the successful binds above, so a failed bind must
        // reset it and not leave the old target in place.
        EXPECT_EQ(bound.kind, kBoundUnbound);
    }
    // A script field of an engine class binds as a reference of that class.
    ASSERT_EQ(cache.BindObjectReference(ScriptBinding("Child", "material", scriptID, true), childT, bound), int(CLASS_ID(Material)));
    EXPECT_EQ(bound.kind, kBoundObjectReference);
    // The field holds no object yet, so it reads as ID 0. An empty reference is still a successful
    // bind.
    EXPECT_EQ(GetBoundObjectReference(bound), 0);
    // No script component of that script, or no script at all.
    EXPECT_EQ(cache.BindValue(ScriptBinding("", "speed", scriptID), rootT, bound), kBindFailed);
    // This ID belongs to a live object, but that object is a Transform and not a script.
    EXPECT_EQ(cache.BindValue(ScriptBinding("Child", "speed", childT.GetInstanceID()), childT, bound), kBindFailed);
    EXPECT_EQ(cache.BindValue(ScriptBinding("Child", "speed", 0), childT, bound), kBindFailed);

    // The enabled flag is a custom binding of script components.
    GenericBinding enabled = ScriptBinding("Child", "m_Enabled", scriptID);
    // The flag belongs to the component and not to a field of the script, so the binding goes
    // through the custom binding first, and the result is checked with GetEnabled instead of
    // Describe.
    ASSERT_TRUE(cache.GetCustomBinding(kBehaviourEnabledBindingType)->GenerateBinding("m_Enabled", false, enabled));
    ASSERT_EQ(cache.BindValue(enabled, childT, bound), kBindTypeBool);
    SetBoundFloat(bound, 0.0f);
    EXPECT_FALSE(fields->GetEnabled());
    EXPECT_EQ(GetBoundFloat(bound), 0.0f);
    SetBoundFloat(bound, 1.0f);
    EXPECT_TRUE(fields->GetEnabled());

    // A reload drops the script tables; the next bind builds a new one.
    GlobalCallbacks::Get().didReloadScriptingDomain.Invoke();
    EXPECT_EQ(cache.GetScriptTableCount(), 0u);
    ASSERT_EQ(cache.BindValue(ScriptBinding("Child", "speed", scriptID), childT, bound), kBindTypeFloat);
    EXPECT_EQ(cache.GetScriptTableCount(), 1u);

    // The legacy binding by name reaches the same fields; script trees are never cached.
    const size_t cachedTrees = GetCurveTypeTreeCacheSize();
    auto* script = static_cast<MonoScript*>(Object::IDToPointer(scriptID));
    CurveKey speed("Child", CLASS_ID(MonoBehaviour), "speed", script);
    CurveKey toggle("Child", CLASS_ID(MonoBehaviour), "toggle", script);
    CurveKey count("Child", CLASS_ID(MonoBehaviour), "count", script);
    // Same path, class and attribute as the first key but with no script, which leaves nothing to
    // say which script component is meant.
    CurveKey other("Child", CLASS_ID(MonoBehaviour), "speed", nullptr);
    CurveTarget target;
    // The search starts at the root here, whereas the cache calls above were handed the child's
    // own transform.
    ASSERT_TRUE(BindCurveKey(speed, rootT, target));
    EXPECT_EQ(target.Kind(), kTargetFloat);
    EXPECT_EQ(target.targetObject, fields);
    EXPECT_TRUE(SetCurveTargetFloat(target, 7.5f));
    ASSERT_TRUE(BindCurveKey(toggle, rootT, target));
    EXPECT_EQ(target.Kind(), kTargetBool);
    // The sign does not matter: -0.0011 is just far enough from zero to count as True.
    EXPECT_TRUE(SetCurveTargetFloat(target, -0.0011f));
    EXPECT_EQ(Describe(*fields), "7.5|True|3|none");
    // The third field is refused here as it was by the generic cache, so neither way of binding
    // can write it.
    EXPECT_FALSE(BindCurveKey(count, rootT, target));
    EXPECT_FALSE(BindCurveKey(other, rootT, target)) << "a curve of a script no component uses";
    EXPECT_EQ(GetCurveTypeTreeCacheSize(), cachedTrees);

    CleanupAnimationBindings();
    FinishNewTestProcess();
}

TEST(AnimationScriptBinding, AScriptAddsKeysToACurveMovesOneAndEvaluatesIt)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimationScriptBinding.AScriptAddsKeysToACurveMovesOneAndEvaluatesIt");
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The script's key calls run native code, so they must be registered before the probe is
    // called.
    RegisterAnimationModuleInternalCalls();
    // The same curve built natively gives the values the script must see.
    AnimationCurve native;
    // The key at 0.5 is added last although it lies between the other two in time, so the curve is
    // not built in time order.
    AddCurveKeySmoothed(native, 0.0f, 0.0f);
    AddCurveKeySmoothed(native, 1.0f, 2.0f);
    AddCurveKeySmoothed(native, 0.5f, 0.5f);
    // Only the three evaluated values are computed here; the other parts are fixed. The comparison
    // is by text, so the script has to print its floats to the same digits as Exact.
    const std::string expected =
        "0|1|1|-1|" + Exact(native.Evaluate(0.25f)) + "|" + Exact(native.Evaluate(0.5f)) + "|" + Exact(native.Evaluate(1.0f)) + "|-1|2";
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AnimationCurveProbe", "Keys", nullptr), expected);
    FinishNewTestProcess();
}
TEST(AnimationScriptBinding, AScriptSetsStateFieldsAndAStateThatIsGoneRaises)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimationScriptBinding.AScriptSetsStateFieldsAndAStateThatIsGoneRaises");
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    RegisterAnimationModuleInternalCalls();
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Spine");
    Transform& spine = *go->QueryComponentTransform();
    AnimationState state;
    state.Init("Walk", nullptr, 0.0, kWrapLoop, false);
    // Clears whatever Init marked, so that the dirty flags checked at the end come from the
    // script's calls alone.
    state.ClearDirty();
    MonoObject* wrapper = AnimationStateWrapperFor(state);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(AnimationStateWrapperFor(state), wrapper) << "one wrapper per state";
    void* arguments[] = {wrapper, Scripting::ScriptingWrapperFor(&spine)};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AnimationStateProbe", "Drive", arguments),
              "2|PingPong|3|Renamed|0.25|True|Additive|0.75|True");
    // The string above shows what the script saw; these getters show that the values reached the
    // native state. The fractions used are exact in binary, so plain equality is enough.
    EXPECT_EQ(state.GetSpeed(), 2.0f);
    EXPECT_EQ(state.GetWrapMode(), kWrapPingPong);
    EXPECT_EQ(state.GetLayer(), 3);
    EXPECT_EQ(std::string(state.GetName().c_str()), "Renamed");
    EXPECT_EQ(state.GetWeight(), 0.25f);
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_EQ(state.GetBlendMode(), 1);
    EXPECT_EQ(state.GetTime(), 0.75);
    EXPECT_EQ(state.GetMixingTransforms().count(spine.GetInstanceID()), 1u);
    // Compared as a whole mask, so an extra flag fails the test just as a missing one does.
    EXPECT_EQ(state.GetDirty(), AnimationState::kRebuildBindings | AnimationState::kResortStates);

    // The wrapper outlives the state's managed handle: its native side is cleared.
    const uint32_t handle = scripting_gchandle_new(wrapper);
    // CleanUp gives up the state's own handle to the wrapper. The strong handle taken above keeps
    // the wrapper alive for the call that follows, and is freed only after it.
    state.CleanUp();
    EXPECT_EQ(state.GetManagedHandle(), 0u);
    void* stale[] = {scripting_gchandle_get_target(handle)};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AnimationStateProbe", "AfterCleanUp", stale), "NullReferenceException");
    scripting_gchandle_free(handle);
    FinishNewTestProcess();
}
TEST(AnimationScriptBinding, EventsCallTheirMethodWithTheArgumentItsParameterTakes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimationScriptBinding.EventsCallTheirMethodWithTheArgumentItsParameterTakes");
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    RegisterAnimationModuleInternalCalls();
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Hero");
    MonoBehaviour* receiver = ScriptComponentTest::AddScript(*go, "AnimationEventReceiver");
    ASSERT_NE(receiver, nullptr);
    AnimationState state;
    state.Init("Walk", nullptr, 0.0, kWrapLoop, false);
    state.SetName("Walk");
    // Errors are compared as whole strings, line break included, so a change in the wording must
    // be made here too.
    const char* const twoArguments = "Failed to call AnimationEvent TwoArguments of class AnimationEventReceiver.\nThe function must have "
                                     "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and "
                                     "AnimationEvent.";
    const char* const transformError =
        "Failed to call AnimationEvent WithTransform of class AnimationEventReceiver.\nThe function must have "
        "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and "
        "AnimationEvent.";
    struct Case
    {
        const char* method;
        float floatParameter;
        int intParameter;
        const char* data;
        bool withObject;
        std::vector<std::string> journal;
        std::vector<std::string> errors;
    };
    // Most rows fill several parameters to show that only the fitting one is passed: WithFloat
    // gets 1.25 and not the 2. An enum takes the int, so 1 gives Angry even when an object is set.
    // A missing object arrives as null, and a game object is not turned into its Transform but
    // gives an error. A method the script does not have leaves neither a journal line nor an
    // error.
    const std::vector<Case> cases = {
        {"NoArgument", 1.5f, 2, "x", false, {"NoArgument"}, {}},
        {"WithFloat", 1.25f, 2, "x", false, {"WithFloat 1.25"}, {}},
        {"WithInt", 1.25f, -7, "x", false, {"WithInt -7"}, {}},
        {"WithString", 0, 0, "hello", false, {"WithString hello"}, {}},
        {"WithEnum", 0, 1, "", true, {"WithEnum Angry"}, {}},
        {"WithEnum", 0, 2, "", false, {"WithEnum Sleepy"}, {}},
        {"WithGameObject", 0, 0, "", false, {"WithGameObject null"}, {}},
        {"WithGameObject", 0, 0, "", true, {"WithGameObject Hero"}, {}},
        {"WithTransform", 0, 0, "", true, {}, {transformError}},
        {"WithEvent", 0.5f, 3, "s", false, {"WithEvent WithEvent 0.75 0.5 3 s True Walk"}, {}},
        {"TwoArguments", 0, 0, "", false, {}, {twoArguments}},
        {"Missing", 0, 0, "", false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        AnimationEvent event;
        event.time = 0.75f;
        event.functionName = c.method;
        event.floatParameter = c.floatParameter;
        event.intParameter = c.intParameter;
        event.data = c.data;
        if (c.withObject)
            event.objectReferenceParameter = PPtr<Object>(go->GetInstanceID());
        // A new capture for each case keeps the lines of earlier events out of the comparison.
        LogCapture log;
        // True is expected even for the rows whose method is missing or cannot be called, so the
        // result does not tell whether a script method ran.
        EXPECT_TRUE(FireAnimationEvent(event, *receiver, &state, nullptr, nullptr));
        EXPECT_EQ(ScriptComponentTest::Journal(log), c.journal);
        EXPECT_EQ(log.Messages(LogType_Error), c.errors);
    }

    // An enumerator runs on as a coroutine of the behaviour.
    {
        AnimationEvent event;
        event.functionName = "Routine";
        LogCapture log;
        FireAnimationEvent(event, *receiver, &state, nullptr, nullptr);
        // The first part of the routine has already run when FireAnimationEvent returns, before
        // any frame.
        EXPECT_EQ(ScriptComponentTest::Journal(log), (std::vector<std::string>{"Routine starts"}));
        // The clocks set in the loop belong to the time manager, so one is made if the process has
        // none yet.
        if (GetTimeManagerPtr() == nullptr)
            SetManagerPtrInContext(ManagerContext::kTimeManager,
                                   Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        // Allows up to three frames for the routine to resume and stops as soon as the second line
        // appears. If it never does, the loop still ends and the comparison below fails.
        for (int frame = 1; frame <= 3 && ScriptComponentTest::Journal(log).size() < 2; ++frame)
        {
            // The clocks are set by hand before each frame, 0.1 further each time, so the result
            // does not depend on how fast the test runs.
            TimeManagerTestAccess::SetClocks(GetTimeManager(), frame * 0.1, frame * 0.1, frame * 0.1, frame);
            ScriptComponentTest::Frame();
        }
        EXPECT_EQ(ScriptComponentTest::Journal(log), (std::vector<std::string>{"Routine starts", "Routine resumes"}));
    }
    // An inactive game object receives nothing.
    go->Deactivate(kNormalDeactivate);
    AnimationEvent event;
    event.functionName = "NoArgument";
    LogCapture log;
    // NoArgument was delivered in the first case above, so the inactive object is the reason for
    // the false result here.
    EXPECT_FALSE(FireAnimationEvent(event, *receiver, &state, nullptr, nullptr));
    EXPECT_TRUE(ScriptComponentTest::Journal(log).empty());
    state.CleanUp();
    FinishNewTestProcess();
}
} // namespace animationscripttests
