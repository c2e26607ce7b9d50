// Update passes over script components whose Updates change the pass: C#
// Updates (the test game's PassActor) that disable, re-enable, destroy and
// add (by activating a game object) other behaviours and themselves, with
// the calls of the update and late passes in the journal; and a behaviour
// whose managed object was dropped, then replaced, while it stays in the
// managers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;
class ScriptPassChangeTests : public ScriptComponentFixture
{
protected:
    void TearDown() override
    {
        CallActor("Forget", {});
        ScriptComponentFixture::TearDown();
    }

    // An actor on a new game object, known to the scripts by its name.
    MonoBehaviour* Actor(const char* name, bool active = true)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(name, active);
        m_Made.push_back(go->GetInstanceID());
        MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "PassActor");
        ScriptingInvocation know(Static("Know", 2));
        know.AddString(name);
        know.AddObject(Scripting::ScriptingWrapperFor(go));
        know.Invoke();
        return behaviour;
    }
    static void Plan(const char* actor, const char* steps) { CallActor("Plan", {actor, steps}); }

private:
    static ScriptingMethodMono Static(const char* name, int parameters)
    {
        return FindScriptingMethod(ScriptComponentTest::Class("PassActor"), name, parameters, kScriptingStaticMethodsOnly);
    }
    static void CallActor(const char* name, std::vector<const char*> texts)
    {
        ScriptingInvocation call(Static(name, int(texts.size())));
        for (const char* text : texts)
            call.AddString(text);
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << name;
    }
};

TEST_F(ScriptPassChangeTests, UpdatesThatDisableEnableDestroyAndAddOthers)
{
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
        Actor(name);
    Actor("x", false);
    ScriptComponentTest::Frame();

    LogCapture log;
    // a: one not yet called leaves, one is destroyed, one new joins.
    Plan("a", "disable c;destroy e;activate x");
    // b: itself and one not yet called leave and come back at the end.
    Plan("b", "disable b;enable b;disable d;enable d");
    // f: one already called leaves; one that left earlier in the pass comes back.
    Plan("f", "disable a;enable c");
    // g: one that came back is destroyed while it waits; then g leaves.
    Plan("g", "destroy d;deactivate g");
    ScriptComponentTest::Frame();
    EXPECT_EQ(
        ScriptComponentTest::Journal(log),
        (Strings{"a:Update",    "c:OnDisable", "e:OnDisable", "e:OnDestroy",  "x:Awake",      "x:OnEnable",   "b:Update",    "b:OnDisable",
                 "b:OnEnable",  "d:OnDisable", "d:OnEnable",  "f:Update",     "a:OnDisable",  "c:OnEnable",   "g:Update",    "d:OnDisable",
                 "d:OnDestroy", "g:OnDisable", "x:Start",     "f:LateUpdate", "x:LateUpdate", "b:LateUpdate", "c:LateUpdate"}));

    // Those that stayed keep their places; those that came back follow in
    // the order they came back.
    log.Clear();
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"f:Update", "x:Update", "b:Update", "c:Update", "f:LateUpdate", "x:LateUpdate", "b:LateUpdate", "c:LateUpdate"}));
}

TEST_F(ScriptPassChangeTests, AnInstanceDroppedOrReplacedWhileInTheManagers)
{
    Actor("a");
    MonoBehaviour* dropped = Actor("b");
    Actor("c");
    ScriptComponentTest::Frame();

    LogCapture log;
    dropped->SetCachedScriptingObject(nullptr);
    ASSERT_TRUE(dropped->IsAddedToManager());
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a:Update", "c:Update", "a:LateUpdate", "c:LateUpdate"}));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_TRUE(log.Messages(LogType_Exception).empty());

    // Bound to a new instance while still in the managers: called again, on
    // that instance, in its old place.
    log.Clear();
    MonoObject* fresh = scripting_object_new(ScriptComponentTest::Class("PassActor"));
    Scripting::ConnectScriptingWrapperToObject(fresh, dropped);
    ASSERT_EQ(dropped->GetInstance(), fresh);
    ScriptComponentTest::Frame();
    ScriptComponentTest::Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"a:Update", "b:Update", "c:Update", "a:LateUpdate", "b:LateUpdate", "c:LateUpdate", "a:Update", "b:Update",
                       "c:Update", "a:LateUpdate", "b:LateUpdate", "c:LateUpdate"}));
}
}
