// The script objects of reloaded assemblies leaving their managers by
// instance ID, on real Mono: the test game's "Reload" scripts log OnEnable
// and OnDisable, so the log shows who was disabled and how often.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

class BehaviourRemovalTest : public ScriptComponentFixture
{
protected:

    static MonoClass* ReloadClass(const char* name)
    {
        MonoClass* klass = GetMonoManager().GetMonoClass(name, "Reload");
        EXPECT_NE(klass, nullptr) << name;
        if (klass != nullptr && GetMonoManager().GetMonoScriptManager().FindRuntimeScript(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        return klass;
    }

    MonoBehaviour* Recorder(const char* name, bool active = true)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(name, active);
        m_Made.push_back(go->GetInstanceID());
        VelkaStr error;
        Velka::Component* added = AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), ReloadClass("ReloadRecorder"), &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return ToMonoBehaviour(added);
    }

    MonoBehaviour* Asset(const char* name)
    {
        ReloadClass("ReloadAsset");
        MonoObject* instance = CreateScriptableObjectByName("ReloadAsset");
        EXPECT_NE(instance, nullptr);
        MonoBehaviour* asset = ToMonoBehaviour(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(instance)));
        if (asset != nullptr)
        {
            asset->SetName(name);
            m_Made.push_back(asset->GetInstanceID());
        }
        return asset;
    }
};
} // namespace

TEST_F(BehaviourRemovalTest, AddedBehavioursLeaveTheirManagersOnceAndAssetScriptsAreDisabled)
{
    LogCapture log;
    MonoBehaviour* running = Recorder("running");
    MonoBehaviour* disabled = Recorder("disabled");
    disabled->SetEnabled(false);
    MonoBehaviour* sleeping = Recorder("sleeping", false); // never woke
    MonoBehaviour* asset = Asset("asset");
    ASSERT_TRUE(running && disabled && sleeping && asset);
    ASSERT_TRUE(running->IsAddedToManager());
    log.Clear();

    // Also IDs that name no script object: a game object, nothing, none.
    const std::vector<int> ids = {running->GetInstanceID(),
                                  disabled->GetInstanceID(),
                                  sleeping->GetInstanceID(),
                                  running->GetGameObject().GetInstanceID(),
                                  asset->GetInstanceID(),
                                  0,
                                  0x7ffffff0};
    GetMonoManager().RemoveBehavioursFromManager(ids);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"running:OnDisable", "asset:OnDisable"}));
    EXPECT_FALSE(running->IsAddedToManager());
    EXPECT_FALSE(disabled->IsAddedToManager());
    EXPECT_FALSE(sleeping->DidAwake());

    // Out of the managers for good: frames do not reach it, and taking its
    // game object down later does not disable it again.
    log.Clear();
    ScriptComponentTest::Frame();
    running->GetGameObject().SetSelfActive(false);
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
    // Still a working behaviour: activation adds it back.
    running->GetGameObject().SetSelfActive(true);
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"running:OnEnable"});
}
