#pragma once
// Shared by the destruction and query tests: a component that records its
// will-destroy call and may run code there, the destroyed callbacks of the
// object model and of game objects written to the journal, a script bridge
// that can mark script components as being destroyed, and extra table
// classes (a material, an asset bundle).
#include <functional>
#include <map>
#include <set>
#include <string>

#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/HookOverride.h"

// Class 12 has Component as its base and no other part in the scene tests.
class RecordingComponent : public TestComponent<12>
{
public:
    using TestComponent<12>::TestComponent;
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(RecordingComponent), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) RecordingComponent(label, mode) : nullptr;
    }
    void WillDestroyComponent() override
    {
        g_Journal.push_back("will-destroy " + LabelOf(*this));
        if (onWillDestroy)
        {
            std::function<void()> once;
            once.swap(onWillDestroy);
            once();
        }
    }
    std::function<void()> onWillDestroy;
};

class DestroyingScriptBridge : public FakeScriptComponentBridge
{
public:
    bool IsScriptComponentBeingDestroyed(Object& behaviour) override { return beingDestroyed.count(&behaviour) != 0; }
    std::set<Object*> beingDestroyed;
};

// Labels by instance ID, for objects the journal names after they are gone.
inline std::map<int, std::string> g_IDLabels;

class DestructionTestBase : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({[] {
            Object::RegisterClass(ClassIDType(12), CLASS_ID(Component), "ParticleAnimator", int(sizeof(RecordingComponent)),
                                  &RecordingComponent::Produce, false, false);
            RegisterTableClass(CLASS_ID(Material));
            RegisterTableClass(CLASS_ID(AssetBundle));
        }});
        Velka::DerivationOrder::Build();
        g_IDLabels.clear();
        m_SerializeHooks.Edit([](SerializeHooks& hooks) { hooks.objectDestroyed = &RecordDestroyed; });
        m_SceneHooks.Edit([](SceneHooks& hooks) { hooks.gameObjectDestroyed = &RecordGameObjectDestroyed; });
    }
    void TearDown() override
    {
        m_SerializeHooks.Restore();
        m_SceneHooks.Restore();
        SetDisableImmediateDestruction(false);
        SceneTest::TearDown();
    }

    static void RecordDestroyed(int instanceID)
    {
        auto it = g_IDLabels.find(instanceID);
        if (it != g_IDLabels.end())
            g_Journal.push_back("destroyed " + it->second);
    }
    static void RecordGameObjectDestroyed(GameObject* go) { g_Journal.push_back("go-destroyed " + LabelOf(*go)); }

    static void Label(Object& object, const std::string& label)
    {
        g_Labels[&object] = label;
        g_IDLabels[object.GetInstanceID()] = label;
    }
    // A game object with a labelled Transform ("<name>.t") and a recording
    // component ("<name>.r"), under parent when one is given.
    static GameObject* Node(const char* name, GameObject* parent = nullptr, RecordingComponent** recorder = nullptr)
    {
        GameObject* go = NewGameObject(name);
        Label(*go, name);
        Label(*Add(*go, CLASS_ID(Transform)), std::string(name) + ".t");
        auto* rec = Add<RecordingComponent>(*go, 12);
        Label(*rec, std::string(name) + ".r");
        if (parent)
            Attach(*go, *parent);
        if (recorder)
            *recorder = rec;
        return go;
    }
    static bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
    static Object* Make(int classID) { return Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked); }

private:
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> m_SerializeHooks;
    HookOverride<&GetSceneHooks, &SetSceneHooks> m_SceneHooks;
};
