// VelkaEngine.MaterialPropertyBlock on the real runtime: what scripts set
// is what the native block holds, unset names read as defaults, missing
// textures are refused, and a released block raises. The test runs in a
// process of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/ImmediateDrawingBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
std::vector<std::string> PropertyBlockRows(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

Texture2D* NewBlockTexture()
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    EXPECT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

MonoObject* WrapBlockTexture(Object& object)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Texture2D");
    EXPECT_NE(klass, nullptr);
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}
} // namespace

TEST(PropertyBlockBindings, ScriptsFillReadClearAndReleaseBlocks)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("PropertyBlockBindings.ScriptsFillReadClearAndReleaseBlocks");
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    Corvex::InitializePropertyNames();
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
    Object::CallInitializeClass();
    ASSERT_TRUE(MonoTestRuntime::Start());
    Texture2D* texture = NewBlockTexture();
    Texture2D* destroyed = NewBlockTexture();
    void* arguments[] = {WrapBlockTexture(*texture), WrapBlockTexture(*destroyed)};
    DestroySingleObject(destroyed);
    {
        LogCapture log;
        // Rows: an empty block's defaults; set values read back (a second
        // set replaces); missing textures refused; a texture; adds, the
        // first of a name winning.
        EXPECT_EQ(PropertyBlockRows(MonoTestRuntime::CallStaticString("PropertyBlockProbe", "Fill", arguments)),
                  (std::vector<std::string>{"True,0,00,1110,True", "False,3.5,2,5", "True", "True", "1,6,7"}));
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Invalid argument for SetTexture()", "Invalid argument for SetTexture()",
                                            "Invalid argument for AddTexture()"}));
        MaterialPropertyBlock* block = GetScriptMaterialPropertyBlock(MonoTestRuntime::CallStatic("PropertyBlockProbe", "Filled", nullptr));
        ASSERT_NE(block, nullptr);
        const float* glow = block->FindFloat(Corvex::FastPropertyName("_Glow"));
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(*glow, 3.5f);
        EXPECT_EQ(block->FindTexture(Corvex::FastPropertyName("_MainTex")), texture->GetTextureID());
        EXPECT_EQ(block->GetPropertiesEnd() - block->GetPropertiesBegin(), 8);
    }
    {
        LogCapture log;
        // A second release finds nothing to drop; the block then raises.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("PropertyBlockProbe", "ClearAndRelease", nullptr),
                  "True,0|NullReferenceException:GetRef|NullReferenceException:GetRef");
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    FinishNewTestProcess();
}
