/*
 * Builds on the test game to make objects with script components, load scene files and run frames
 * by hand. SetUp has to succeed first, because the other functions use the managers it puts in
 * place without checking for them.
 */
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptTestSupport.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

bool ScriptComponentTest::SetUp(const std::vector<ClassRegistration>& moduleClasses)
{
    // The calling test's thread becomes the main thread.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // Must come before the game is loaded: loading sets up the object model without module
    // classes, and that set-up takes effect only once per process.
    if (!moduleClasses.empty() && MonoTestRuntime::Start())
        ScriptTest::SetUpObjectModel(moduleClasses);
    const ScriptTest::GameLoad& game = ScriptTest::LoadTestGame();
    EXPECT_NE(game.manager, nullptr);
    if (game.manager == nullptr)
        return false;
    // The slot is filled only when empty, so later tests of the process share the first manager.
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
    // The object is always created active and then deactivated, so an inactive one has still been
    // through activation.
    Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (!active)
        go->Deactivate(kNormalDeactivate);
    return go;
}

MonoBehaviour* ScriptComponentTest::AddScript(Velka::GameObject& gameObject, const char* className)
{
    MonoClass* klass = Class(className);
    // One script asset serves all components of a class; a second AddScript for the same class
    // finds the first one's asset.
    if (GetMonoManager().GetMonoScriptManager().FindRuntimeScript(klass) == nullptr)
        CreateMonoScriptForClass(klass);
    VelkaStr error;
    Velka::Component* added = AddComponentWithRequirements(gameObject, CLASS_ID(MonoBehaviour), klass, &error);
    EXPECT_NE(added, nullptr) << error.c_str();
    return ToMonoBehaviour(added);
}

std::map<int64_t, int> ScriptComponentTest::LoadSceneFile(const SceneFileFixture& fixture, const std::string& path)
{
    SerializeByteArray bytes;
    fixture.Write(bytes);
    EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes)) << path;
    std::vector<SInt64> localIDs;
    for (const FixtureObject& object : fixture.Description().objects)
        localIDs.push_back(object.localID);
    // Runs parallel to localIDs: the load fills entry i with the instance ID for local ID i, and
    // the map at the end is built on that pairing.
    std::vector<int> instanceIDs(localIDs.size(), 0);
    PersistentManager& persistent = GetPersistentManager();
    const int result =
        persistent.LoadFileCompletelyThreaded(path.c_str(), localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, nullptr);
    EXPECT_EQ(result, 0) << path;
    if (result != 0)
        return {};
    // The threaded load leaves its objects waiting, so they are integrated before their IDs are
    // handed out.
    persistent.IntegrateAllThreadedObjects();
    std::map<int64_t, int> loaded;
    for (size_t i = 0; i < localIDs.size(); ++i)
        loaded[localIDs[i]] = instanceIDs[i];
    return loaded;
}

void ScriptComponentTest::Frame()
{
    // The order matters to tests that compare journals. Each call makes exactly one fixed step
    // whatever the time says, and the frame calls run twice, so a call queued in LateUpdate can
    // still run in the same frame.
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
