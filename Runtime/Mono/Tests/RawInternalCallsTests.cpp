// The internal calls registered without the runtime's transition: each
// listed name is an internal method of the engine assembly and goes through
// the raw registration, a runtime without it gets the ordinary one, and the
// calls run from C# while another managed thread keeps collecting.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RawInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// Pairs of the kind of registration and the name, in call order. It is a global because the
// recorders below are installed as plain function pointers, which cannot carry captured state.
std::vector<std::pair<std::string, std::string>> g_RawTestRegistrations;

// Both recorders only note the name and ignore the function, so nothing reaches the runtime while
// they are installed.
void RecordOrdinaryRegistration(const char* name, const void*) { g_RawTestRegistrations.emplace_back("ordinary", name); }
void RecordRawRegistration(const char* name, const void*) { g_RawTestRegistrations.emplace_back("raw", name); }

// Gathers the names from the numbered core slots and from the module class tables. A name found in
// several tables is kept once, which is enough for the membership test it serves.
std::set<std::string> CoreTableNames()
{
    std::set<std::string> names;
    auto addTable = [&](const InternalCallTable& table) {
        for (int i = 0; table.names[i] != nullptr; ++i)
            names.insert(table.names[i]);
    };
    // Slots count from 1, so the last one is kCoreRegistrarCount itself.
    for (int slot = 1; slot <= kCoreRegistrarCount; ++slot)
    {
        int count = 0;
        const InternalCallTable* const* tables = GetCoreInternalCallTables(slot, count);
        for (int i = 0; i < count; ++i)
            addTable(*tables[i]);
    }
    // Unlike the slots, which report a count, this list of tables ends with a null pointer.
    for (const InternalCallTable* const* table = GetScriptingModuleClassTables(); *table != nullptr; ++table)
        addTable(**table);
    return names;
}
} // namespace

TEST(RawInternalCalls, EachListedNameIsAnInternalMethodOfTheEngineAndTheCoreOnesAreRegisteredRaw)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The installed runtime has the raw registration.
    ASSERT_TRUE(AreRawInternalCallsActive());
    const std::set<std::string> core = CoreTableNames();
    constexpr uint32_t kInternalCallFlag = 0x1000;
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_GT(GetRawInternalCallCount(), 0);
    // Valid indices run from 0 to the count less one; the positions just outside at either end
    // give null.
    EXPECT_EQ(GetRawInternalCallName(-1), nullptr);
    EXPECT_EQ(GetRawInternalCallName(GetRawInternalCallCount()), nullptr);
    for (int i = 0; i < GetRawInternalCallCount(); ++i)
    {
        const std::string name = GetRawInternalCallName(i);
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsRawInternalCall(name.c_str()));
        const size_t colons = name.find("::");
        // Searching backwards from the colons finds the last dot before the class name, so dots
        // inside a namespace stay in it. For "VelkaEngine.Random::get_value" the dot is at 11 and
        // the colons at 18: the class is the 18 - 11 - 1 = 6 characters from 12, and the method
        // starts at 20.
        const size_t dot = name.rfind('.', colons);
        ASSERT_NE(colons, std::string::npos);
        ASSERT_NE(dot, std::string::npos);
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), name.substr(0, dot).c_str(),
                                                     name.substr(dot + 1, colons - dot - 1).c_str());
        ASSERT_NE(klass, nullptr);
        // A parameter count of -1 matches the name with any number of parameters.
        MonoMethod* method = monoapi::mono_class_get_method_from_name(klass, name.substr(colons + 2).c_str(), -1);
        ASSERT_NE(method, nullptr);
        uint32_t implementation = 0;
        // The internal-call bit is among the implementation flags, which come back through the
        // second argument; the returned method flags are not needed.
        monoapi::mono_method_get_flags(method, &implementation);
        EXPECT_NE(implementation & kInternalCallFlag, 0u);
        // The module tables register in their own tests' processes.
        if (core.count(name) != 0)
        {
            EXPECT_TRUE(WasRegisteredRaw(i));
        }
    }
    // Near misses are not listed.
    for (const char* name :
         std::initializer_list<const char*>{"VelkaEngine.Transform::INTERNAL_get_position ", "velkaengine.Transform::INTERNAL_get_position",
                                            "VelkaEngine.Transform::INTERNAL_get_positio", "VelkaEngine.SystemInfo::get_processorCount",
                                            "VelkaEngine.AudioSource::set_volume", "", nullptr})
        EXPECT_FALSE(IsRawInternalCall(name)) << (name != nullptr ? name : "null");
}

TEST(RawInternalCalls, ListedNamesGoRawOnlyWhenTheRuntimeHasTheRawRegistration)
{
    // The runtime's own entry points are saved here and put back before the first expectation, so
    // later registrations do not reach the recorders.
    const auto ordinary = monoapi::mono_add_internal_call;
    const auto raw = monoapi::mono_dangerous_add_raw_internal_call;
    g_RawTestRegistrations.clear();
    monoapi::mono_add_internal_call = &RecordOrdinaryRegistration;
    monoapi::mono_dangerous_add_raw_internal_call = &RecordRawRegistration;
    const char* const listed = "VelkaEngine.Random::get_value";
    const char* const unlisted = "VelkaEngine.Random::INTERNAL_get_onUnitSphere";
    RegisterInternalCall(listed, &SharedInternalCall::ReturnZeroFloat);
    RegisterInternalCall(unlisted, &SharedInternalCall::DoNothing);
    // A runtime without the raw registration.
    monoapi::mono_dangerous_add_raw_internal_call = nullptr;
    // Read while the raw entry point is still null; after the restore below the answer would
    // describe the real runtime again.
    const bool activeWithout = AreRawInternalCallsActive();
    RegisterInternalCall(listed, &SharedInternalCall::ReturnZeroFloat);
    monoapi::mono_add_internal_call = ordinary;
    monoapi::mono_dangerous_add_raw_internal_call = raw;

    EXPECT_FALSE(activeWithout);
    using Row = std::pair<std::string, std::string>;
    // The listed name appears twice: raw while that entry point exists, then ordinary once it is
    // null. The unlisted name goes the ordinary way even with the raw one available.
    EXPECT_EQ(g_RawTestRegistrations, (std::vector<Row>{{"raw", listed}, {"ordinary", unlisted}, {"ordinary", listed}}));
}

class RawInternalCallThreads : public ScriptComponentFixture
{
};

// Position, component queries that make wrappers, raising, Random and Time
// from C#, while a second managed thread forces collections (counted rounds
// and collections, with a deadline).
TEST_F(RawInternalCallThreads, ScriptCallsRunWhileAnotherThreadCollects)
{
    // Without the raw registration the script would run over ordinary calls, and the test would
    // pass without touching what it is meant to exercise.
    ASSERT_TRUE(AreRawInternalCallsActive());
    Velka::GameObject* target = ScriptComponentTest::NewGameObject("raw target");
    m_Made.push_back(target->GetInstanceID());
    MonoClass* driver = GetMonoManager().GetMonoClass("Driver", "RawCalls");
    ASSERT_NE(driver, nullptr);
    // The 2 is the parameter count of the static method, so the arguments added below must stay
    // two and in this order: the object, then the string.
    const ScriptingMethodMono method = FindScriptingMethod(driver, "CallWhileCollecting", 2, kScriptingStaticMethodsOnly);
    ASSERT_FALSE(method.IsNull());
    MonoTestRuntime::WaitForTheFinalizerThread();
    ScriptingInvocation invocation(method);
    invocation.AddObject(Scripting::ScriptingWrapperFor(target));
    invocation.AddString("");
    MonoObject* exception = nullptr;
    MonoObject* answer = invocation.Invoke(&exception);
    // Checked before the answer is used, since a script that raised has no result to read.
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(answer, nullptr);
    // The driver returns a managed string, which is why the object may be cast. Any other text
    // fails the comparison and is printed with it.
    EXPECT_EQ(std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(answer)).c_str()), "ok");
}
