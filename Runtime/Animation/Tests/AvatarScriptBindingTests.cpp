// Avatars from scripts on the real runtime: a generic avatar built from a
// hierarchy answers its queries, a failed build still gives an (invalid)
// avatar and logs why, and a missing game object raises.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The script test game with the avatar class and the animation module's
// calls. The test game fills the class IDs it does not use with stand-ins;
// the avatar's record gets the real class's factory and size.
bool StartAvatarScripts()
{
    if (!ScriptComponentTest::SetUp())
        return false;
    Object::RTTI* avatarClass = Object::ClassIDToRTTI(CLASS_ID(Avatar));
    if (avatarClass == nullptr)
        return false;
    avatarClass->factory = &Avatar::PRODUCE;
    avatarClass->size = int(sizeof(Avatar));
    RegisterAnimationModuleInternalCalls();
    return true;
}
} // namespace

TEST(AvatarScriptBinding, AScriptBuildsAGenericAvatarAndAMissingRootRaises)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AvatarScriptBinding.AScriptBuildsAGenericAvatarAndAMissingRootRaises");
    ASSERT_TRUE(StartAvatarScripts());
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

TEST(AvatarScriptBinding, AScriptBuildsAHumanAvatarFromAGeneratedHierarchyAndAMissingBoneIsLogged)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AvatarScriptBinding.AScriptBuildsAHumanAvatarFromAGeneratedHierarchyAndAMissingBoneIsLogged");
    ASSERT_TRUE(StartAvatarScripts());
    // "Root" / "Armature" / the body bones, each a little off its parent.
    Velka::GameObject* root = ScriptComponentTest::NewGameObject("Root");
    Velka::GameObject* armature = ScriptComponentTest::NewGameObject("Armature");
    armature->QueryComponentTransform()->SetParent(root->QueryComponentTransform());
    std::vector<Velka::GameObject*> bones(human::kLastBone, nullptr);
    for (int b = 0; b < human::kLastBone; ++b)
    {
        bones[b] = ScriptComponentTest::NewGameObject(human::kBodyBoneName[b]);
        const int parent = human::BodyBoneParent(b);
        bones[b]->QueryComponentTransform()->SetParent((parent < 0 ? armature : bones[parent])->QueryComponentTransform());
        const std::string name = human::kBodyBoneName[b];
        const float side = name.rfind("Left", 0) == 0 ? -1.0f : (name.rfind("Right", 0) == 0 ? 1.0f : 0.0f);
        Vector3f offset(0.2f * side, b == human::kHips ? 1.0f : 0.15f, 0);
        if (name.find("Leg") != std::string::npos || name.find("Foot") != std::string::npos)
            offset = Vector3f(0.1f * side, -0.4f, 0);
        else if (name.find("Toes") != std::string::npos)
            offset = Vector3f(0, -0.05f, 0.1f);
        bones[b]->QueryComponentTransform()->SetLocalPosition(offset);
    }

    LogCapture log;
    void* complete[] = {Scripting::ScriptingWrapperFor(root), scripting_string_new("")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AvatarProbe", "BuildHuman", complete), "True|True");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});

    void* withoutHips[] = {Scripting::ScriptingWrapperFor(root), scripting_string_new("Hips")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AvatarProbe", "BuildHuman", withoutHips), "False|False");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"AvatarBuilder 'Root': Required human bone 'Hips' not found"});

    // No game object: an avatar that was never built.
    void* none[] = {nullptr, scripting_string_new("")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AvatarProbe", "BuildHuman", none), "False|False");
    FinishNewTestProcess();
}
