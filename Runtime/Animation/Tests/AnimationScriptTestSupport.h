#pragma once
// Script tests of the animation module: the script test game with the
// module's classes, its internal calls and the director player's hooks, and
// the test game's journalling behaviours ("StateJournal") made by class name.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"

inline bool StartAnimationScripts()
{
    if (!ScriptComponentTest::SetUp({&RegisterAnimationModuleClasses}))
        return false;
    RegisterAnimationModuleInternalCalls();
    InstallHookRows(DirectorPlayerHookRows());
    return true;
}

// Null, with a failure added, when the script made nothing.
inline MonoBehaviour* MakeJournalBehaviour(const char* className)
{
    void* arguments[] = {scripting_string_new(className)};
    MonoObject* made = MonoTestRuntime::CallStatic("StateJournal", "Make", arguments);
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(made));
    EXPECT_NE(object, nullptr) << className;
    return static_cast<MonoBehaviour*>(object);
}

// The director's slots of one normal-update frame of dt seconds.
inline void RunDirectorUpdateFrame(float dt)
{
    director::DirectorTimeSnapshot time;
    time.deltaTime = dt;
    time.unscaledDeltaTime = dt;
    director::GetDirectorManager().AdvanceUpdateTime(time);
    director::GetDirectorManager().RunPhase(2);
    director::GetDirectorManager().RunPhase(3);
    director::GetDirectorManager().RunPhase(4);
}
