// VelkaEngine.Shader on the real runtime: global keywords switched in the
// default pass context, property numbers from the name registry, and Find
// through the script mapper.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

TEST(ShaderBindings, ScriptsSwitchGlobalKeywordsAndReadPropertyNumbers)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The name registry belongs to the whole process, so the test remembers whether it was the one
    // to set it up. Only then does the end take it down again; a registry that was already there
    // stays for whoever made it.
    const bool madeRegistry = !Corvex::PropertyNamesInitialized();
    Corvex::InitializePropertyNames();

    void* toggle[] = {scripting_string_new("FOG_EXP2")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ShaderProbe", "ToggleKeyword", toggle), "off|on|off");

    void* enable[] = {scripting_string_new("SCRIPT_KEYWORD_\xc3\xa9")}; // UTF-8 reaches the map as it is
    MonoTestRuntime::CallStatic("ShaderProbe", "EnableKeyword", enable);
    // GetOrCreateIndex also answers for a name nobody has used, so the number alone proves
    // nothing. The IsEnabled check below shows that the script's call reached this very entry,
    // under the same UTF-8 bytes.
    const int index = ShaderKeywordMap::GetOrCreateIndex("SCRIPT_KEYWORD_\xc3\xa9");
    EXPECT_GE(index, 31);
    EXPECT_TRUE(GetDefaultPassContext().keywords.IsEnabled(index));
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(22));
    GetDefaultPassContext().keywords.Disable(index);

    void* names[] = {scripting_string_new("_ScriptColor"), scripting_string_new("_Time")};
    // The third field repeats the first name's number: asking again for a name must give the
    // number it already has.
    const int color = Corvex::PropertyNameToIndex("_ScriptColor");
    const int time = Corvex::PropertyNameToIndex("_Time");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ShaderProbe", "PropertyNumbers", names),
              std::to_string(color) + "|" + std::to_string(time) + "|" + std::to_string(color));
    EXPECT_GE(color, 0);
    // The shift leaves the top two bits, and 1 means they are 01, so the number lies between
    // 0x40000000 and 0x7FFFFFFF. The cast keeps the shift unsigned.
    EXPECT_TRUE(static_cast<uint32_t>(time) >> 30 == 1u) << "a built-in vector";

    gDefaultPassContext.Destroy(&gDefaultPassContext);
    ShaderKeywordMap::Cleanup();
    if (madeRegistry)
        Corvex::CleanupPropertyNames();
}

TEST(ShaderBindings, FindAnswersTheMappersShaderByNameOrOldNameAndNullOtherwise)
{
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    // The classes registered under 48 and 94 in these tests are stand-ins,
    // so the shader and the mapper are made directly.
    auto* shader =
        static_cast<Shader*>(Object::AllocateAndAssignInstanceID(ObjectProducer<Shader>::Produce(kMemBaseObject, kObjectCreationLocked)));
    shader->SetName("Legacy Shaders/Diffuse");
    auto* mapper = static_cast<ScriptMapper*>(
        Object::AllocateAndAssignInstanceID(ObjectProducer<ScriptMapper>::Produce(kMemBaseObject, kObjectCreationLocked)));
    mapper->AddShader(*shader);
    // The manager that stood in slot 4 is put back before the mapper is deleted, so the slot never
    // points at a destroyed object.
    Object* saved = GetManagerPtrFromContext(4);
    SetManagerPtrInContext(4, mapper);

    struct Case
    {
        const char* name;
        const char* found;
    };
    // "Diffuse" is the old name and answers the shader's full present name. "diffuse" differs only
    // in its first letter and finds nothing, so case counts.
    for (const Case& c : {Case{"Legacy Shaders/Diffuse", "Legacy Shaders/Diffuse"}, Case{"Diffuse", "Legacy Shaders/Diffuse"},
                          Case{"diffuse", "null"}, Case{"Unknown/Shader", "null"}})
    {
        void* arguments[] = {scripting_string_new(c.name)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ShaderProbe", "Find", arguments), c.found) << c.name;
    }
    // One null element, not a null array: Find still gets its one argument, a null string.
    void* none[] = {nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ShaderProbe", "Find", none), "null");

    SetManagerPtrInContext(4, saved);
    DeleteObjectUnlocked(mapper);
    DestroyObjectHighLevel(shader, true);
}
