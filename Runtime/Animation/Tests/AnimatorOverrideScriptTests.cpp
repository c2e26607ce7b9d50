// Override controllers from scripts on the real runtime: made, pointed at a
// controller, edited by clip name and by clip, and raising once destroyed.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorOverrideController.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"

namespace overridescripttests
{
// The script test game with the clip and controller classes' real records
// (the game fills the classes it does not use with stand-ins).
bool StartControllerScripts()
{
    if (!ScriptComponentTest::SetUp())
        return false;
    struct Real
    {
        int classID;
        Object::FactoryFunction* factory;
        int size;
    } real[] = {{CLASS_ID(AnimationClip), &AnimationClip::PRODUCE, int(sizeof(AnimationClip))},
                {CLASS_ID(AnimatorController), &AnimatorController::PRODUCE, int(sizeof(AnimatorController))},
                {CLASS_ID(AnimatorOverrideController), &AnimatorOverrideController::PRODUCE, int(sizeof(AnimatorOverrideController))}};
    for (const Real& r : real)
    {
        Object::RTTI* rtti = Object::ClassIDToRTTI(r.classID);
        if (rtti == nullptr)
            return false;
        rtti->factory = r.factory;
        rtti->size = r.size;
    }
    RegisterAnimationModuleInternalCalls();
    return true;
}

AnimationClip* NewClip(const char* name)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetName(name);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}
} // namespace overridescripttests

TEST(AnimatorOverrideScript, AScriptOverridesAClipByNameAndByClipAndADestroyedControllerRaises)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorOverrideScript.AScriptOverridesAClipByNameAndByClipAndADestroyedControllerRaises");
    ASSERT_TRUE(overridescripttests::StartControllerScripts());
    AnimationClip* idle = overridescripttests::NewClip("Idle");
    AnimationClip* walk = overridescripttests::NewClip("Walk");
    AnimationClip* run = overridescripttests::NewClip("Run");
    AnimationClip* sprint = overridescripttests::NewClip("Sprint");
    ChainedBlobAllocator storage;
    StoredAnimatorController stored =
        MakeFixtureStoredController(storage, {idle->GetInstanceID(), walk->GetInstanceID(), run->GetInstanceID()});
    AnimatorController* controller = ReadFixtureController(stored);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);

    void* arguments[] = {Scripting::ScriptingWrapperFor(controller), Scripting::ScriptingWrapperFor(sprint)};
    // Stages: no controller; "Walk" overridden by name (16 slots, Idle kept);
    // the override cleared by clip; a call after destruction.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AnimatorOverrideProbe", "Override", arguments),
              "null,True,0;Sprint,Sprint,True,16,Idle,Sprint;Walk,null;NullReferenceException");
    FinishNewTestProcess();
}
