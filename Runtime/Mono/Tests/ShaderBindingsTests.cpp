// VelkaEngine.Shader on the real runtime: global keywords switched in the
// default pass context and property numbers from the name registry.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

TEST(ShaderBindings, ScriptsSwitchGlobalKeywordsAndReadPropertyNumbers)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    const bool madeRegistry = !Corvex::PropertyNamesInitialized();
    Corvex::InitializePropertyNames();

    void* toggle[] = {scripting_string_new("FOG_EXP2")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ShaderProbe", "ToggleKeyword", toggle), "off|on|off");

    void* enable[] = {scripting_string_new("SCRIPT_KEYWORD_\xc3\xa9")}; // UTF-8 reaches the map as it is
    MonoTestRuntime::CallStatic("ShaderProbe", "EnableKeyword", enable);
    const int index = ShaderKeywordMap::GetOrCreateIndex("SCRIPT_KEYWORD_\xc3\xa9");
    EXPECT_GE(index, 31);
    EXPECT_TRUE(GetDefaultPassContext().keywords.IsEnabled(index));
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(22));
    GetDefaultPassContext().keywords.Disable(index);

    void* names[] = {scripting_string_new("_ScriptColor"), scripting_string_new("_Time")};
    const int color = Corvex::PropertyNameToIndex("_ScriptColor");
    const int time = Corvex::PropertyNameToIndex("_Time");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ShaderProbe", "PropertyNumbers", names),
              std::to_string(color) + "|" + std::to_string(time) + "|" + std::to_string(color));
    EXPECT_GE(color, 0);
    EXPECT_TRUE(static_cast<uint32_t>(time) >> 30 == 1u) << "a built-in vector";

    gDefaultPassContext.Destroy(&gDefaultPassContext);
    ShaderKeywordMap::Cleanup();
    if (madeRegistry)
        Corvex::CleanupPropertyNames();
}
