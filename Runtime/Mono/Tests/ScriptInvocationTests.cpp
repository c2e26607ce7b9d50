// Managed calls and wrappers on real Mono: argument tags, slots, trimming
// and checks; invocation checks, exceptions and InvokeBool; wrapper
// identity, its layout and the race of two threads for one wrapper; the
// object bindings: ScriptableObject creation, Destroy, FindObjectsOfType and
// UnloadAsset.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

// A message counts once however many times the part occurs in it, so the result is a number of
// messages, not of matches.
size_t CountContaining(const Strings& messages, const char* part)
{
    size_t count = 0;
    for (const std::string& message : messages)
        count += message.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The tests call static methods of the managed class Calls through Static and read int results
// with UnboxInt; game objects they need come from Make.
class ScriptInvocationTests : public ScriptComponentFixture
{
protected:
    // Notes the instance ID rather than the pointer, because several tests destroy the object
    // themselves: an ID of a destroyed object can still be looked up and gives null, while a kept
    // pointer would dangle.
    Velka::GameObject* Make(const char* name)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(name);
        m_Made.push_back(go->GetInstanceID());
        return go;
    }
    // A parameter count of -1 accepts a method with any number of parameters, so one helper serves
    // Two with its two, Sum with its three and Throws with none.
    static ScriptingMethodMono Static(const char* name)
    {
        return FindScriptingMethod(ScriptComponentTest::Class("Calls"), name, -1, kScriptingStaticMethodsOnly);
    }
    // Null stands for a refused or throwing call and must not be unboxed; -999 matches no expected
    // value, so the comparison fails instead of the process crashing. The unboxing checks no type,
    // so use it just for methods that return an int.
    static int UnboxInt(MonoObject* boxed) { return boxed ? *static_cast<int*>(monoapi::mono_object_unbox(boxed)) : -999; }
};

// The two lists together cover the tags 0 to 9 once each: 1, 2 and 4 in the first, the other seven
// in the second.
TEST_F(ScriptInvocationTests, ArgumentsKeepTagsSlotsAndCount)
{
    MonoObject* texture = scripting_object_new(GetBuiltinMonoClass("Texture"));
    ScriptingArguments arguments;
    EXPECT_EQ(arguments.GetCount(), 0);
    arguments.AddInt(3);
    arguments.AddFloat(2.5f);
    arguments.AddObject(texture);
    EXPECT_EQ(arguments.GetCount(), 3);
    EXPECT_EQ((std::vector<int>{arguments.GetTypeAt(0), arguments.GetTypeAt(1), arguments.GetTypeAt(2)}), (std::vector<int>{1, 2, 4}));
    // Mono takes a value argument by address, so the entries for the int and the float have to
    // point at storage inside this argument list. An object argument is the reference itself,
    // which is why index 2 is compared with the texture instead.
    EXPECT_TRUE(arguments.PointsAtOwnSlot(0));
    EXPECT_TRUE(arguments.PointsAtOwnSlot(1));
    EXPECT_EQ(arguments.GetObjectAt(2), texture);
    EXPECT_EQ(arguments.GetIntAt(0), 3);
    EXPECT_EQ(arguments.GetFloatAt(1), 2.5f);

    ScriptingArguments more;
    int marker = 0;
    more.AddBoolean(true);
    more.AddString("text");
    // A struct is passed as the caller's own address and not copied into a slot, so marker has to
    // live as long as the list is used.
    more.AddStruct(&marker);
    // A null array still takes its place: it gets tag 6 at index 3, and the arguments after it
    // keep their positions.
    more.AddArray(nullptr);
    more.AddEnum(5);
    // The bit lies above the low 32, so a value cut to an int on the way would come back as 0.
    more.AddInt64(int64_t(1) << 40);
    more.AddIntPtr(reinterpret_cast<void*>(uintptr_t(0x123456789abcULL)));
    std::vector<int> tags;
    for (int i = 0; i < more.GetCount(); ++i)
        tags.push_back(more.GetTypeAt(i));
    EXPECT_EQ(tags, (std::vector<int>{0, 3, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(more.GetBooleanAt(0));
    EXPECT_EQ(scripting_cpp_string_for(more.GetStringAt(1)), "text");
    EXPECT_EQ(more.InMonoFormat()[2], &marker);
    EXPECT_EQ(more.GetInt64At(5), int64_t(1) << 40);
    // All eight bytes of a pointer come back.
    EXPECT_EQ(more.GetIntPtrAt(6), reinterpret_cast<void*>(uintptr_t(0x123456789abcULL)));
}

// Indexes 0 to 9 fit. The eleventh add returns false and leaves the count at 10.
TEST_F(ScriptInvocationTests, AnEleventhArgumentIsRefused)
{
    LogCapture log;
    ScriptingInvocation invocation(Static("Two"));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(invocation.AddInt(i));
    EXPECT_FALSE(invocation.AddInt(10));
    EXPECT_EQ(invocation.Arguments().GetCount(), 10);
    // The method and the last value are read back after the refusal, since a write past the tenth
    // slot could spoil what is stored next to the list.
    EXPECT_EQ(invocation.m_Method, Static("Two"));
    EXPECT_EQ(invocation.Arguments().GetIntAt(9), 9);
    // Messages is called without a log type here, so both matches count whatever type they were
    // logged as.
    EXPECT_EQ(CountContaining(log.Messages(), "at most 10"), 2u);
}

TEST_F(ScriptInvocationTests, TrimmingAndChecksFollowTheMethod)
{
    // Three arguments for a method of two fail Check until the surplus one at the end is dropped;
    // 1 and 2 remain, for which Two returns 12.
    ScriptingInvocation three(Static("Two"));
    three.AddInt(1);
    three.AddInt(2);
    three.AddInt(3);
    EXPECT_FALSE(three.Check());
    three.AdjustArgumentsToMatchMethod();
    EXPECT_EQ(three.Arguments().GetCount(), 2);
    EXPECT_TRUE(three.Check());
    EXPECT_EQ(UnboxInt(three.Invoke()), 12);

    ScriptingInvocation few(Static("Sum"));
    few.AddInt(1);
    // Adjusting only shortens a list. One argument for the three parameters of Sum stays one, with
    // nothing filled in for the rest, so the call still has to be refused by Invoke.
    few.AdjustArgumentsToMatchMethod();
    EXPECT_EQ(few.Arguments().GetCount(), 1);
    {
        // Fewer arguments than declared: refused rather than read past the list.
        LogCapture log;
        EXPECT_EQ(few.Invoke(), nullptr);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{"Failed to call function Sum: it takes 3 parameters but 1 were given"});
    }

    MonoObject* texture = scripting_object_new(GetBuiltinMonoClass("Texture"));
    MonoObject* renderTexture = scripting_object_new(GetBuiltinMonoClass("RenderTexture"));
    // An int, a float and an object travel in one call, two of them by address and one as a
    // reference; a mix-up of the forms would not give 103.
    ScriptingInvocation sum(Static("Sum"));
    sum.AddInt(1);
    sum.AddFloat(2.0f);
    sum.AddObject(renderTexture);
    EXPECT_TRUE(sum.Check());
    EXPECT_EQ(UnboxInt(sum.Invoke()), 103);

    const ScriptingMethodMono count = Static("Count");
    // The object's class is compared with the parameter's: a plain Texture does not fit Count.
    ScriptingArguments wrongClass;
    wrongClass.AddObject(texture);
    EXPECT_FALSE(wrongClass.CheckArgumentsAgainstMethod(count));
    // A null reference has no class to compare and is a valid value for an object parameter, so it
    // passes.
    ScriptingArguments nullObject;
    nullObject.AddObject(nullptr);
    EXPECT_TRUE(nullObject.CheckArgumentsAgainstMethod(count));
}

TEST_F(ScriptInvocationTests, CheckNamesTheMisfitsOfMethodAndTarget)
{
    MonoObject* target = scripting_object_new(ScriptComponentTest::Class("Empty"));
    // The lookup takes instance methods with exactly 0 parameters, the opposite of the filter in
    // Static.
    const ScriptingMethodMono instance =
        FindScriptingMethod(ScriptComponentTest::Class("Empty"), "Nothing", 0, kScriptingInstanceMethodsOnly);
    struct Case
    {
        ScriptingMethodMono method;
        MonoObject* object;
        bool passes;
        Strings errors;
    };
    // The first three rows each break one rule: there must be a method, an instance method needs
    // an object, and a static method must not have one. The last row keeps all of them and logs
    // nothing.
    const Case cases[] = {
        {ScriptingMethodMono(), nullptr, false, {"Failed to call function because it was null"}},
        {instance, nullptr, false, {"Failed to call instance function Nothing because the no object was provided"}},
        {Static("ReturnTrue"), target, false, {"Failed to call static function ReturnTrue because an object was provided"}},
        {instance, target, true, {}},
    };
    for (const Case& test : cases)
    {
        LogCapture log;
        ScriptingInvocationBase invocation(test.method);
        // The target is set after construction because this constructor takes just the method; in
        // the null rows the assignment leaves the invocation without one.
        invocation.object = test.object;
        EXPECT_EQ(invocation.Check(), test.passes);
        // The whole list is compared, so a second error for the same misfit would fail the test as
        // well.
        EXPECT_EQ(log.Messages(LogType_Error), test.errors);
    }
}

// An exception is reported in three ways: through the out parameter, in the invocation's own
// field, and in the log unless logException is off.
TEST_F(ScriptInvocationTests, ExceptionsAreKeptLoggedOnceAndInvokeBoolIsFalse)
{
    {
        LogCapture log;
        ScriptingInvocation throws(Static("Throws"));
        MonoObject* exception = nullptr;
        EXPECT_FALSE(throws.InvokeBool(&exception));
        EXPECT_NE(exception, nullptr);
        EXPECT_EQ(throws.exception, exception);
        const Strings logged = log.Messages(LogType_Exception);
        // The size has to be asserted, not just expected, since the next line indexes the first
        // message.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("thrown on purpose"), std::string::npos);
    }
    {
        LogCapture log;
        ScriptingInvocation quiet(Static("Throws"));
        // Switching off the log does not hide the failure: the exception is still kept in the
        // field, and that is where a quiet caller has to look.
        quiet.logException = false;
        EXPECT_EQ(quiet.Invoke(), nullptr);
        EXPECT_NE(quiet.exception, nullptr);
        EXPECT_TRUE(log.Messages().empty());
    }
    MonoObject* none = nullptr;
    // ReturnFalse and Throws both make InvokeBool return false, so the result alone does not tell
    // an answer from a failure; the exception does.
    ScriptingInvocation no(Static("ReturnFalse"));
    EXPECT_FALSE(no.InvokeBool(&none));
    ScriptingInvocation yes(Static("ReturnTrue"));
    EXPECT_TRUE(yes.InvokeBool(&none));
}

TEST_F(ScriptInvocationTests, OneWrapperPerObjectAndNoneForScriptComponents)
{
    // On a 64-bit Mono the object header is two pointers, 16 bytes. The four-byte instance ID
    // follows at 16, and the pointer after it is aligned to eight, which puts it at 24 rather than
    // 20.
    EXPECT_EQ(GetScriptingObjectLayout().instanceIDOffset, 16);
    EXPECT_EQ(GetScriptingObjectLayout().cachedPtrOffset, 24);
    Velka::GameObject* go = Make("wrapped");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(go);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(go), wrapper);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), go->GetInstanceID());
    // The wrapper stores the address as an Object pointer, so the game object is cast to that base
    // before the comparison.
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), static_cast<Object*>(go));
    // Zero means no handle, so a nonzero one shows that the native object now refers to its
    // wrapper through the garbage collector.
    EXPECT_NE(go->GetGCHandle(), 0u);

    // A script component's wrapper is its instance; one without stays null.
    MonoBehaviour* recorder = ScriptComponentTest::AddScript(*go, "Recorder");
    EXPECT_EQ(Scripting::ScriptingWrapperFor(recorder), recorder->GetInstance());
    // Produced directly, this behaviour has no script and so no instance. Asking for its wrapper
    // must not make one up. Make did not create it either, so the test destroys it by hand.
    MonoBehaviour* empty = static_cast<MonoBehaviour*>(Object::Produce(CLASS_ID(MonoBehaviour), 0, kMemBaseObject, kObjectCreationLocked));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(empty), nullptr);
    DestroyObjectHighLevel(empty, false);

    // The managed wrapper outlives the native object. Destruction has to clear its pointer and its
    // ID, or managed code could reach freed memory through it.
    DestroyObjectHighLevel(go, false);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), 0);
}

// Both threads offer a fresh managed object for the same game object. One offer is connected, and
// both calls must return that one, so the losing thread drops its own.
TEST_F(ScriptInvocationTests, TwoThreadsRacingForOneWrapperGetTheSameOne)
{
    // A single round may happen to run one thread after the other; repeating with a new object
    // gives the race more chances to occur.
    for (int round = 0; round < 20; ++round)
    {
        Velka::GameObject* go = Make("raced");
        // Each thread counts itself in and spins until the count is 2, so both reach the connect
        // call at nearly the same moment, with the slower attaching already behind them.
        std::atomic<int> ready{0};
        // Each thread writes its own element, and the elements are read after both joins, so the
        // array needs no lock.
        MonoObject* results[2] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                // A thread has to be attached to the runtime before it may allocate managed
                // objects, and it is detached again before it ends.
                ScriptingThreadAttach();
                ready.fetch_add(1);
                while (ready.load() < 2)
                {
                }
                results[i] = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(GetBuiltinMonoClass("GameObject")), go);
                ScriptingThreadDetach();
            });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(results[0], nullptr);
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(go->GetCachedScriptingObject(), results[0]);
    }
}

TEST_F(ScriptInvocationTests, ScriptableObjectsByTypeByNameAndByNew)
{
    // ByName needs a script object to find, so Settings gets one before the table runs.
    CreateMonoScriptForClass(ScriptComponentTest::Class("Settings"));
    struct Case
    {
        const char* method;
        const char* name;
        bool made;
        Strings journal;
        Strings warnings;
        Strings errors;
    };
    // ByNew also yields a working object with the same two callbacks; what sets it apart is the
    // warning. The two failing rows run no callbacks at all.
    const Case cases[] = {
        {"ByType", nullptr, true, {"Settings:Awake", "Settings:OnEnable"}, {}, {}},
        {"ByName", "Settings", true, {"Settings:Awake", "Settings:OnEnable"}, {}, {}},
        {"ByName",
         "NoSuchScript",
         false,
         {},
         {},
         {"Instance of NoSuchScript couldn't be created because there is no script with that name."}},
        {"ByName",
         "Recorder",
         false,
         {},
         {},
         {"Instance of Recorder couldn't be created. The the script class needs to derive from ScriptableObject."}},
        {"ByNew",
         nullptr,
         true,
         {"Settings:Awake", "Settings:OnEnable"},
         {"Callbacks.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."},
         {}},
    };
    // With a script registered for Recorder, its row fails on the base class and not on a missing
    // name; NoSuchScript has none and takes the other error.
    CreateMonoScriptForClass(ScriptComponentTest::Class("Recorder"));
    for (const Case& test : cases)
    {
        LogCapture log;
        ScriptingInvocation invocation(
            FindScriptingMethod(ScriptComponentTest::Class("Calls"), test.method, -1, kScriptingStaticMethodsOnly));
        // ByName is the one method here with a parameter. An argument for the others would not
        // match their count.
        if (test.name)
            invocation.AddString(test.name);
        MonoObject* made = invocation.Invoke();
        EXPECT_EQ(made != nullptr, test.made) << test.method;
        EXPECT_EQ(ScriptComponentTest::Journal(log), test.journal) << test.method;
        EXPECT_EQ(log.Messages(LogType_Warning), test.warnings) << test.method;
        EXPECT_EQ(log.Messages(LogType_Error), test.errors) << test.method;
        if (made == nullptr)
            continue;
        // The untyped pointer was stored from an Object, so it is cast back to exactly that type.
        Object* native = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(made));
        ASSERT_NE(native, nullptr);
        EXPECT_NE(Scripting::GetInstanceIDFromScriptingWrapper(made), 0);
        EXPECT_EQ(native->GetCachedScriptingObject(), made);
        ScriptingInvocation value(Static("SettingsValue"));
        value.AddObject(made);
        EXPECT_EQ(UnboxInt(value.Invoke()), 7);
        // No game object owns a ScriptableObject and m_Made does not list it, so each one is
        // destroyed here.
        DestroyObjectHighLevel(native, false);
    }
}

TEST_F(ScriptInvocationTests, DestroyDisablesOneLevelAtOnceAndDestroysWhenDue)
{
    Velka::GameObject* parent = Make("parent");
    Velka::GameObject* child = Make("child");
    Velka::GameObject* grandchild = Make("grandchild");
    // The three form a chain, parent over child over grandchild, to tell direct children from
    // deeper ones.
    child->QueryComponent<Transform>()->SetParentInternal(parent->QueryComponent<Transform>());
    grandchild->QueryComponent<Transform>()->SetParentInternal(child->QueryComponent<Transform>());
    MonoBehaviour* behaviours[3] = {ScriptComponentTest::AddScript(*parent, "Empty"), ScriptComponentTest::AddScript(*child, "Empty"),
                                    ScriptComponentTest::AddScript(*grandchild, "Empty")};
    // The IDs are taken while the objects exist, because the pointers must not be used after the
    // frame below.
    const int ids[3] = {parent->GetInstanceID(), child->GetInstanceID(), grandchild->GetInstanceID()};

    // With a delay of 2 nothing changes at the time of the call, not even the enabled state.
    ScriptingInvocation later(Static("Destroy"));
    later.AddObject(Scripting::ScriptingWrapperFor(parent));
    later.AddFloat(2.0f);
    later.Invoke();
    EXPECT_TRUE(behaviours[0]->GetEnabled());

    // With a delay of 0 the scripts on the object and on its direct child are disabled during the
    // call, while the grandchild's stays enabled. The objects themselves go in the next frame, all
    // three together.
    ScriptingInvocation now(Static("Destroy"));
    now.AddObject(Scripting::ScriptingWrapperFor(parent));
    now.AddFloat(0.0f);
    now.Invoke();
    EXPECT_FALSE(behaviours[0]->GetEnabled());
    EXPECT_FALSE(behaviours[1]->GetEnabled());
    EXPECT_TRUE(behaviours[2]->GetEnabled());
    ScriptComponentTest::Frame();
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(ScriptInvocationTests, FindObjectsOfTypeReturnsOnlyThatScriptClass)
{
    // Scenes other tests of the process loaded may still hold behaviours.
    const int recorders = UnboxInt(ScriptingInvocation(Static("FindRecorders")).Invoke());
    // Both counts are taken before anything is added, and the checks below compare against them.
    const int behaviours = UnboxInt(ScriptingInvocation(Static("FindBehaviours")).Invoke());
    ScriptComponentTest::AddScript(*Make("one"), "Recorder");
    ScriptComponentTest::AddScript(*Make("two"), "Recorder");
    ScriptComponentTest::AddScript(*Make("three"), "Empty");
    Velka::GameObject* sleeping = Make("sleeping");
    ScriptComponentTest::AddScript(*sleeping, "Recorder");
    sleeping->SetSelfActive(false);
    // Recorder sits on one, two and sleeping, but sleeping is inactive and not found, which leaves
    // 2. The search for behaviours adds the Empty on three and so gives 3.
    EXPECT_EQ(UnboxInt(ScriptingInvocation(Static("FindRecorders")).Invoke()), recorders + 2);
    EXPECT_EQ(UnboxInt(ScriptingInvocation(Static("FindBehaviours")).Invoke()), behaviours + 3);
}

TEST_F(ScriptInvocationTests, UnloadAssetRefusesSceneObjects)
{
    Velka::GameObject* go = Make("kept");
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "Empty");
    // A game object and a script component are both tried, since both belong to the scene and
    // neither may be unloaded as an asset.
    MonoObject* targets[] = {Scripting::ScriptingWrapperFor(go), behaviour->GetInstance()};
    for (MonoObject* target : targets)
    {
        LogCapture log;
        ScriptingInvocation unload(Static("UnloadAsset"));
        unload.AddObject(target);
        unload.Invoke();
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        // A pointer that is still set shows that the refusal came before anything was destroyed.
        EXPECT_NE(Scripting::GetCachedPtrFromScriptingWrapper(target), nullptr);
    }
    EXPECT_EQ(Object::IDToPointer(go->GetInstanceID()), go);
}
}
