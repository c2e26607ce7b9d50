#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoStandIns.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestRuntime.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
std::string Line(const char* format, const std::string& value)
{
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), format, value.c_str());
    return buffer;
}
}

// The whole life of the runtime: start from a data folder, call C# in the
// engine and script assemblies, catch an internal call's exception in C#, stop.
TEST(MonoRuntimeLife, StartsCallsCatchesAndStopsInAProcessOfItsOwn)
{
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("MonoRuntimeLife.StartsCallsCatchesAndStopsInAProcessOfItsOwn").exitStatus,
                  kNewTestProcessPassed);
        return;
    }
    const std::string data = MonoTestRuntime::DataFolder();
    std::string console;
    {
        ConsoleCapture capture;
        const bool started = MonoTestRuntime::Start();
        console = capture.Finish();
        ASSERT_TRUE(started);
    }
    // The path lines: index 0 the "Managed" folder, 1 the "Mono" folder.
    EXPECT_NE(console.find(Line("Mono path[0] = '%s'\n", MonoManagedFolder(data)) +
                           Line("Mono path[1] = '%s'\n", MonoFolder(data)) +
                           Line("Mono config path = '%s'\n", MonoConfigFolder(data))),
              std::string::npos)
        << console;
    EXPECT_TRUE(IsMonoRuntimeLoaded());

    int value = 21;
    void* arguments[] = {&value};
    MonoObject* boxed = MonoTestRuntime::CallStatic("Calls", "Twice", arguments);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int*>(monoapi::mono_object_unbox(boxed)), 42);

    int kind = 6;
    void* raise[] = {&kind, scripting_string_new("from native code")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RaiseProbe", "Catch", raise),
              "VelkaEngine.VelkaException|from native code");

    MonoTestRuntime::Stop();
    EXPECT_FALSE(IsMonoRuntimeLoaded());
    EXPECT_EQ(monoapi::mono_jit_init_version, nullptr);
    EXPECT_EQ(monoapi::g_free, nullptr);
    EXPECT_EQ(GetMonoEntrySource("mono_domain_get"), kMonoEntryUnbound);
    FinishNewTestProcess();
}

TEST(MonoRootDomain, SetUpLeavesTheDocumentedStateBehind)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    const MonoStandInStore& store = GetMonoStandInStore();
    EXPECT_EQ(store.unhandledExceptionPolicy, 0);
    EXPECT_EQ(store.embeddingHostName, "Velka");
    EXPECT_EQ(store.findPluginCallback, &FindPluginCallback);
    EXPECT_NE(monoapi::mono_get_root_domain(), nullptr);
    EXPECT_EQ(monoapi::mono_domain_get(), monoapi::mono_get_root_domain());
    // The main thread is the runtime's main thread and has a current thread.
    EXPECT_NE(monoapi::mono_thread_current(), nullptr);

    // Every name the stock runtime exports comes from it; only the 38 it
    // lacks are ours.
    int fromLibrary = 0;
    int fromStandIn = 0;
#define VELKA_MONO_FUNCTION(standIn, ret, name, params)                               \
    {                                                                                 \
        const MonoEntrySource source = GetMonoEntrySource(#name);                     \
        EXPECT_EQ(source, standIn ? kMonoEntryFromStandIn : kMonoEntryFromLibrary) << #name; \
        (source == kMonoEntryFromLibrary ? fromLibrary : fromStandIn) += 1;           \
    }
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
    EXPECT_EQ(fromLibrary, 173);
    EXPECT_EQ(fromStandIn, 38);
}

TEST(MonoRootDomain, ArgumentsReachTheRuntimeWholeAndAsUTF8)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    std::string expected;
    for (const char* argument : MonoTestRuntime::kArguments)
        expected += (expected.empty() ? "" : "|") + std::string(argument);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Calls", "Arguments", nullptr), expected);
}

TEST(MonoRootDomain, DebugLogWritesOnePlainEntry)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    LogCapture log;
    void* arguments[] = {scripting_string_new("hello from C#")};
    MonoTestRuntime::CallStatic("Calls", "Log", arguments);
    void* none[] = {nullptr};
    MonoTestRuntime::CallStatic("Calls", "Log", none);
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"hello from C#", "Null"}));
}
