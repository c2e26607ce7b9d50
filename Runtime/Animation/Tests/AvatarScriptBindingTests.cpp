// Avatars from scripts on the real runtime: a generic avatar built from a
// hierarchy answers its queries, a failed build still gives an (invalid)
// avatar and logs why, and a missing game object raises.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

TEST(AvatarScriptBinding, AScriptBuildsAGenericAvatarAndAMissingRootRaises)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AvatarScriptBinding.AScriptBuildsAGenericAvatarAndAMissingRootRaises");
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    // The test game fills the class IDs it does not use with stand-ins; the
    // avatar's record gets the real class's factory and size.
    Object::RTTI* avatarClass = Object::ClassIDToRTTI(CLASS_ID(Avatar));
    ASSERT_NE(avatarClass, nullptr);
    avatarClass->factory = &Avatar::PRODUCE;
    avatarClass->size = int(sizeof(Avatar));
    RegisterAnimationModuleInternalCalls();
    Velka::GameObject* top = ScriptComponentTest::NewGameObject("Top");
    Velka::GameObject* arm = ScriptComponentTest::NewGameObject("Arm");
    arm->QueryComponentTransform()->SetParent(top->QueryComponentTransform());

    LogCapture log;
    MonoString* armName = scripting_string_new("Arm");
    void* generic[] = {Scripting::ScriptingWrapperFor(top), armName};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AvatarProbe", "BuildGeneric", generic), "True|False");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});

    MonoString* missing = scripting_string_new("Nowhere");
    void* failing[] = {Scripting::ScriptingWrapperFor(top), missing};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AvatarProbe", "BuildGeneric", failing), "False|False");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"AvatarBuilder 'Top': Cannot find root motion transform 'Nowhere'"});

    EXPECT_EQ(MonoTestRuntime::CallStaticString("AvatarProbe", "BuildWithoutGameObject", nullptr), "go is null");
    FinishNewTestProcess();
}
