// The parameter count an invocation is checked against, whichever way its
// method was found: looked up by name (which notes the count), taken from a
// class's method list, or a bare method pair that carries no count. Too few
// arguments are refused with the same error; enough arguments call through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

class ScriptInvocationCountTests : public ScriptComponentFixture
{
};

ScriptingMethodMono FromMethodList(MonoClass* klass, const char* name)
{
    std::vector<ScriptingMethodMono> methods;
    scripting_class_get_methods(klass, methods);
    for (const ScriptingMethodMono& method : methods)
        if (std::string(scripting_method_get_name(method)) == name)
            return method;
    return ScriptingMethodMono();
}

TEST_F(ScriptInvocationCountTests, TooFewArgumentsAreRefusedHoweverTheMethodWasFound)
{
    MonoClass* calls = ScriptComponentTest::Class("Calls");
    const ScriptingMethodMono found = FindScriptingMethod(calls, "Two", 2, kScriptingStaticMethodsOnly);
    ASSERT_FALSE(found.IsNull());
    struct Source
    {
        const char* what;
        ScriptingMethodMono method;
    } sources[] = {
        {"by name", found},
        {"from the method list", FromMethodList(calls, "Two")},
        {"bare pair", ScriptingMethodMono{found.method, false}},
        {"by assembly and class", scripting_method_from_name("Assembly-CSharp", "Callbacks", "Calls", "Two")},
    };
    for (const Source& source : sources)
    {
        SCOPED_TRACE(source.what);
        ASSERT_EQ(source.method, found);
        for (int given = 0; given <= 2; ++given)
        {
            LogCapture log;
            ScriptingInvocation invocation(source.method);
            for (int i = 0; i < given; ++i)
                invocation.AddInt(i + 1);
            MonoObject* result = invocation.Invoke();
            if (given < 2)
            {
                EXPECT_EQ(result, nullptr);
                EXPECT_EQ(log.Messages(LogType_Error),
                          Strings{"Failed to call function Two: it takes 2 parameters but " + std::to_string(given) + " were given"});
            }
            else
            {
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(*static_cast<int*>(monoapi::mono_object_unbox(result)), 12);
                EXPECT_TRUE(log.Messages(LogType_Error).empty());
            }
        }
        // The base invocation passes no arguments at all.
        LogCapture log;
        ScriptingInvocationBase bare(source.method);
        EXPECT_EQ(bare.Invoke(), nullptr);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{"Failed to call function Two: it takes 2 parameters but 0 were given"});
    }
}
}
