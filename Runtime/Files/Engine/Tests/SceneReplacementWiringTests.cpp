// The clean-up after a single load with the answers of the libraries below
// it wired in: the log forgets what it logged once, and the scripting
// runtime runs a full collection.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Engine/SceneReplacement.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"

namespace
{
constexpr const char kOnceMessage[] = "a message the scene replacement test logs once";
int s_OnceMessagesSeen = 0;

bool CountOnceMessage(LogType, const char* format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    if (std::strstr(text, kOnceMessage) != nullptr)
        ++s_OnceMessagesSeen;
    return true;
}

// Full collections so far: GC.CollectionCount of the oldest generation.
int FullCollections()
{
    MonoClass* gc = monoapi::mono_class_from_name(monoapi::mono_get_corlib(), "System", "GC");
    MonoMethod* count = gc != nullptr ? monoapi::mono_class_get_method_from_name(gc, "CollectionCount", 1) : nullptr;
    EXPECT_NE(count, nullptr);
    if (count == nullptr)
        return -1;
    int generation = monoapi::mono_gc_max_generation();
    void* arguments[] = {&generation};
    MonoObject* thrown = nullptr;
    MonoObject* result = monoapi::mono_runtime_invoke(count, nullptr, arguments, &thrown);
    EXPECT_EQ(thrown, nullptr);
    return result != nullptr && thrown == nullptr ? *static_cast<int*>(monoapi::mono_object_unbox(result)) : -1;
}
} // namespace

TEST(SceneReplacementWiring, TheCleanUpAfterASingleLoadForgetsMessagesLoggedOnceAndCollectsInFull)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("SceneReplacementWiring.TheCleanUpAfterASingleLoadForgetsMessagesLoggedOnceAndCollectsInFull");
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The set of messages logged once exists from start-up on.
    RunInitCallbacks();
    InstallHookRows(SceneReplacementHookRows());
    AddLogCallback(&CountOnceMessage);

    DebugStringToFileOnce(kOnceMessage, kLog, 0);
    DebugStringToFileOnce(kOnceMessage, kLog, 0);
    ASSERT_EQ(s_OnceMessagesSeen, 1);
    const int collectionsBefore = FullCollections();
    ASSERT_GE(collectionsBefore, 0);

    PostLoadSceneCleanup();

    EXPECT_GT(FullCollections(), collectionsBefore);
    DebugStringToFileOnce(kOnceMessage, kLog, 0);
    EXPECT_EQ(s_OnceMessagesSeen, 2);

    RemoveLogCallback(&CountOnceMessage);
    UninstallHookRows(SceneReplacementHookRows());
    EXPECT_EQ(GetEngineDataHooks().clearLoggedOnceMessages, nullptr);
    EXPECT_EQ(GetEngineDataHooks().collectScriptingGarbage, nullptr);
    FinishNewTestProcess();
}
