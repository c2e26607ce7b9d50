// Fonts, TextMesh and TextGenerator from scripts on the real runtime: the
// values scripts read and set, the list outputs, the exceptions, and the
// font's textureRebuilt event. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Text/TextMesh.h"

namespace
{
MonoObject* WrapperOf(Object& object, const char* className)
{
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr);
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

std::string Call(const char* probe, MonoObject* argument)
{
    void* arguments[] = {argument};
    return MonoTestRuntime::CallStaticString("TextProbe", probe, arguments);
}
} // namespace

TEST_F(TextMeshCacheTest, ScriptsReachFontsTextMeshesAndTheTextGenerator)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextMeshCacheTest.ScriptsReachFontsTextMeshesAndTheTextGenerator");
    AddInternalCallRegistration(&RegisterTextInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    m_Font->SetAscent(12.9f);
    MonoObject* font = WrapperOf(*m_Font, "Font");
    ASSERT_NE(font, nullptr);
    // The ascent and line height are truncated.
    EXPECT_EQ(Call("FontValues", font), "12|12|10|False|True|False|3");

    EXPECT_EQ(Call("Generator", font), "0|0|0"        // counts before any populate
                                       "|True|12|3|1" // "ab": three quads with the end's, a caret more than characters
                                       "|-50,25"      // anchor 0, pivot (0.5, 0.5) in 100 x 50, y negated after
                                       "|12,100"      // the list's own array was large enough and stays
                                       "|1,12"        // a new array for a list too short
                                       "|3"           //
                                       "|The results list cannot be null"
                                       "|False,0"                  // no font: invalid
                                       "|NullReferenceException"); // disposed

    // The event reaches what scripts added, once per rebuild.
    MonoObject* listener = nullptr;
    MonoTestRuntime::CallStatic("TextProbe", "ListenForRebuilds", nullptr, &listener);
    EXPECT_EQ(listener, nullptr);
    InvokeManagedFontTextureRebuilt(*m_Font);
    InvokeManagedFontTextureRebuilt(*m_Font);
    EXPECT_EQ(Call("Rebuilt", nullptr), "2");
    FinishNewTestProcess();
}
