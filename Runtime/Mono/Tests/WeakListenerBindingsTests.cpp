// A script event's persistent listeners through VelkaEngine.WeakListenerBindings
// on the real runtime: each listener runs, one that throws is logged and the
// rest go on, a null target calls nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "TestSupport/LogCapture.h"

TEST(WeakListenerBindings, EveryListenerRunsAndAThrowingOneIsLogged)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    LogCapture log;
    bool nullTarget = false;
    void* arguments[] = {&nullTarget};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("WeakListenerProbe", "Run", arguments), "first 7;last 7;");
    const std::vector<std::string> logged = log.Messages(LogType_Exception);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].rfind("Error Invoking VelkaEvent\nSystem.InvalidOperationException: listener 7 failed", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1].rfind("Error Invoking VelkaEvent\nSystem.Reflection.TargetParameterCountException", 0), 0u) << logged[1];

    LogCapture quiet;
    nullTarget = true;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("WeakListenerProbe", "Run", arguments), "");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("WeakListenerProbe", "RunOverValues", nullptr), "ok");
    EXPECT_TRUE(quiet.Messages().empty());
}
