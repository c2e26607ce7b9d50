// Script components on real Mono: the test game's "Callbacks" scripts log
// every callback through Debug.Log, and frames run through the real
// behaviour managers and delayed calls. Callback order across activation,
// deactivation and destruction; Start and Main; exceptions; bad callback
// declarations, once per class; engine messages; a scene read from a file
// with an inactive object and missing scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBridges.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
using Strings = std::vector<std::string>;

class ScriptComponentTests : public ScriptComponentFixture
{
protected:
    Velka::GameObject* Make(const char* name, bool active = true)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(name, active);
        // The instance ID is kept and not the pointer, because some tests destroy their objects
        // themselves. The ID of a destroyed object resolves to null, while a pointer would dangle.
        m_Made.push_back(go->GetInstanceID());
        return go;
    }
};

// Plain substring search that respects case and keeps the order and any duplicates, so the size of
// the result counts the matching messages.
Strings Containing(const std::vector<std::string>& messages, const char* part)
{
    Strings found;
    for (const std::string& message : messages)
        if (message.find(part) != std::string::npos)
            found.push_back(message);
    return found;
}

TEST_F(ScriptComponentTests, CallbackOrderAcrossActivationDeactivationAndDestruction)
{
    LogCapture log;
    Velka::GameObject* go = Make("a");
    ScriptComponentTest::AddScript(*go, "Recorder");
    // Awake and OnEnable run inside AddScript, before any frame. Start is held back until the
    // first frame.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a:Awake", "a:OnEnable"}));
    log.Clear();
    ScriptComponentTest::Frame();
    // The second frame shows that Start runs once, while the three update callbacks repeat.
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    log.Clear();
    go->SetSelfActive(false);
    // A frame on the inactive object adds nothing to the journal. Activating it again brings
    // OnEnable, but neither Awake nor Start a second time.
    ScriptComponentTest::Frame();
    go->SetSelfActive(true);
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a:OnDisable", "a:OnEnable", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    log.Clear();
    // The object is active at this point, so its destruction disables the behaviour first and
    // OnDisable comes before OnDestroy.
    DestroyObjectHighLevel(go, false);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a:OnDisable", "a:OnDestroy"}));
    // The part leaves out the first letter so that it matches both "Error" and "error".
    EXPECT_TRUE(Containing(log.Messages(), "rror").empty());
}

TEST_F(ScriptComponentTests, InactiveObjectWaitsForActivation)
{
    LogCapture log;
    Velka::GameObject* go = Make("sleeper", false);
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "Recorder");
    ScriptComponentTest::Frame();
    // Neither adding the script nor running a frame wakes a behaviour on an inactive object.
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
    EXPECT_FALSE(behaviour->DidAwake());
    // Activation makes up for the missed Awake and OnEnable, and the next frame then begins with
    // Start as it would for a new component.
    go->SetSelfActive(true);
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"sleeper:Awake", "sleeper:OnEnable", "sleeper:Start", "sleeper:FixedUpdate",
                                                          "sleeper:Update", "sleeper:LateUpdate"}));
}

TEST_F(ScriptComponentTests, MainThenStartOnceBeforeTheFirstUpdate)
{
    LogCapture log;
    Velka::GameObject* go = Make("m");
    ScriptComponentTest::AddScript(*go, "MainAndStart");
    // The update pass comes before the delayed start ran.
    GetBehaviourManager().Update();
    // The direct pass above has already logged Main, Start and the first Update, as a behaviour
    // that has not started is started before its update. This frame adds the second Update only.
    // The start still waiting among the delayed calls does not run again.
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"m:Main", "m:Start", "m:Update", "m:Update"}));
}

TEST_F(ScriptComponentTests, ExceptionInUpdateIsLoggedEveryFrameAndFramesGoOn)
{
    LogCapture log;
    Velka::GameObject* go = Make("t");
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "ThrowsInUpdate");
    for (int i = 0; i < 3; ++i)
        ScriptComponentTest::Frame();
    const Strings exceptions = log.Messages(LogType_Exception);
    // The loop below indexes the list, so a wrong count has to end the test here.
    ASSERT_EQ(exceptions.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(exceptions[size_t(i)].find("update failed in frame " + std::to_string(i + 1)), std::string::npos)
            << exceptions[size_t(i)];
    // An exception ends only the callback that threw it. LateUpdate still runs in the same frame,
    // and Update is called again in the next one.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"t:LateUpdate", "t:LateUpdate", "t:LateUpdate"}));
    // Unlike a throw in Awake, one in Update leaves the behaviour enabled.
    EXPECT_TRUE(behaviour->GetEnabled());
}

TEST_F(ScriptComponentTests, ThrowInAwakeDisablesTheBehaviour)
{
    LogCapture log;
    Velka::GameObject* go = Make("w");
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "ThrowsInAwake");
    ScriptComponentTest::Frame();
    // The frame after the failed Awake must not try it again, so the exception appears exactly
    // once.
    EXPECT_EQ(Containing(log.Messages(LogType_Exception), "awake failed").size(), 1u);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
}

TEST_F(ScriptComponentTests, DestroyingItsGameObjectInAwakeSkipsOnEnableAndStart)
{
    LogCapture log;
    Velka::GameObject* go = Make("d");
    // Taken before the script runs, since go must not be used once its object has been destroyed.
    const int id = go->GetInstanceID();
    ScriptComponentTest::AddScript(*go, "DestroysSelfInAwake");
    ScriptComponentTest::Frame();
    ScriptComponentTest::Frame();
    // OnDestroy follows because Awake ran, even though the behaviour never reached OnEnable.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"d:Awake", "d:OnDestroy"}));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(ScriptComponentTests, DestroyAgainWhileDestroyingIsRefused)
{
    LogCapture log;
    Velka::GameObject* go = Make("r");
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "DestroysAgain");
    // The destruction of the game object's component already refuses the
    // script's DestroyImmediate; the behaviour refuses a second
    // will-destroy on its own.
    DestroyObjectHighLevel(behaviour, false);
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"DestroysAgain:OnDestroy"});
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    // The one component left is the Transform. The game object survives because only its behaviour
    // was destroyed.
    EXPECT_EQ(go->GetComponentCount(), 1);

    log.Clear();
    MonoBehaviour* other = ScriptComponentTest::AddScript(*go, "Recorder");
    // Called directly, past the destruction code that refused the nested call above, so that the
    // behaviour's own guard is what answers. The first call runs OnDestroy and the second only
    // logs the error.
    other->WillDestroyComponent();
    other->WillDestroyComponent();
    EXPECT_EQ(log.Messages(LogType_Error),
              Strings{"DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"});
    EXPECT_EQ(Containing(ScriptComponentTest::Journal(log), "OnDestroy").size(), 1u);
}

TEST_F(ScriptComponentTests, BadDeclarationsAreReportedOncePerClassAndNeverCalled)
{
    struct Case
    {
        const char* className;
        // The exact messages in the order they are logged. An empty list means that the class's
        // callbacks are accepted without complaint.
        Strings errors;
    };
    const Case cases[] = {
        {"BadCallbacks",
         {"Script error (BadCallbacks): Update() can not be a coroutine.",
          "Script error (BadCallbacks): LateUpdate() can not take parameters.",
          "Script error (BadCallbacks): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored.",
          "Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message will be ignored.",
          "Script error: OnTransformParentChanged\nThe message may not have any parameters.\nThe message will be ignored.",
          "Script error: OnTriggerEnter\nThe message must have 0 or 1 parameters.\nThe message will be ignored."}},
        {"BadRenderImage",
         {"Script error(BadRenderImage): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and "
          "RenderTexture.\nThe function will be ignored."}},
        {"TextureRenderImage", {}},
        {"DerivedUpdate", {}},
    };
    for (const Case& test : cases)
    {
        // The errors come with a class's first cache: drop a script an earlier
        // run in this process left, so that its cache is built anew here.
        if (MonoScript* left = GetMonoManager().GetMonoScriptManager().FindRuntimeScript(ScriptComponentTest::Class(test.className)))
            DestroySingleObject(left);
        // The capture starts after the old script is gone and spans both components. A class that
        // reported its errors for each component would show them twice here.
        LogCapture log;
        MonoBehaviour* first = ScriptComponentTest::AddScript(*Make("first"), test.className);
        MonoBehaviour* second = ScriptComponentTest::AddScript(*Make("second"), test.className);
        EXPECT_EQ(log.Messages(LogType_Error), test.errors) << test.className;
        // Both components point to one cache, which is why the second one finds the declarations
        // already checked.
        EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache()) << test.className;
    }

    MonoBehaviour* bad = ScriptComponentTest::AddScript(*Make("bad"), "BadCallbacks");
    // A refused callback leaves its slot null, which is how it is never called.
    EXPECT_TRUE(bad->GetMethod(kUpdate).IsNull());
    EXPECT_TRUE(bad->GetMethod(kLateUpdate).IsNull());
    // This class's Start is a coroutine, which is allowed, unlike for Update. It is stored in a
    // slot of its own and the ordinary one stays null.
    EXPECT_TRUE(bad->GetMethod(kStart).IsNull());
    EXPECT_FALSE(bad->GetMethod(kCoroutineStart).IsNull());
    EXPECT_TRUE(bad->GetMethod(kRenderImageFilter).IsNull());
    const int pause = Velka::GameObject::GetMessageHandler().MessageNameToIndex("OnApplicationPause");
    // Refused engine messages are left out of what the behaviour says it can handle, so the check
    // goes by message index and not by method slot.
    EXPECT_FALSE(bad->CanHandleEngineMessage(pause));

    MonoBehaviour* texture = ScriptComponentTest::AddScript(*Make("texture"), "TextureRenderImage");
    EXPECT_FALSE(texture->GetMethod(kRenderImageFilter).IsNull());
    EXPECT_TRUE(texture->CanHandleEngineMessage(Velka::GameObject::GetMessageHandler().MessageNameToIndex("OnApplicationFocus")));

    MonoBehaviour* derived = ScriptComponentTest::AddScript(*Make("derived"), "DerivedUpdate");
    // The method must belong to the class itself and not to a base class.
    EXPECT_EQ(scripting_method_get_class(derived->GetMethod(kUpdate)), ScriptComponentTest::Class("DerivedUpdate"));
}

TEST_F(ScriptComponentTests, StateCallbacksAreLookedUpBelowStateMachineBehaviour)
{
    LogCapture log;
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(ScriptComponentTest::Class("StateEnterOnly"), false, nullptr);
    // The cache is held for the length of the checks, and the Release at the end balances this. A
    // cache from CreateMonoScriptCache, by contrast, is released in the last test without a
    // Retain.
    cache->Retain();
    EXPECT_EQ(cache->scriptType, kScriptTypeScriptableObjectDerived);
    EXPECT_TRUE(cache->isStateMachineBehaviour);
    // Two parameters: not a listed count, kept unchecked.
    EXPECT_FALSE(cache->GetMethod(kStateEnter).IsNull());
    // A callback the class does not have leaves a null slot and is no error.
    EXPECT_TRUE(cache->GetMethod(kStateExit).IsNull());
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    cache->Release();
}

TEST_F(ScriptComponentTests, EngineMessagesCarryTheirArgumentAndHonourTheEnabledOnlyOption)
{
    LogCapture log;
    Velka::GameObject* go = Make("msg");
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "Messages");
    MessageData paused;
    paused.SetInt(1, kMessageDataBool);
    go->SendMessageAny(kPlayerPause, paused);
    MessageData level;
    level.SetInt(3, kMessageDataInt);
    go->SendMessageAny(kSceneWasLoaded, level);
    MessageData force;
    const float value = 2.5f;
    uint32_t bits = 0;
    // The message data holds an integer, so the float travels as its bit pattern: 2.5f becomes
    // 0x40200000. A plain conversion to an integer would send 2 and lose the fraction.
    std::memcpy(&bits, &value, sizeof(bits));
    force.m_Type = kMessageDataFloat;
    force.m_Data = intptr_t(bits);
    go->SendMessageAny(kJointBreak, force);
    // Both messages below go to a disabled behaviour. OnBecameVisible still arrives, while
    // OnWillRenderObject is for enabled behaviours only and leaves no line in the journal.
    behaviour->SetEnabled(false);
    MessageData none;
    go->SendMessageAny(kBecameVisible, none);
    go->SendMessageAny(kOnWillRenderObject, none);
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"OnApplicationPause True", "OnLevelWasLoaded 3", "OnJointBreak 25", "OnBecameVisible"}));

    // Enabled again, so that the refusal below can come only from the argument's type.
    behaviour->SetEnabled(true);
    log.Clear();
    MessageData hit;
    hit.m_Type = kMessageDataScriptObject;
    // The object passed is a Messages instance where the callback expects a Recorder. The call is
    // dropped with an error and the callback never sees the wrong type.
    hit.m_ScriptObject = behaviour->GetInstance();
    go->SendMessageAny(kControllerColliderHit, hit);
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
    EXPECT_EQ(log.Messages(LogType_Error),
              Strings{"OnControllerColliderHit couldn't be called because the expected parameter Recorder doesn't match Messages."});
}

TEST_F(ScriptComponentTests, SceneFromFileGetsItsCallbacksInOrderAndLeavesNoHandles)
{
    TemporaryFolder folder("velka-script-scene");
    SceneFileFixture fixture(false, true);
    AddCallbackScene(fixture);
    // Counted before the scene is loaded, so that the count can be compared again after everything
    // in it has been destroyed.
    const int handlesBefore = GetLiveScriptingHandleCount();
    LogCapture log;
    const std::map<int64_t, int> loaded = ScriptComponentTest::LoadSceneFile(fixture, folder.PathOf("callbacks.assets"));
    ASSERT_FALSE(loaded.empty());
    ScriptComponentTest::Frame();
    ScriptComponentTest::Frame();
    // Awake on every behaviour of an active object, OnEnable only where
    // enabled; Main before Start; the update passes by execution order
    // (MainAndStart's -100 first); the inactive object stays silent.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"first:Awake", "first:OnEnable", "second:Awake", "first:Start", "second:Main", "second:Start", "first:FixedUpdate",
                       "second:Update", "first:Update", "first:LateUpdate", "first:FixedUpdate", "second:Update", "first:Update",
                       "first:LateUpdate"}));
    EXPECT_EQ(log.Messages(LogType_Warning),
              (Strings{"The referenced script on this Behaviour is missing!", "The referenced script on this Behaviour is missing!"}));
    // Shows that the loaded scene does hold handles. Without this the equality at the end could
    // pass with nothing ever counted.
    EXPECT_GT(GetLiveScriptingHandleCount(), handlesBefore);

    log.Clear();
    // The map leads from the IDs in the file to instance IDs. All four roots have to go for the
    // handle count to fall back. The sleeper was never awake and the lost object has no working
    // script, so neither logs an OnDestroy.
    for (const int64_t root : {CallbackScene::kFirst, CallbackScene::kSecond, CallbackScene::kSleeper, CallbackScene::kLost})
        DestroyObjectHighLevel(Object::IDToPointer(loaded.at(root)), true);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"first:OnDisable", "first:OnDestroy", "second:OnDestroy"}));
    EXPECT_EQ(GetLiveScriptingHandleCount(), handlesBefore);
}
}

namespace
{
// The callback is a plain function pointer and can carry no state, so the names go into a variable
// at file scope that the test clears before use.
std::vector<std::string> s_RPCNames;
void RecordRPCName(const char* name) { s_RPCNames.push_back(name); }
} // namespace

TEST_F(ScriptComponentTests, BuildingACacheReportsTheInstanceRPCMethodsOfTheClassAndItsBases)
{
    s_RPCNames.clear();
    // Without a callback nothing is reported.
    MonoScriptCache* quiet = CreateMonoScriptCache(ScriptComponentTest::Class("RPCDerived"), "Callbacks.RPCDerived quiet", nullptr);
    // The cache comes with a reference that belongs to the caller, and this gives it up.
    quiet->Release();
    EXPECT_TRUE(s_RPCNames.empty());

    SetRPCRegistrationCallback(&RecordRPCName);
    MonoScriptCache* cache = CreateMonoScriptCache(ScriptComponentTest::Class("RPCDerived"), "Callbacks.RPCDerived reported", nullptr);
    // Reset as soon as the cache is built, since the callback is global and would go on recording
    // for caches built later.
    SetRPCRegistrationCallback(nullptr);
    cache->Release();
    // The class first, then its base, each in declaration order; static
    // methods and methods without the attribute are not RPCs.
    EXPECT_EQ(s_RPCNames, (std::vector<std::string>{"Pong", "Alpha", "Ping", "Shared"}));
}
