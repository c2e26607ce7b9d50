/*
 * Runs script components through the engine's real managers for tests: it loads the test game,
 * builds game objects, attaches scripts by class name and steps frames. SetUp has to succeed
 * first, because the other functions use the global managers without checking them. Scripts are
 * observed through the log, from which Journal takes the ordinary log messages in a capture.
 */
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/ScriptTestSupport.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"

bool ScriptComponentTest::SetUp()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    const ScriptTest::GameLoad& game = ScriptTest::LoadTestGame();
    EXPECT_NE(game.manager, nullptr);
    if (game.manager == nullptr)
        return false;
    // An existing manager is kept, so SetUp can run before every test without replacing it.
    if (GetDelayedCallManager() == nullptr)
    {
        Object* delayed = Object::Produce(CLASS_ID(DelayedCallManager), 0, kMemBaseObject, kObjectCreationLocked);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, delayed);
    }
    return true;
}

MonoClass* ScriptComponentTest::Class(const char* name)
{
    MonoClass* klass = GetMonoManager().GetMonoClass(name, "Callbacks");
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

Velka::GameObject* ScriptComponentTest::NewGameObject(const char* name, bool active)
{
    Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (!active)
        go->Deactivate(kNormalDeactivate);
    return go;
}

MonoBehaviour* ScriptComponentTest::AddScript(Velka::GameObject& gameObject, const char* className)
{
    MonoClass* klass = Class(className);
    // A class gets one runtime script. Later components of the same class find it here and share
    // it.
    if (GetMonoManager().GetMonoScriptManager().FindRuntimeScript(klass) == nullptr)
        CreateMonoScriptForClass(klass);
    VelkaStr error;
    Velka::Component* added = AddComponentWithRequirements(gameObject, CLASS_ID(MonoBehaviour), klass, &error);
    EXPECT_NE(added, nullptr) << error.c_str();
    return ToMonoBehaviour(added);
}

// Delayed calls run between the behaviour passes. A pending Start runs in the frame-start step,
// ahead of FixedUpdate, and the frame step runs twice, once after Update and once after
// LateUpdate.
void ScriptComponentTest::Frame()
{
    DelayedCallManager& delayed = *GetDelayedCallManager();
    delayed.Update(kDelayedCallFrameStart);
    GetFixedBehaviourManager().Update();
    delayed.Update(kDelayedCallFixedStep);
    GetBehaviourManager().Update();
    delayed.Update(kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    delayed.Update(kDelayedCallFrame);
}

std::vector<std::string> ScriptComponentTest::Journal(const LogCapture& log) { return log.Messages(LogType_Log); }
